/*
 * Zeroes the byte count, then fails; the handle is compared with null and INVALID_HANDLE_VALUE
 * only, so a closed handle still gets ERROR_INVALID_FUNCTION.
 */
#include "platform/win32/device_io.h"

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"

extern "C" BOOL DeviceIoControl(HANDLE device, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD bytesReturned, LPOVERLAPPED) {
    if (bytesReturned != nullptr) {
        *bytesReturned = 0;
    }
    if (device == nullptr || device == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}
