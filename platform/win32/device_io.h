// DeviceIoControl as on a machine without the drivers the library asks: no device of this stand-in takes
// control codes, so every call fails with ERROR_INVALID_FUNCTION (ERROR_INVALID_HANDLE for a handle that
// names nothing). Device paths themselves are opened by the file stand-in, which fails those nobody
// serves with ERROR_FILE_NOT_FOUND.
#pragma once

#include "platform/win32/types.h"

extern "C" {
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
                     LPDWORD bytesReturned, LPOVERLAPPED overlapped);
}
