// The request engine's one call: GetWebPage with its attempts, and GetWebPageEx, which logs around it.
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/gateway_text_scan.h"
#include "common/tessolink/session/https_request_steps.h"
#include "common/tessolink/session/server_cert_binding.h"
#include "common/tessolink/session/server_cert_trust.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/unicode.h"

namespace ts = tessolink::session;

namespace {

// Attempts run from 0 to 2, so a client certificate request on attempt 0 and an accepted
// certificate warning on attempt 1 still leave attempt 2 for a send that can succeed.
constexpr int kMaxAttempts = 3;
constexpr const char16_t* kFormContentType = u"Content-Type: application/x-www-form-urlencoded";
constexpr const char16_t* kPost = u"POST";
constexpr const char* kLogRule = "====================================";
// The longest page text the trace receives; the rest is only counted.
constexpr size_t kLoggedPageLimit = 64 * 1024;

// The call's event, closed however the call ends.
class CallEvent {
public:
    // Auto-reset and initially unsignalled: a satisfied wait consumes the signal, so it cannot
    // satisfy the wait of the next asynchronous step too.
    CallEvent() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~CallEvent() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    CallEvent(const CallEvent&) = delete;
    CallEvent& operator=(const CallEvent&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// These errors let GetWebPage go on to its next attempt with a new request handle; another nonzero
// error ends the call.
bool IsRetriedError(DWORD error) {
    return error == ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED || error == ERROR_WINHTTP_SECURE_FAILURE ||
           error == ERROR_WINHTTP_INCORRECT_HANDLE_STATE;
}

// The match is exact and case-sensitive; a null verb, which WinHTTP takes as GET, is no POST.
bool IsPost(const WCHAR* verb) { return verb != nullptr && std::u16string_view(verb) == kPost; }

}  // namespace

// Without a '?', find returns npos and substr keeps the whole path; "/a/b?x=1" gives "/a/b". A
// null path gives an empty string.
std::string tessolink::session::TargetForLog(const WCHAR* path) {
    if (path == nullptr) return {};
    std::u16string_view text(path);
    return standin::Utf16ToUtf8(text.substr(0, text.find(u'?')));
}

int CSslvpnBase::GetWebPageEx(HINTERNET connect, const WCHAR* verb, const WCHAR* path, DWORD requestFlag,
                              const char* body, DWORD bodyLength, std::string& page, std::string& cookie,
                              std::string& contentType, int bGetCookie, BYTE* fingerprintOut,
                              DWORD fingerprintLength, sockaddr_storage* remoteAddressOut) {
    m_ErrorForGetWeb = 0;
    const std::string target = ts::TargetForLog(path);
    SslvpnLog(kSslvpnLogDebug, "%s() called. URL=%s", "GetWebPageEx", target.c_str());
    const int result = GetWebPage(connect, verb, path, requestFlag, body, bodyLength, page, cookie, contentType,
                                  fingerprintOut, fingerprintLength, remoteAddressOut, bGetCookie);

    // Pages carry cookies, tokens and whole portals: only the debug trace sees them, masked and cut short.
    {
        // The cut comes before the masking, so at most 65536 bytes are masked and logged; substr
        // takes the whole page when it is shorter.
        std::string shown = ts::MaskPageForLog(std::string_view(page).substr(0, kLoggedPageLimit));
        SslvpnLog(kSslvpnLogDebug, "%s", kLogRule);
        SslvpnLog(kSslvpnLogDebug, "%s", shown.c_str());
        // A page of 70000 bytes is logged up to byte 65536 and reported with 4464 more.
        if (page.size() > kLoggedPageLimit) {
            SslvpnLog(kSslvpnLogDebug, "(%u more bytes not shown)", static_cast<DWORD>(page.size() - kLoggedPageLimit));
        }
        SslvpnLog(kSslvpnLogDebug, "%s", kLogRule);
    }
    // Counted in UTF-16 units after conversion, so for non-ASCII text the logged length can be
    // smaller than page.size().
    const int pageLength = static_cast<int>(standin::Utf8ToUtf16(page).size());
    if (result != 0) {
        SslvpnLog(kSslvpnLogInfo, "GetWebPage() succeeded. bRC=%d,strContentType=%s,strPageLength=%d", result,
                  contentType.c_str(), pageLength);
    } else {
        SslvpnLog(kSslvpnLogError, "GetWebPage() failed. bRC=%d,strContentType=%s,strPageLength=%d", result,
                  contentType.c_str(), pageLength);
    }
    return result;
}

// Sends in a loop of attempts, then receives once on the handle that the successful attempt left
// open. It returns 1 only for a nonempty page. The HTTP status is not examined, so an error page
// with a body also counts as success. page is cleared at the start, while cookie and contentType
// keep the caller's values unless GetCookie finds new ones.
int CSslvpnBase::GetWebPage(HINTERNET connect, const WCHAR* verb, const WCHAR* path, DWORD, const char* body,
                            DWORD bodyLength, std::string& page, std::string& cookie, std::string& contentType,
                            BYTE* fingerprintOut, DWORD fingerprintLength, sockaddr_storage* remoteAddressOut,
                            int bGetCookie) {
    m_bCertWarningAccepted = 0;
    CallEvent event;
    _async_callback_context context;
    context.m_pOwner = this;
    context.m_hEvent = event.Get();
    page.clear();
    const std::string target = ts::TargetForLog(path);
    SSLVPNOutputDebugStringA("%s:%d, lpTarget:%s", "GetWebPage", __LINE__, target.c_str());
    SslvpnLog(kSslvpnLogDebug, "%s() Called.", "GetWebPage");
    // The waits for WinHTTP's notifications all use this event, so without it no request is
    // opened.
    if (context.m_hEvent == nullptr) {
        SslvpnLog(kSslvpnLogError, "%s() no event for the request (error %u)", "GetWebPage", GetLastError());
        return 0;
    }
    ResetEvent(context.m_hEvent);

    // Declared after the event and the context, so it is destroyed before them: its Close may
    // still wait on the event while WinHTTP delivers notifications into the context.
    ts::RequestHandle request(*this, context);
    DWORD acceptedFlags = 0;  // the certificate errors accepted in this call
    // Stays set for the remaining attempts, because the certificate option belongs to a request
    // handle and each attempt opens a new one.
    bool clientCertRequested = false;
    int attempt = 0;
    // Tells a break after a completed send from a break on failure; both leave attempt below
    // kMaxAttempts.
    bool sent = false;
    // Falling through or continuing closes the handle and uses up an attempt. A break skips the
    // Close, which keeps a sent request open for its response.
    for (; attempt < kMaxAttempts; ++attempt, request.Close()) {
        request.Open(connect, verb, path);
        ts::ConfigureAttempt(request.Get(), attempt, acceptedFlags);
        if (clientCertRequested) ts::OfferClientCertificate(request.Get(), GetCertContextPtr());

        std::shared_ptr<ts::CertificateCheckMark> mark;
        // If Open failed, the handle is null and this setup is skipped; WinHTTP rejects a null
        // handle, so nothing is sent.
        if (request.Get() != nullptr) {
            mark = std::make_shared<ts::CertificateCheckMark>();
            if (m_nRemoteAuthTimeout > 0) {
                // Seconds become milliseconds, so 30 gives 30000. The engine's own waits are
                // INFINITE, so this limit is what ends the wait for a silent server, through a
                // request error.
                DWORD timeout = static_cast<DWORD>(m_nRemoteAuthTimeout) * 1000u;
                WinHttpSetOption(request.Get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
            }
            // Must precede the send: the waits below end only when this callback sets the event.
            if (WinHttpSetStatusCallback(request.Get(), &CSslvpnBase::sRequestCallback,
                                         WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
                SslvpnLog(kSslvpnLogError, "%s:%d, URL=%s, retry:%d, LastError=%d\n", "GetWebPage", __LINE__,
                          target.c_str(), attempt, static_cast<int>(GetLastError()));
                break;
            }
            // Without the check no byte may go: a request that cannot carry it is not sent.
            if (!BindRequestCertificate(request.Get(), mark)) {
                SslvpnLog(kSslvpnLogError, "%s() the certificate check could not be installed (error %u)", "GetWebPage",
                          GetLastError());
                break;
            }
        }
        if (IsPost(verb) && !WinHttpAddRequestHeaders(request.Get(), kFormContentType, static_cast<DWORD>(-1),
                                                       WINHTTP_ADDREQ_FLAG_ADD)) {
            // Saved at once, before the logging can change the thread's last error.
            m_bAddHeaderFailed = static_cast<int>(GetLastError());
            SslvpnLog(kSslvpnLogDebug, "\tHttpAddRequestHeaders(): bRC=0, URL=%s, LastError=%u\n", target.c_str(),
                      static_cast<DWORD>(m_bAddHeaderFailed));
            break;
        }
        if (!AddExtraHeaders(request.Get(), path, target, attempt)) break;

        // The context's address travels with the request and comes back in each later
        // notification. A true return only means the send was started; its outcome arrives through
        // the callback. On a false return the attempt ends without a wait, and as MarkSent was not
        // reached, Close does not wait either.
        if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, const_cast<char*>(body), bodyLength,
                                bodyLength, reinterpret_cast<DWORD_PTR>(&context))) {
            SSLVPNOutputDebugStringA("Error %u in WinHttpSendRequest.\n", GetLastError());
            continue;
        }
        request.MarkSent();
        WaitForSingleObjectAsync(context.m_hEvent, INFINITE);
        ResetEvent(context.m_hEvent);

        const DWORD secureFlags = context.m_dwSecureFlags;
        if (mark && mark->Refused() && context.m_dwError == ERROR_WINHTTP_OPERATION_CANCELLED) {
            // The certificate was stopped before the request's first byte: the question is asked here, on
            // the request's own thread, and a Yes is tried again within this call's attempts.
            if (!AcceptRefusedCertificate(*mark)) break;
            // acceptedFlags stays as it was, so a Yes on this path adds no ignore bits to the next
            // attempt.
            context.m_dwError = 0;
            continue;
        }
        if ((secureFlags & (ts::kCertRevoked | ts::kCertWarningMask)) != 0) {
            // Revoked (whatever else is wrong with it): the message, no retry. A warning: accepted
            // silently within a login that accepted one, else asked; the next attempt ignores it.
            if (JudgeSecureFailure(request.Get(), secureFlags) != ts::SecureFailureOutcome::Accepted) break;
            acceptedFlags = secureFlags;
            // The callback sets these flags but does not clear them after a good send. Left in
            // place, they would make the next attempt look like another certificate warning.
            context.m_dwSecureFlags = 0;
        } else if (!IsRetriedError(context.m_dwError)) {
            // Zero here means that the send completed; a nonzero error is one the loop does not
            // retry.
            if (context.m_dwError != 0) {
                SslvpnLog(kSslvpnLogError, "%s:%d, URL=%s, retry:%d, LastError=%d, Callback_Context.m_dwError:%d\n",
                          "GetWebPage", __LINE__, target.c_str(), attempt, static_cast<int>(GetLastError()),
                          static_cast<int>(context.m_dwError));
                break;
            }
            // A refusal leaves sent false, so no response is received and the page stays empty.
            if (!CheckFirstRequestCertificate(request.Get(), acceptedFlags)) break;
            sent = true;
            break;
        }
        if (context.m_dwError == ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED) {
            clientCertRequested = true;
            context.m_dwError = 0;
        }
    }

    int result = 0;
    // Reached only when the loop ran out of attempts; its last Close has already released the
    // handle.
    if (attempt >= kMaxAttempts) {
        SSLVPNOutputDebugStringA("%s():%d bResults:%d, retry:%d", "GetWebPage", __LINE__, 0, attempt);
    } else if (sent) {
        if (!WinHttpReceiveResponse(request.Get(), nullptr)) {
            SslvpnLog(kSslvpnLogError, "%s:%d, Failed to call WinHttpReceiveResponse, URL=%s, LastError=%d \n",
                      "GetWebPage", __LINE__, target.c_str(), static_cast<int>(GetLastError()));
        } else {
            WaitForSingleObjectAsync(context.m_hEvent, INFINITE);
            ResetEvent(context.m_hEvent);
            // HEADERS_AVAILABLE leaves m_dwError alone. It was zero after the send, so a nonzero
            // value comes from a request error during the receive.
            if (context.m_dwError == 0) {
                if (remoteAddressOut != nullptr) GetRemoteAddress(request.Get(), remoteAddressOut);
                const int read = ReadData(request.Get(), context, page);
                // Set whatever ReadData returned; the test for an empty page below turns a failed
                // or empty read back into 0.
                result = 1;
                if (fingerprintOut != nullptr) CopyGatewayFingerprint(fingerprintOut, fingerprintLength);
                if (read != 0 && bGetCookie != 0) GetCookie(request.Get(), cookie, contentType);
            } else {
                SslvpnLog(kSslvpnLogError, "%s:%d, no response, URL=%s, error=%d\n", "GetWebPage", __LINE__,
                          target.c_str(), static_cast<int>(context.m_dwError));
            }
        }
    }
    // The address, body and headers were all queried from this handle, so it is closed only after
    // them.
    request.Close();
    if (page.empty()) {
        SslvpnLog(kSslvpnLogError, "%s", "\tEmpty web page, return FALSE.");
        result = 0;
    }
    return result;
}
