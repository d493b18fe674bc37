// Process ids by executable name, for callers looking for a process of the interactive user.
//
// The processes are those the identity stand-in knows (platform/win32/identity.h): simulated processes and
// the stand-in's own processes.
#pragma once

#include "platform/win32/types.h"

extern "C" {

// The ids of the running processes whose executable file name equals `name` (without regard to case), in
// ascending order. At most `capacity` ids are stored in `ids`; the result is the number of such
// processes (also when more were found than fit), or -1 for a null name, null ids with a capacity, or a
// negative capacity.
int ps_find_process(const char* name, DWORD* ids, int capacity);
}
