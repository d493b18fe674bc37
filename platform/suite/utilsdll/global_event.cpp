/*
 * Puts a check for a null or empty name in front of the platform's event calls. The existence test
 * opens the event with SYNCHRONIZE access alone and closes the handle at once, so asking does not
 * keep the event alive.
 */
#include "platform/suite/utilsdll/global_event.h"

#include "platform/win32/events.h"

extern "C" BOOL GlobalEventExists(const WCHAR* name) {
    if (name == nullptr || name[0] == 0) return FALSE;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (event == nullptr) return FALSE;
    CloseHandle(event);
    return TRUE;
}

extern "C" HANDLE CreateGlobalEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                                    const WCHAR* name) {
    if (name == nullptr || name[0] == 0) {
        SetLastError(ERROR_INVALID_NAME);  // a global event needs its name
        return nullptr;
    }
    return CreateEventW(security, manualReset, initialState, name);
}
