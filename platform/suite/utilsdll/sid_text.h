// The text form of a binary SID.
#pragma once

#include "platform/win32/security.h"
#include "platform/win32/types.h"

extern "C" {

// The text form "S-1-..." of a binary SID, terminated. `size` holds the capacity of `text` in characters;
// when it is too small the result is FALSE with ERROR_INSUFFICIENT_BUFFER and `size` receives the
// characters needed (terminator included); on success it receives the length. An invalid SID gives FALSE
// with ERROR_INVALID_SID.
BOOL get_textual_sidW(PSID sid, LPWSTR text, LPDWORD size);
}
