/*
 * Supplies the wording, buttons and results of a warning dialog about a server certificate, and
 * holds its own reference to the certificate for viewing. Press returns true with a result for Yes
 * and No; viewing the certificate returns false and leaves the result untouched.
 */
#include "common/tessolink/session/server_cert_warning.h"

#include "platform/crypt/crypt_ui.h"
#include "platform/mfc/message_box.h"

namespace tessolink::session {

CServerCertWarning::~CServerCertWarning() {
    if (context_ != nullptr) CertFreeCertificateContext(context_);
}

void CServerCertWarning::SetCertContext(PCCERT_CONTEXT context) {
    if (context_ != nullptr) CertFreeCertificateContext(context_);
    // Duplicating adds a reference, so the caller keeps and frees its own.
    context_ = context != nullptr ? CertDuplicateCertificateContext(context) : nullptr;
}

std::u16string CServerCertWarning::Title() const { return u"Server Certificate Warning"; }

std::u16string CServerCertWarning::Text() const {
    return u"This page requires a secure connection which includes server authentication.\n"
           u"The Certificate Issuer for this site is untrusted or unknown. Do you wish to proceed?";
}

std::vector<standin::mfc::DialogButton> CServerCertWarning::Buttons() const {
    return {{kYesButton, u"Yes"}, {kNoButton, u"No"}, {kViewCertificateButton, u"View Certificate"}};
}

bool CServerCertWarning::Press(int button, INT_PTR& result) {
    switch (button) {
        case kYesButton:
            // Yes comes out as IDOK, not as kYesButton, so a caller must compare with IDOK.
            result = IDOK;
            return true;
        case kNoButton:
            result = kNoButton;
            return true;
        case kViewCertificateButton:
            CryptUIDlgViewContext(CERT_STORE_CERTIFICATE_CONTEXT, context_, nullptr, u"Security Alert", 0, nullptr);
            return false;
        default:
            return false;
    }
}

// Closing without a choice differs from IDOK, so it can be told from Yes.
INT_PTR CServerCertWarning::ClosedResult() const { return IDCANCEL; }

}  // namespace tessolink::session
