// Run-time loading: LoadLibraryA/W, GetModuleHandleA/W, GetProcAddress and FreeLibrary.
//
// Reproduced: "ntdll.dll" and "kernel32.dll" (also named without ".dll", in any case) are always loaded
// and export tables of the stand-in's own functions (library_loader_tables.cpp); a missing export gives
// null with ERROR_PROC_NOT_FOUND, which callers that look an entry point up must expect. Any other name is
// a suite DLL: "Name.dll" is the shared library "libName.so" (name compared without case) in the folder of
// the stand-in libraries, loaded by its absolute path; a name that is not there gives ERROR_MOD_NOT_FOUND.
// A path in the name is ignored, as every suite DLL sits beside the library. LoadLibrary counts
// references and FreeLibrary releases them; GetModuleHandle neither loads nor counts. GetModuleHandle(null)
// is the main program.
// Left out: ordinals, LoadLibraryEx and its flags, DllMain calls (a suite library's constructors run
// instead), and the search path.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace standin::loader {

// An export of a built-in module.
struct Export {
    const char* name;
    FARPROC address;
};

// The built-in modules' tables, in library_loader_tables.cpp; each ends with a null name.
extern const Export kNtdllExports[];
extern const Export kKernel32Exports[];

// Test control: make LoadLibrary and GetModuleHandle fail for a module name (compared without case, with
// or without ".dll"), as if the module were absent; or stop doing so.
void FailLoadOf(std::string_view moduleName);
void ClearLoadFailures();

// The folder the suite's shared libraries are loaded from (the folder of the stand-in library).
std::string LibraryFolder();

}  // namespace standin::loader

extern "C" {
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryA(LPCSTR fileName);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
HMODULE GetModuleHandleA(LPCSTR moduleName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
}
