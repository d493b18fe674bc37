// The run-time library's shared-mode stream opens: _wfsopen and _fsopen, on Windows-form paths.
//
// Reproduced: the fopen modes ("r", "w", "a", with "+", "b", "t"), and the sharing flags: _SH_DENYNO,
// _SH_DENYRD, _SH_DENYWR (others may read but not write while the stream is open), _SH_DENYRW. Sharing is
// kept with the same advisory locks as CreateFile's share modes (files.h), taken without blocking: a
// refused share means the stream cannot be opened (null, errno EACCES, last error
// ERROR_SHARING_VIOLATION). The locks go with the stream's descriptor, so fclose releases them.
// Left out: text-mode CR LF translation ("t" is binary here, so callers write their CR LF themselves),
// "c"/"n" commit flags, "ccs=" encodings (refused with EINVAL).
#pragma once

#include <cstdio>

#include "platform/win32/types.h"

#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

extern "C" {
FILE* _wfsopen(const WCHAR* fileName, const WCHAR* mode, int shareFlag);
FILE* _fsopen(const char* fileName, const char* mode, int shareFlag);
}
