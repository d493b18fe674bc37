/*
 * Turns a certificate context into readable text and passes it to the installed viewer, or to the
 * debugger channel when there is none. CryptUIDlgViewContext checks the context, builds the
 * caption and the summary, then copies the viewer out and calls it. The viewer is shared by all
 * threads, so it is read and replaced only while the mutex is held.
 */
#include "platform/crypt/crypt_ui.h"

#include <openssl/asn1.h>
#include <cctype>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include <mutex>

#include "platform/win32/debug_output.h"
#include "platform/win32/unicode.h"

namespace standin::crypt {
namespace {

std::mutex g_viewerMutex;
CertificateViewer g_viewer;

std::string NameText(const X509_NAME* name) {
    BIO* out = BIO_new(BIO_s_mem());
    // Without the MSB escape, non-ASCII characters stay as UTF-8, which the later Utf8ToUtf16
    // expects.
    X509_NAME_print_ex(out, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    long length = BIO_get_mem_data(out, &data);
    // The memory belongs to the BIO and has no terminating NUL, so it is copied by length before
    // BIO_free.
    std::string text(data, static_cast<size_t>(length));
    BIO_free(out);
    return text;
}

std::string TimeText(const ASN1_TIME* time) {
    BIO* out = BIO_new(BIO_s_mem());
    ASN1_TIME_print(out, time);
    char* data = nullptr;
    long length = BIO_get_mem_data(out, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(out);
    return text;
}

}  // namespace

std::u16string CertificateSummary(PCCERT_CONTEXT context) {
    X509* certificate = ContextCertificate(context);
    if (certificate == nullptr) return {};
    std::string hex = ContextSha1Hex(context);
    std::string fingerprint;
    // Two hex digits make one byte: "a1b2" becomes "A1 B2". The loop reads i + 1, so it relies on
    // an even number of digits.
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (!fingerprint.empty()) fingerprint += ' ';
        fingerprint += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
        fingerprint += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i + 1])));
    }
    std::string text = "Subject: " + NameText(X509_get_subject_name(certificate)) + "\n" +
                       "Issuer: " + NameText(X509_get_issuer_name(certificate)) + "\n" +
                       "Valid from: " + TimeText(X509_get0_notBefore(certificate)) + "\n" +
                       "Valid to: " + TimeText(X509_get0_notAfter(certificate)) + "\n" + "SHA-1: " + fingerprint;
    return Utf8ToUtf16(text);
}

void SetCertificateViewerForTesting(CertificateViewer viewer) {
    std::lock_guard<std::mutex> lock(g_viewerMutex);
    g_viewer = std::move(viewer);
}

}  // namespace standin::crypt

extern "C" BOOL CryptUIDlgViewContext(DWORD contextType, const void* context, HWND, LPCWSTR title, DWORD, void*) {
    using namespace standin::crypt;
    auto certificate = static_cast<PCCERT_CONTEXT>(context);
    if (contextType != CERT_STORE_CERTIFICATE_CONTEXT || ContextCertificate(certificate) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string caption = title != nullptr ? std::u16string(title, standin::WideLength(title)) : u"Certificate";
    std::u16string summary = CertificateSummary(certificate);
    // The call goes to a copy made under the lock, so a viewer may itself install another viewer
    // without deadlocking.
    CertificateViewer viewer;
    {
        std::lock_guard<std::mutex> lock(g_viewerMutex);
        viewer = g_viewer;
    }
    if (viewer) {
        viewer(caption, summary);
    } else {
        std::u16string text = caption + u"\n" + summary + u"\n";
        OutputDebugStringW(text.c_str());
    }
    return TRUE;
}
