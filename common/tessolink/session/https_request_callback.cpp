// The request engine's status callback and the waits that make each asynchronous step blocking while the
// calling thread's messages keep being dispatched.
#include <array>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/events.h"
#include "platform/win32/messages.h"
#include "platform/win32/system_time.h"

namespace {

// Used in two ways: kTracedStatuses is compared by equality, kSecureFailureFlags is tested bit by
// bit.
struct StatusName {
    DWORD status;
    const char* name;
};

// The notifications that are only traced.
constexpr std::array<StatusName, 15> kTracedStatuses = {{
    {WINHTTP_CALLBACK_STATUS_RESOLVING_NAME, "WINHTTP_CALLBACK_STATUS_RESOLVING_NAME"},
    {WINHTTP_CALLBACK_STATUS_NAME_RESOLVED, "WINHTTP_CALLBACK_STATUS_NAME_RESOLVED"},
    {WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER, "WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER"},
    {WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER, "WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER"},
    {WINHTTP_CALLBACK_STATUS_SENDING_REQUEST, "WINHTTP_CALLBACK_STATUS_SENDING_REQUEST"},
    {WINHTTP_CALLBACK_STATUS_REQUEST_SENT, "WINHTTP_CALLBACK_STATUS_REQUEST_SENT"},
    {WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE, "WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE"},
    {WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED, "WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED"},
    {WINHTTP_CALLBACK_STATUS_CLOSING_CONNECTION, "WINHTTP_CALLBACK_STATUS_CLOSING_CONNECTION"},
    {WINHTTP_CALLBACK_STATUS_CONNECTION_CLOSED, "WINHTTP_CALLBACK_STATUS_CONNECTION_CLOSED"},
    {WINHTTP_CALLBACK_STATUS_HANDLE_CREATED, "WINHTTP_CALLBACK_STATUS_HANDLE_CREATED"},
    {WINHTTP_CALLBACK_STATUS_READ_COMPLETE, "WINHTTP_CALLBACK_STATUS_READ_COMPLETE"},
    {WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE, "WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE"},
    {0x30u, "WINHTTP_CALLBACK_FLAG_SEND_REQUEST"},
    {0xC0u, "WINHTTP_CALLBACK_FLAG_RECEIVE_RESPONSE"},
}};

constexpr std::array<StatusName, 7> kSecureFailureFlags = {{
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED"},
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED"},
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID"},
    {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR"},
}};

// A missing or short payload reads as 0, which the callers store as no bytes available or no
// certificate flags.
DWORD DwordOf(LPVOID info, DWORD infoLength) {
    if (info == nullptr || infoLength < sizeof(DWORD)) return 0;
    return *static_cast<const DWORD*>(info);
}

}  // namespace

// WinHTTP takes a plain function pointer, so the engine is found through the context given to
// WinHttpSendRequest. Until that call the handle carries no context, and notifications stop here
// without setting an event. This is why closing an unsent request must not wait for one.
void CSslvpnBase::sRequestCallback(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID info,
                                   DWORD infoLength) {
    auto* call = reinterpret_cast<_async_callback_context*>(context);
    if (call == nullptr || call->m_pOwner == nullptr) {
        SslvpnLog(kSslvpnLogWarning, "%s() context NULL.", "sRequestCallback");
        return;
    }
    call->m_pOwner->RequestCallback(request, call, status, info, infoLength);
}

// WinHTTP may call this on a thread of its own. Each result is therefore stored in the context
// before SetEvent, and the waiting thread reads it only after its wait has ended.
void CSslvpnBase::RequestCallback(HINTERNET, _async_callback_context* context, DWORD status, LPVOID info,
                                  DWORD infoLength) {
    SslvpnLog(kSslvpnLogDebug, "dwInternetStatus:%d.", static_cast<int>(status));
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            context->m_dwError = 0;
            SetEvent(context->m_hEvent);
            return;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
            const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
            // A missing or short result becomes an internal error, never zero, so the waiter
            // cannot take a failed request for a completed one.
            context->m_dwError = result != nullptr && infoLength >= sizeof(WINHTTP_ASYNC_RESULT)
                                     ? result->dwError
                                     : static_cast<DWORD>(ERROR_WINHTTP_INTERNAL_ERROR);
            if (context->m_dwError == ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED) {
                SSLVPNOutputDebugStringA("dwError:ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED.");
            }
            SetEvent(context->m_hEvent);
            return;
        }
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            context->m_dwError = 0;
            // Zero bytes mark the end of the body, on which ReadData leaves its loop.
            context->m_dwBytesAvailable = DwordOf(info, infoLength);
            SetEvent(context->m_hEvent);
            return;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            // The read's buffer is the caller's until now; the count comes with the notification.
            context->m_dwBytesRead = infoLength;
            SslvpnLog(kSslvpnLogDebug, "%s", "dwInternetStatus:WINHTTP_CALLBACK_STATUS_READ_COMPLETE.");
            SetEvent(context->m_hEvent);
            return;
        // These only wake the waiter and leave m_dwError as it was. HANDLE_CLOSING is the last
        // notification for a handle, so once Close has waited for it the context may be destroyed.
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            SetEvent(context->m_hEvent);
            return;
        case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE: {
            // No signal: the request error that ends the send follows.
            context->m_dwSecureFlags = DwordOf(info, infoLength);
            SSLVPNOutputDebugStringA("dwInternetStatus:WINHTTP_CALLBACK_STATUS_SECURE_FAILURE.");
            SSLVPNOutputDebugStringA("Error %u in WinHttpSendRequest.", static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
            // Several bits can be set at once, such as an unknown issuer together with a wrong
            // name; each gets its own line.
            for (const StatusName& flag : kSecureFailureFlags) {
                if ((context->m_dwSecureFlags & flag.status) != 0) SSLVPNOutputDebugStringA("1,%s", flag.name);
            }
            return;
        }
        default:
            for (const StatusName& traced : kTracedStatuses) {
                if (traced.status == status) {
                    SslvpnLog(kSslvpnLogDebug, "dwInternetStatus:%s.", traced.name);
                    return;
                }
            }
            return;
    }
}

// Waits on the handles and on the thread's message queue together, so windows of the calling
// thread stay responsive during a request. With waitAll false it returns what the wait reported,
// such as WAIT_OBJECT_0 plus the handle's index; with waitAll true, success returns count.
// Dispatched messages can run other code on this thread before the wait returns. Windows allows at
// most 63 handles here, since the queue takes one place.
DWORD CSslvpnBase::WaitForMultipleObjectsExAsync(DWORD count, HANDLE* handles, BOOL waitAll, DWORD timeoutMs,
                                                 BOOL alertable) {
    // With no handles, the wait below could end only on input or the time-out.
    if (count == 0) return WAIT_FAILED;
    const DWORD start = GetTickCount();
    const DWORD flags = alertable ? MWMO_ALERTABLE : 0;
    // Runs every queued message; then WAIT_TIMEOUT once the time is up, else the time that is left.
    auto dispatchAndShrink = [&](DWORD& remaining) -> bool {
        MSG message;
        // The queue is emptied completely, because MsgWaitForMultipleObjectsEx without
        // MWMO_INPUTAVAILABLE wakes only for new input; a message already seen but left behind
        // could lie there unnoticed.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // remaining keeps its INFINITE value for the next wait.
        if (timeoutMs == INFINITE) return false;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. With a limit of 5000 and 1200 elapsed, 3800 remain.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return true;
        remaining = timeoutMs - elapsed;
        return false;
    };
    if (!waitAll) {
        DWORD remaining = timeoutMs;
        for (;;) {
            const DWORD result = MsgWaitForMultipleObjectsEx(count, handles, remaining, QS_ALLINPUT, flags);
            // The value one past the last handle means input arrived. A signalled handle, a
            // time-out, a failure or an alertable wake-up goes straight to the caller.
            if (result != WAIT_OBJECT_0 + count) return result;
            if (dispatchAndShrink(remaining)) return WAIT_TIMEOUT;
        }
    }
    // The handles are waited for in turn, not as one atomic wait: an auto-reset event is consumed
    // at its turn, even if a later handle then times out.
    for (DWORD i = 0; i < count; ++i) {
        DWORD remaining = timeoutMs;
        for (;;) {
            // With one handle in the call, WAIT_OBJECT_0 is that handle and WAIT_OBJECT_0 + 1 is
            // input.
            const DWORD result = MsgWaitForMultipleObjectsEx(1, &handles[i], remaining, QS_ALLINPUT, flags);
            if (result == WAIT_OBJECT_0) break;
            if (result != WAIT_OBJECT_0 + 1) return result;
            if (dispatchAndShrink(remaining)) return WAIT_TIMEOUT;
        }
    }
    return count;
}

// Passes waitAll as FALSE, so a signalled handle returns WAIT_OBJECT_0 and not the count.
DWORD CSslvpnBase::WaitForSingleObjectAsync(HANDLE handle, DWORD timeoutMs) {
    return WaitForMultipleObjectsExAsync(1, &handle, FALSE, timeoutMs, FALSE);
}
