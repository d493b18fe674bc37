// GetComputerNameW: the machine's NetBIOS name, at most 15 characters.
//
// Windows keeps the name in HKLM "SYSTEM\CurrentControlSet\Control\ComputerName\ActiveComputerName",
// value "ComputerName"; where the stand-in's registry holds that value, it is the name. Otherwise the
// name is made from the Linux host name the way a NetBIOS name is: the part before the first '.', in
// upper case, cut to 15 characters, so that a long host name still gives a name.
// Reproduced: `*size` is the buffer's capacity in characters; on success the characters written without
// the terminator; a buffer too small fails with ERROR_BUFFER_OVERFLOW and `*size` the capacity needed,
// terminator included. Left out: the DNS forms of GetComputerNameExW, setting the name.
#pragma once

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#define MAX_COMPUTERNAME_LENGTH 15

extern "C" BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

namespace standin {

inline constexpr const char16_t* kComputerNameKey =
    u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";
inline constexpr const char16_t* kComputerNameValue = u"ComputerName";

}  // namespace standin
