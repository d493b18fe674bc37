// The Cryptd logs' cross-process lock: two handles of the named mutex
// "Global\KC_{4E84B682-0B1B-4826-AA4C-9241DE3920F7}", which every account may open for waiting and
// releasing. Because any local account can hold it, a writer waits at most kLogLockWaitMs and then drops
// its line rather than hang the caller (random bytes among them).
#pragma once

#include "platform/win32/types.h"

namespace tessolink::cryptd {

enum class LogLockHandle { Log, Msg };

// Creates both handles (a failure prints its line to the standard output and leaves that handle null).
void OpenLogLocks();
void CloseLogLocks();

class LogLock {
public:
    explicit LogLock(LogLockHandle which);
    ~LogLock();
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

    // False when the wait timed out: the caller drops its line. A null handle or a failed wait is
    // reported on the standard output and the write goes on without the lock.
    bool Usable() const { return usable_; }

private:
    HANDLE handle_ = nullptr;
    bool owned_ = false;
    bool usable_ = true;
};

}  // namespace tessolink::cryptd
