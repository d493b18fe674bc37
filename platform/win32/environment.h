// The process environment as Windows programs see it: GetEnvironmentVariableA/W,
// SetEnvironmentVariableA/W and ExpandEnvironmentStringsA/W.
//
// The variables are the Linux process environment, read once at first use, with the names Windows always
// defines added where the environment lacks them, taken from the stand-ins that own those facts:
// "SystemRoot" and "windir" (the identity stand-in's Windows folder), "LOCALAPPDATA" (the known folder of
// the process's user), "ProgramFiles" and "SystemDrive" ("C:"). Names are compared without regard to
// ASCII case. SetEnvironmentVariable changes this process's table only, not the Linux environment.
// Reproduced: the result lengths of both calls (length without the NUL when it fits, else the room needed
// with it, and the buffer untouched), ERROR_ENVVAR_NOT_FOUND; "%NAME%" of an undefined name, and a lone
// "%", are kept as they are.
// Left out: per-drive current folders ("=C:"), environment blocks (GetEnvironmentStrings).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

#ifndef ERROR_ENVVAR_NOT_FOUND
#define ERROR_ENVVAR_NOT_FOUND 203L
#endif

namespace standin::environment {

// The value of a variable, or nothing when it is not defined.
std::optional<std::u16string> Lookup(std::u16string_view name);

// The text with every "%NAME%" of a defined name replaced by its value.
std::u16string Expand(std::u16string_view text);

}  // namespace standin::environment

extern "C" {
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
}
