// Run-time loading: LoadLibraryA/W, GetModuleHandleA/W, GetModuleHandleExW, GetProcAddress and FreeLibrary.
//
// Reproduced: "ntdll.dll" and "kernel32.dll" (also named without ".dll", in any case, with any folder)
// are always loaded and export tables of the stand-in's own functions (library_loader_tables.cpp);
// "wininet.dll" is always loaded too, for its message table (format_message.h), and exports nothing; a
// missing export gives null with ERROR_PROC_NOT_FOUND, which callers that look an entry point up must
// expect. Any other name is a suite DLL: "Name.dll" is the shared library "libName.so" (name compared
// without case) in the folder of the stand-in libraries, loaded by its absolute path; a name that is not
// there gives ERROR_MOD_NOT_FOUND. Those libraries stand for the DLLs the suite installs side by side in
// its folder (SuiteFolder(), module_name.h): a name with a folder loads only when that folder is the
// suite's (compared without case), as a full path on Windows loads that file or nothing. LoadLibrary
// counts references and FreeLibrary releases them; GetModuleHandle neither loads nor counts.
// GetModuleHandle(null) is the main program. GetModuleHandleExW finds the module holding an address
// (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) or a module by name, and takes a reference unless
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT is given. GetModuleFileName (module_name.h) answers for
// every module handle these calls give: the main program is the host executable, a built-in module is in
// "C:\Windows\System32\", and a suite library is "Name.dll" in the suite's folder; any other shared
// library of the process has no Windows name (ERROR_MOD_NOT_FOUND). GetModuleHandle also finds the
// modules that the machine facts list as loaded ("modules", machine_facts.h): they export nothing and
// have no file name here. "wscapi.dll" loads only on a machine whose facts give it Security Center
// (wscapi.h).
// Left out: ordinals, LoadLibraryEx and its flags, GET_MODULE_HANDLE_EX_FLAG_PIN (ERROR_INVALID_PARAMETER),
// DllMain calls (a suite library's constructors run instead), and the search path.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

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
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, `moduleName` is an address inside the module wanted.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
}
