#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/waits.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"

// The debug switch: some process holds the named mutex open.
int IsCryptdDebugMode() {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\KC_{69E71BAB-CAD1-4CE5-BCD1-BD24CBC58FD7}");
    if (mutex == nullptr) return 0;
    CloseHandle(mutex);
    return 1;
}
