// Thread message queues: PostThreadMessageW, PeekMessageW, TranslateMessage and DispatchMessageW.
//
// Reproduced: a thread gets its queue the first time it peeks (as on Windows, where a thread has none
// until it calls a message function); posting to a thread without one fails with
// ERROR_INVALID_THREAD_ID, and to one holding 10,000 unread messages with ERROR_NOT_ENOUGH_QUOTA; PeekMessageW takes the oldest message in the filter's range, with PM_REMOVE
// or leaving it queued; a queue is dropped when its thread ends.
// MsgWaitForMultipleObjectsEx waits for the handles or for a message in the calling thread's queue: it
// returns WAIT_OBJECT_0 + count while the queue holds a message (a posted one wakes it), so a caller that
// dispatches every queued message before waiting again never misses one.
// Left out: windows and window procedures (no message has a window here), sent messages, input, timers
// and paint; the wake mask only has to ask for posted messages, and MWMO_WAITALL is refused. DispatchMessageW hands the message to the process's dispatch hook, which tests set to see
// what a message loop dispatched; without a hook it does nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define WM_NULL 0x0000u
#define WM_CLOSE 0x0010u
#define WM_USER 0x0400u

#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

#define QS_POSTMESSAGE 0x0008u
#define QS_ALLINPUT 0x1CFFu
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

extern "C" {
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Only thread messages exist: `window` must be null (a window filter matches nothing).
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags);
}

namespace standin::messages {

// Receives every message DispatchMessageW is given, on the dispatching thread. Empty: none.
using DispatchHook = std::function<void(const MSG&)>;
void SetDispatchHook(DispatchHook hook);

}  // namespace standin::messages
