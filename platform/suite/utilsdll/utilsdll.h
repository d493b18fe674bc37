// The suite's utility library (utilsdll.dll), as far as the library calls it.
//
// Reproduced here so far: the process and SID helpers of the registry utilities. The processes are those
// the identity stand-in knows (platform/win32/identity.h): simulated processes and the stand-in's own
// processes. Left out: the functions that later callers bring with them.
#pragma once

#include "platform/win32/security.h"
#include "platform/win32/types.h"

extern "C" {

// The ids of the running processes whose executable file name equals `name` (without regard to case), in
// ascending order. At most `capacity` ids are stored in `ids`; the result is the number of such
// processes (also when more were found than fit), or -1 for a null name, null ids with a capacity, or a
// negative capacity.
int ps_find_process(const char* name, DWORD* ids, int capacity);

// The text form "S-1-..." of a binary SID, terminated. `size` holds the capacity of `text` in characters;
// when it is too small the result is FALSE with ERROR_INSUFFICIENT_BUFFER and `size` receives the
// characters needed (terminator included). An invalid SID gives FALSE with ERROR_INVALID_SID.
BOOL get_textual_sidW(PSID sid, LPWSTR text, LPDWORD size);
}
