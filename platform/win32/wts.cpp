/*
 * Hands a session message to one process-wide messenger and turns its reply into a Win32 result.
 * The mutex guards only the installed pointer: each send copies the shared pointer under the lock
 * and calls Deliver after releasing it. A slow delivery therefore does not block
 * SetSessionMessenger, and a replaced messenger lives until the sends using it finish.
 */
#include "platform/win32/wts.h"

#include <mutex>
#include <utility>

namespace standin {
namespace {

std::mutex& MessengerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared slot, so callers must hold MessengerMutex while they use it.
std::shared_ptr<SessionMessenger>& InstalledMessenger() {
    static std::shared_ptr<SessionMessenger> messenger;
    return messenger;
}

std::shared_ptr<SessionMessenger> CurrentMessenger() {
    std::lock_guard<std::mutex> lock(MessengerMutex());
    return InstalledMessenger();
}

}  // namespace

void SetSessionMessenger(std::shared_ptr<SessionMessenger> messenger) {
    std::lock_guard<std::mutex> lock(MessengerMutex());
    InstalledMessenger() = std::move(messenger);
}

}  // namespace standin

extern "C" BOOL WTSSendMessageW(HANDLE server, DWORD sessionId, LPWSTR title, DWORD titleLength, LPWSTR message,
                                DWORD messageLength, DWORD style, DWORD timeoutSeconds, DWORD* response, BOOL wait) {
    if (server != WTS_CURRENT_SERVER_HANDLE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (title == nullptr || message == nullptr || response == nullptr || titleLength % 2 != 0 ||
        messageLength % 2 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<standin::SessionMessenger> messenger = standin::CurrentMessenger();
    if (messenger == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    standin::SessionMessage delivered;
    delivered.sessionId = sessionId;
    // The length is in bytes and the string counts UTF-16 units: 10 bytes are 5 characters. No
    // terminator is needed.
    delivered.title.assign(title, titleLength / 2);
    delivered.text.assign(message, messageLength / 2);
    delivered.style = style;
    delivered.timeoutSeconds = timeoutSeconds;
    DWORD answer = 0;
    // The error reported if Deliver fails without setting one. *response is written only on
    // success.
    DWORD error = ERROR_NOT_SUPPORTED;
    if (!messenger->Deliver(delivered, &answer, &error)) {
        SetLastError(error);
        return FALSE;
    }
    *response = wait ? answer : static_cast<DWORD>(IDASYNC);
    return TRUE;
}
