/*
 * Implements counting semaphores: a count guarded by the global wait lock, raised by releases and
 * lowered by one for each satisfied wait. The W and A entry points share one create and one open
 * path. Named requests go to the NamedObjectProvider, and only unnamed ones create a
 * LocalSemaphore here.
 */
#include "platform/win32/semaphores.h"

#include "platform/win32/object_names.h"

namespace standin {

// Since count_ stays between 0 and maximum_, maximum_ - count_ cannot overflow, while count_ +
// count could. With a maximum of 5 and a count of 3, releasing 3 fails because 3 > 2, and neither
// count_ nor *previousCount is touched.
DWORD LocalSemaphore::ReleaseSemaphoreCount(LONG count, LONG* previousCount) {
    if (count <= 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(WaitLock());
    if (count > maximum_ - count_) return ERROR_TOO_MANY_POSTS;
    if (previousCount != nullptr) *previousCount = count_;
    count_ += count;
    WakeWaitersLocked();
    return ERROR_SUCCESS;
}

bool LocalSemaphore::IsSignalledLocked(DWORD) { return count_ > 0; }

// Takes one without checking, so the caller must have seen IsSignalledLocked return true under the
// same hold of WaitLock(); otherwise count_ would go negative.
AcquireResult LocalSemaphore::AcquireLocked(DWORD) {
    --count_;
    return AcquireResult::Acquired;
}

namespace {

HANDLE CreateSemaphoreObject(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, const WCHAR* name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (IsNamed(name)) {
        return OpenThroughProvider([&](NamedObjectProvider& provider) {
            return provider.CreateSemaphore(name, attributes, initialCount, maximumCount);
        });
    }
    HANDLE handle = InsertHandle(std::make_shared<LocalSemaphore>(initialCount, maximumCount));
    // Clears any stale error, because callers of the Win32 create functions read the last error
    // even after success to detect ERROR_ALREADY_EXISTS.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE OpenSemaphoreObject(DWORD desiredAccess, const WCHAR* name) {
    if (!IsNamed(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenThroughProvider(
        [&](NamedObjectProvider& provider) { return provider.OpenSemaphore(name, desiredAccess); });
}

}  // namespace
}  // namespace standin

extern "C" HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    return standin::CreateSemaphoreObject(attributes, initialCount, maximumCount, name);
}

extern "C" HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name) {
    std::u16string wide = standin::WideObjectName(name);
    return standin::CreateSemaphoreObject(attributes, initialCount, maximumCount, wide.c_str());
}

extern "C" HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL, LPCWSTR name) {
    return standin::OpenSemaphoreObject(desiredAccess, name);
}

extern "C" HANDLE OpenSemaphoreA(DWORD desiredAccess, BOOL, LPCSTR name) {
    std::u16string wide = standin::WideObjectName(name);
    return standin::OpenSemaphoreObject(desiredAccess, wide.c_str());
}

extern "C" BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
    // The shared_ptr keeps the object alive through the release even if another thread closes the
    // handle meanwhile.
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(semaphore);
    DWORD error = object == nullptr ? ERROR_INVALID_HANDLE : object->ReleaseSemaphoreCount(releaseCount, previousCount);
    if (error != ERROR_SUCCESS) SetLastError(error);
    return error == ERROR_SUCCESS;
}
