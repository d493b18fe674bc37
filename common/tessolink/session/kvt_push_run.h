// What one push request shares between its thread and the login conversation. The thread fills in the
// outcome; the conversation may cancel first, and then the outcome is dropped. Both sides take the lock
// for every field.
#pragma once

#include <mutex>

#include "platform/mfc/secure_string.h"
#include "platform/win32/types.h"
#include "platform/winhttp/winhttp.h"

namespace tessolink::session {

struct KvtPushRun {
    std::mutex lock;
    DWORD generation = 0;       // of the token prompt this push belongs to
    HINTERNET connect = nullptr;  // the push's own connection handle; closing it cancels the request
    bool cancelled = false;     // the conversation stopped waiting for it: whatever comes is dropped
    bool finished = false;      // the outcome below is final
    int outcome = 0;            // 1 approved, 2 not approved
    SecureString page;          // the approving reply
    SecureString cookie;
};

}  // namespace tessolink::session
