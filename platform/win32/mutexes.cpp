/*
 * Implements the mutex functions on two paths: unnamed mutexes are LocalMutex objects within this
 * process, and named ones are passed to the installed provider. The state of a LocalMutex is
 * guarded by the global WaitLock(): methods ending in Locked expect the caller to hold it, while
 * ReleaseMutexOwnership takes it itself. ReleaseMutex works on either kind through the virtual
 * method of the object behind the handle.
 */
#include "platform/win32/mutexes.h"

#include "platform/win32/object_names.h"
#include "platform/win32/threads.h"

namespace standin {

DWORD LocalMutex::ReleaseMutexOwnership(DWORD threadId) {
    std::lock_guard<std::mutex> lock(WaitLock());
    if (owner_ != threadId || recursion_ == 0) return ERROR_NOT_OWNER;
    // Every acquisition needs its own release. After three acquisitions, two releases only lower
    // the count, and the third frees the mutex and wakes the waiters.
    if (--recursion_ == 0) {
        owner_ = 0;
        detail::NoteMutexReleased(this);
        WakeWaitersLocked();
    }
    return ERROR_SUCCESS;
}

// The owner sees its own mutex as signalled, so a repeated wait by that thread does not block on
// itself.
bool LocalMutex::IsSignalledLocked(DWORD threadId) { return owner_ == 0 || owner_ == threadId; }

// Must be called only after IsSignalledLocked returned true under the same lock: ownership by
// another thread is not checked here and would be overwritten.
AcquireResult LocalMutex::AcquireLocked(DWORD threadId) {
    if (owner_ == threadId) {
        ++recursion_;
        return AcquireResult::Acquired;
    }
    owner_ = threadId;
    recursion_ = 1;
    // shared_from_this() requires that the object already belongs to a shared pointer, so a
    // LocalMutex must be created with make_shared, as CreateMutexObject does.
    detail::NoteMutexTaken(std::static_pointer_cast<LocalMutex>(shared_from_this()));
    if (abandoned_) {
        // Clearing the flag makes the abandonment visible to one taker only; later ones get a
        // normal result.
        abandoned_ = false;
        return AcquireResult::Abandoned;
    }
    return AcquireResult::Acquired;
}

// Frees the mutex whatever the recursion depth, since the ended thread can make no more releases.
void LocalMutex::AbandonLocked(DWORD threadId) {
    if (owner_ != threadId) return;
    owner_ = 0;
    recursion_ = 0;
    abandoned_ = true;
    WakeWaitersLocked();
}

namespace {

HANDLE CreateMutexObject(LPSECURITY_ATTRIBUTES attributes, bool initialOwner, const WCHAR* name) {
    if (IsNamed(name)) {
        return OpenThroughProvider(
            [&](NamedObjectProvider& provider) { return provider.CreateMutex(name, attributes, initialOwner); });
    }
    auto mutex = std::make_shared<LocalMutex>();
    // Ownership is taken before the handle exists, so no other thread can get the mutex first.
    if (initialOwner) {
        std::lock_guard<std::mutex> lock(WaitLock());
        mutex->AcquireLocked(GetCurrentThreadId());
    }
    HANDLE handle = InsertHandle(std::move(mutex));
    // Callers tell a new mutex from an existing one by the last error, so a stale value must not
    // remain.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE OpenMutexObject(DWORD desiredAccess, const WCHAR* name) {
    if (!IsNamed(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenThroughProvider([&](NamedObjectProvider& provider) { return provider.OpenMutex(name, desiredAccess); });
}

}  // namespace
}  // namespace standin

extern "C" HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) {
    return standin::CreateMutexObject(attributes, initialOwner != FALSE, name);
}

extern "C" HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
    std::u16string wide = standin::WideObjectName(name);
    return standin::CreateMutexObject(attributes, initialOwner != FALSE, wide.c_str());
}

extern "C" HANDLE OpenMutexW(DWORD desiredAccess, BOOL, LPCWSTR name) {
    return standin::OpenMutexObject(desiredAccess, name);
}

extern "C" HANDLE OpenMutexA(DWORD desiredAccess, BOOL, LPCSTR name) {
    std::u16string wide = standin::WideObjectName(name);
    return standin::OpenMutexObject(desiredAccess, wide.c_str());
}

extern "C" BOOL ReleaseMutex(HANDLE mutex) {
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(mutex);
    DWORD error = object == nullptr ? ERROR_INVALID_HANDLE : object->ReleaseMutexOwnership(GetCurrentThreadId());
    // The last error is left untouched when the release succeeds.
    if (error != ERROR_SUCCESS) SetLastError(error);
    return error == ERROR_SUCCESS;
}
