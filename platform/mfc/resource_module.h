// The class library's resource module: the module whose string table CString::LoadString(id) reads
// first. A library that serves several hosts makes itself the resource module while it loads its texts
// and gives the host's module back afterwards.
//
// Reproduced: one resource module per process, null until set (then only the chain of registered
// tables is searched, as an executable without resources would be); a text the resource module does
// not hold is looked for in the other registered tables. Left out: the per-module state of a real class
// library (every module of the process shares this one setting).
#pragma once

#include "platform/win32/types.h"

HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
