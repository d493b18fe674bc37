/*
 * Serialises access to the Cryptd log files across processes through a named mutex. OpenLogLocks
 * stores the two shared handles, and CloseLogLocks takes them out and closes them. In between, a
 * LogLock waits on one handle when constructed and releases it when destroyed, so its scope is the
 * time the lock is held.
 */
#include "service/KCCryptdAPI/cryptd_log_lock.h"

#include <atomic>
#include <cstdio>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/waits.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "service/KCCryptdAPI/cryptd_security.h"

namespace tessolink::cryptd {
namespace {

constexpr char16_t kLogMutexName[] = u"Global\\KC_{4E84B682-0B1B-4826-AA4C-9241DE3920F7}";

// Both handles are created under the same name and so refer to one mutex: holding either one shuts
// out the users of both.
std::atomic<HANDLE> g_logMutex{nullptr};
std::atomic<HANDLE> g_msgMutex{nullptr};

std::atomic<HANDLE>& HandleOf(LogLockHandle which) { return which == LogLockHandle::Log ? g_logMutex : g_msgMutex; }

HANDLE CreateLogMutex(const char* name) {
    EveryoneSynchronizeAttributes everyone;
    HANDLE mutex = CreateMutexW(everyone.Attributes(), FALSE, kLogMutexName);
    if (mutex == nullptr) {
        std::printf("Failed to create %s! (e=%u)\n", name, GetLastError());
        std::fflush(stdout);
    }
    return mutex;
}

}  // namespace

void OpenLogLocks() {
    if (g_logMutex.load() == nullptr) g_logMutex = CreateLogMutex("gCryptdLogMute");
    if (g_msgMutex.load() == nullptr) g_msgMutex = CreateLogMutex("gCryptdMsgMute");
}

void CloseLogLocks() {
    for (std::atomic<HANDLE>* handle : {&g_logMutex, &g_msgMutex}) {
        // The exchange lets only one caller see the old handle, so it is closed once.
        HANDLE old = handle->exchange(nullptr);
        if (old != nullptr) CloseHandle(old);
    }
}

LogLock::LogLock(LogLockHandle which) : handle_(HandleOf(which).load()) {
    if (handle_ == nullptr) {
        std::fputs("CryptdMutexLock(): hMutex is NULL.\n", stdout);
        std::fflush(stdout);
        return;
    }
    const DWORD result = WaitForSingleObject(handle_, kLogLockWaitMs);
    // An abandoned mutex, whose owner ended without releasing it, still passes to this thread and
    // must be released like any other.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        owned_ = true;
    } else if (result == WAIT_TIMEOUT) {
        usable_ = false;
    } else {
        std::fputs("CryptdMutexLock(): Can't lock.\n", stdout);
        std::fflush(stdout);
    }
}

LogLock::~LogLock() {
    if (handle_ == nullptr) {
        std::fputs("CryptdMutexUnlock(): hMutex is NULL.\n", stdout);
        std::fflush(stdout);
    } else if (owned_) {
        ReleaseMutex(handle_);
    }
}

}  // namespace tessolink::cryptd
