/*
 * Creates, opens and signals events. The create calls meet in CreateEventObject and the open calls
 * in OpenEventObject, with narrow names widened first; a named event comes from the named-object
 * provider, an unnamed one is a LocalEvent put in the handle table. SetEvent and ResetEvent find
 * the object by its handle and call its virtual SetEventState. A LocalEvent's state changes only
 * under WaitLock().
 */
#include "platform/win32/events.h"

#include "platform/win32/object_names.h"

namespace standin {

DWORD LocalEvent::SetEventState(bool signalled) {
    // The flag changes and the waiters wake under one hold of the lock, so no thread holding it
    // can see one without the other. A reset wakes nobody, as it cannot satisfy a wait.
    std::lock_guard<std::mutex> lock(WaitLock());
    signalled_ = signalled;
    if (signalled) WakeWaitersLocked();
    return ERROR_SUCCESS;
}

// Call with WaitLock() held. The thread id is ignored because an event has no owner.
bool LocalEvent::IsSignalledLocked(DWORD) { return signalled_; }

AcquireResult LocalEvent::AcquireLocked(DWORD) {
    // Taking an auto-reset event uses up its signal before the lock is released, so the next
    // waiter to check finds it unsignalled.
    if (!manualReset_) signalled_ = false;
    return AcquireResult::Acquired;
}

bool LocalEvent::IsSet() {
    std::lock_guard<std::mutex> lock(WaitLock());
    return signalled_;
}

namespace {

HANDLE CreateEventObject(LPSECURITY_ATTRIBUTES attributes, bool manualReset, bool initialState, const WCHAR* name) {
    if (IsNamed(name)) {
        return OpenThroughProvider([&](NamedObjectProvider& provider) {
            return provider.CreateEvent(name, attributes, manualReset, initialState);
        });
    }
    HANDLE handle = InsertHandle(std::make_shared<LocalEvent>(manualReset, initialState));
    // Callers of CreateEvent test the last error for ERROR_ALREADY_EXISTS even on success, so a
    // stale value must not survive a fresh creation.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE OpenEventObject(DWORD desiredAccess, const WCHAR* name) {
    if (!IsNamed(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenThroughProvider([&](NamedObjectProvider& provider) { return provider.OpenEvent(name, desiredAccess); });
}

DWORD SetState(HANDLE event, bool signalled) {
    // The shared pointer keeps the object alive through the call even if another thread closes the
    // handle meanwhile.
    std::shared_ptr<KernelObject> object = LookupHandle(event);
    return object == nullptr ? ERROR_INVALID_HANDLE : object->SetEventState(signalled);
}

}  // namespace
}  // namespace standin

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return standin::CreateEventObject(attributes, manualReset != FALSE, initialState != FALSE, name);
}

extern "C" HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
    std::u16string wide = standin::WideObjectName(name);
    return standin::CreateEventObject(attributes, manualReset != FALSE, initialState != FALSE, wide.c_str());
}

extern "C" HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD) {
    // Any bit beyond the two known flags fails the call: 0x3 makes a manual-reset event that
    // starts signalled, 0x4 is refused.
    if ((flags & ~(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return standin::CreateEventObject(attributes, (flags & CREATE_EVENT_MANUAL_RESET) != 0,
                                      (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

extern "C" HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES attributes, LPCSTR name, DWORD flags, DWORD desiredAccess) {
    std::u16string wide = standin::WideObjectName(name);
    return CreateEventExW(attributes, wide.c_str(), flags, desiredAccess);
}

extern "C" HANDLE OpenEventW(DWORD desiredAccess, BOOL, LPCWSTR name) {
    return standin::OpenEventObject(desiredAccess, name);
}

extern "C" HANDLE OpenEventA(DWORD desiredAccess, BOOL, LPCSTR name) {
    std::u16string wide = standin::WideObjectName(name);
    return standin::OpenEventObject(desiredAccess, wide.c_str());
}

extern "C" BOOL SetEvent(HANDLE event) {
    DWORD error = standin::SetState(event, true);
    if (error != ERROR_SUCCESS) SetLastError(error);
    return error == ERROR_SUCCESS;
}

extern "C" BOOL ResetEvent(HANDLE event) {
    DWORD error = standin::SetState(event, false);
    if (error != ERROR_SUCCESS) SetLastError(error);
    return error == ERROR_SUCCESS;
}
