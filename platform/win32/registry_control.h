// The test-control interface of the registry stand-in.
#pragma once

#include "platform/win32/types.h"

namespace standin::registry::control {

// The stand-in's "reboot": every volatile key of every hive under the root is dropped (keys that other
// processes created included). Returns ERROR_SUCCESS or the first failure.
DWORD DropVolatileKeys();

}  // namespace standin::registry::control
