/*
 * Does the WinHTTP work of a single attempt for GetWebPage: it opens the request handle, sets its
 * TLS options and closes it again. Open comes first, because the options belong to the handle and
 * are lost with it, so each attempt sets them anew. Close waits on the context's event only after
 * MarkSent.
 */
#include "common/tessolink/session/https_request_steps.h"

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/server_cert_trust.h"
#include "platform/win32/events.h"

namespace tessolink::session {

void RequestHandle::Open(HINTERNET connect, const WCHAR* verb, const WCHAR* path) {
    Close();
    handle_ = WinHttpOpenRequest(connect, verb, path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 WINHTTP_FLAG_SECURE);
    if (handle_ == nullptr) {
        SslvpnLog(kSslvpnLogError, "%s() WinHttpOpenRequest failed (error %u)", "GetWebPage", GetLastError());
    }
}

void RequestHandle::Close() {
    if (handle_ == nullptr) return;
    HINTERNET handle = handle_;
    handle_ = nullptr;
    // Clears an older signal, so that the wait below ends on HANDLE_CLOSING and not on an earlier
    // notification.
    ResetEvent(context_.m_hEvent);
    WinHttpCloseHandle(handle);
    if (sent_) engine_.WaitForSingleObjectAsync(context_.m_hEvent, INFINITE);
    sent_ = false;
}

void ConfigureAttempt(HINTERNET request, int attempt, DWORD acceptedFlags) {
    if (attempt < 2 || acceptedFlags == 0) {
        DWORD feature = WINHTTP_ENABLE_SSL_REVOCATION;
        WinHttpSetOption(request, WINHTTP_OPTION_ENABLE_FEATURE, &feature, sizeof feature);
    }
    if ((acceptedFlags & kCertWarningMask) != 0) {
        DWORD flags = 0;
        DWORD size = sizeof flags;
        // The current flags are read first, so the ignore bits are added without dropping others.
        WinHttpQueryOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, &size);
        flags |= SECURITY_FLAG_IGNORE_ALL_CERT_ERRORS;
        WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
}

void OfferClientCertificate(HINTERNET request, PCCERT_CONTEXT certificate) {
    if (certificate != nullptr) {
        WinHttpSetOption(request, WINHTTP_OPTION_CLIENT_CERT_CONTEXT, const_cast<CERT_CONTEXT*>(certificate),
                         sizeof(CERT_CONTEXT));
    } else {
        WinHttpSetOption(request, WINHTTP_OPTION_CLIENT_CERT_CONTEXT, WINHTTP_NO_CLIENT_CERT_CONTEXT, 0);
    }
}

}  // namespace tessolink::session
