// The suite's global events: whether one exists, and creating or opening one. Both go through the named
// events of the platform (platform/win32/named_objects.h), so they are seen by every process of the root.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// Nonzero when an event of that name exists (some live process holds a handle to it).
BOOL GlobalEventExists(const WCHAR* name);
// Creates the named event, or opens the existing one (the last error then says ERROR_ALREADY_EXISTS);
// null with the last error on failure. The security attributes are accepted and not modelled.
HANDLE CreateGlobalEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, const WCHAR* name);
}
