// CSslvpnBase: the single-sign-on branches of the login (saml_login.h): the one request that replaces
// the login page and the credential POST, and the user name read from the portal once the session
// cookie is held. What the host handed over (form data, id or token) is a credential: it is never
// logged, and every copy of it lives in a string that is zeroed when it goes.
#include <mutex>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/extra_headers.h"
#include "common/tessolink/session/login_body.h"
#include "common/tessolink/session/login_conversation.h"
#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/saml_login.h"
#include "common/tessolink/session/sslvpn_base.h"

using namespace tessolink::session;

void CSslvpnBase::SetSAMLFormData(const WCHAR* formData) {
    std::lock_guard<std::mutex> lock(m_samlFormDataLock);
    // Wiped first: a shorter text would leave the end of the old one in the buffer.
    m_strSAMLFormData.Wipe();
    if (formData != nullptr && formData[0] != 0) m_strSAMLFormData = formData;
}

SecureWString CSslvpnBase::SamlFormData() {
    std::lock_guard<std::mutex> lock(m_samlFormDataLock);
    return m_strSAMLFormData;
}

void CSslvpnBase::WipeSamlFormData() {
    std::lock_guard<std::mutex> lock(m_samlFormDataLock);
    m_strSAMLFormData.Wipe();
}

int CSslvpnBase::SendSamlRequest(LoginConversationState& state, const LoginRequest& request, int& error) {
    const DWORD kind = m_dwVPNType;
    const SecureWString formData = SamlFormData();
    int sent = 0;
    int failure = kSamlFormPostFailed;
    switch (kind) {
        case 1: {
            SecureString body;
            Utf8OfWide(std::u16string_view(formData.data(), formData.size()), body);
            sent = GetWebPageEx(m_hConnect, u"POST", saml_paths::kFormLogin, GetHttpRequestFlag(), body.c_str(),
                                static_cast<DWORD>(body.size()), state.reply, state.cookie, state.contentType, 1,
                                nullptr, 0, nullptr);
            break;
        }
        case 2: {
            failure = kSamlAuthIdFailed;
            // A request line ends at CR or LF, as a header does: an id holding one could smuggle in
            // headers or a second request.
            if (!IsSingleLineHeaderValue(std::u16string_view(formData.data(), formData.size()))) {
                SslvpnLog(kSslvpnLogError, "%s() the authentication id holds a line break; it is not sent",
                          "CSslvpnBase::DoConnect");
                error = failure;
                return 0;
            }
            // Sent as the host gave it: the gateway may expect an id that is already encoded.
            SecureWString path(saml_paths::kAuthId);
            path += formData;
            sent = LoginGet(state, path.c_str(), true);
            break;
        }
        default: {
            failure = kSamlAutoAuthFailed;
            CString path(saml_paths::kAutoAuth);
            if (!request.realm.IsEmpty()) {
                path += saml_paths::kAutoAuthRealm;
                path += EncodeRealm(request.realm);
            }
            // The request engine adds the token as the Authorization header.
            sent = LoginGet(state, path, true);
            break;
        }
    }
    if (sent == 0) {
        if (m_ErrorForGetWeb != 0) {
            SslvpnLog(kSslvpnLogDebug, "%s() Error occured while getting webpage, m_ErrorForGetWeb=%d",
                      "CSslvpnBase::DoConnect", static_cast<int>(m_ErrorForGetWeb));
            error = m_ErrorForGetWeb;
        } else {
            error = failure;
        }
        return 0;
    }
    m_strPage = PageTextOfBytes(state.reply);
    m_strPageA.assign(state.reply);
    if (kind == 1) {
        SslvpnLog(kSslvpnLogDebug, "%s", "Response from request /remote/saml/login ");
        SslvpnLog(kSslvpnLogDebug, "%s", "======");
        SslvpnLog(kSslvpnLogDebug, "%s", state.reply.c_str());
        SslvpnLog(kSslvpnLogDebug, "%s", "======");
    }
    return 1;
}

int CSslvpnBase::GetUsernameForSAMLAuth(LoginConversationState& state) {
    // The session's cookie jar carries the cookie: this request takes none of its own.
    if (!LoginGet(state, saml_paths::kPortal, false)) {
        SslvpnLog(kSslvpnLogError, "%s() the portal could not be read", "CSslvpnBase::GetUsernameForSAMLAuth");
        return kSamlPortalFailed;
    }
    std::u16string name;
    if (const int code = ReadSamlUserName(state.reply, name); code != 0) {
        SslvpnLog(kSslvpnLogError, "%s() the portal gives no user name (%d)", "CSslvpnBase::GetUsernameForSAMLAuth",
                  code);
        return code;
    }
    m_strUser = CString(std::u16string_view(name));
    SslvpnLog(kSslvpnLogInfo, "%s() SAML auth username:%ws", "CSslvpnBase::GetUsernameForSAMLAuth", m_strUser);
    return 0;
}
