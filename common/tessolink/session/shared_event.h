// Named events that other processes of the machine use too: made with a security descriptor of their own.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::session {

// An unsignalled named event (or the existing one of that name) with the security descriptor of `sddl`;
// null on failure, with the error kept for GetLastError.
HANDLE CreateSharedEvent(const WCHAR* name, const char16_t* sddl, BOOL manualReset, BOOL inheritable);

}  // namespace tessolink::session
