/*
 * Answers Remote Access queries with fixed results and keeps no state. Error codes are the return
 * values themselves; the last error is not touched.
 */
#include "platform/win32/ras.h"

#include "platform/win32/errors.h"

extern "C" {

DWORD RasGetEntryPropertiesW(LPCWSTR, LPCWSTR entry, LPVOID, LPDWORD, LPBYTE, LPDWORD) {
    return entry == nullptr ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}

DWORD RasEnumConnectionsW(RASCONNW* connections, LPDWORD size, LPDWORD count) {
    if (size == nullptr || count == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // The record size is checked only when a buffer is given, so a null one can still ask for the
    // count.
    if (connections != nullptr && connections->dwSize != sizeof(RASCONNW)) {
        return ERROR_INVALID_SIZE;
    }
    *count = 0;
    *size = 0;
    return ERROR_SUCCESS;
}

DWORD RasGetProjectionInfoW(HRASCONN, RASPROJECTION, LPVOID, LPDWORD) {
    return ERROR_INVALID_HANDLE;
}

}  // extern "C"
