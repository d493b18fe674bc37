// Events: CreateEvent(W/A), CreateEventEx(W/A), OpenEvent(W/A), SetEvent, ResetEvent.
//
// Reproduced: manual-reset events stay signalled until reset and release every waiter; auto-reset events
// release one waiter and reset. Named events go through the named-object seam (object_names.h).
// Left out: PulseEvent (unreliable on Windows itself), the access mask of the handle.
#pragma once

#include <memory>

#include "platform/win32/waits.h"

#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x1F0003u
#define SYNCHRONIZE 0x00100000u
#define CREATE_EVENT_MANUAL_RESET 0x00000001u
#define CREATE_EVENT_INITIAL_SET 0x00000002u

namespace standin {

// An unnamed event of this process. Other stand-ins may create one directly and signal it without a
// handle (an overlapped I/O completion).
class LocalEvent : public LocalWaitable {
public:
    LocalEvent(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}
    const char* KindName() const override { return "event"; }
    DWORD SetEventState(bool signalled) override;
    bool IsSignalledLocked(DWORD threadId) override;
    AcquireResult AcquireLocked(DWORD threadId) override;

    void Set() { SetEventState(true); }
    void Reset() { SetEventState(false); }
    bool IsSet();

private:
    const bool manualReset_;
    bool signalled_;  // guarded by WaitLock()
};

}  // namespace standin

extern "C" {
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess);
HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES attributes, LPCSTR name, DWORD flags, DWORD desiredAccess);
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
HANDLE OpenEventA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
}
