// The module-file-name query: GetModuleFileNameW/A.
//
// For the null module (the host executable) it returns the Windows-form path that TESSOLINK_HOST_EXE
// names (read once), else the suite's folder "C:\Program Files\Talmora\KesvaClient\" + the real
// executable's file name.
// A test may pose as another executable with SetHostExecutablePath. Other module handles are answered by
// the module-name resolver the library loader installs (ERROR_MOD_NOT_FOUND until then).
// Reproduced: the result is at most `size` characters with its terminator; a longer path is cut to
// size - 1 characters and terminated, the result is `size` and the last error ERROR_INSUFFICIENT_BUFFER.
// The narrow form is UTF-8 (the stand-in's ANSI code page) and never cuts a character in two.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace standin {

// The Windows-form folder the suite installs its executables and DLLs in, with its trailing "\".
std::u16string SuiteFolder();

// The host executable's Windows-form path.
std::u16string HostExecutablePath();

// Test control: poses as another executable (Windows form) for the rest of the process.
void SetHostExecutablePath(std::u16string path);

// Answers GetModuleFileName for a non-null module: true and `path` set, or false for an unknown module.
using ModuleNameResolver = bool (*)(HMODULE module, std::u16string& path);
void SetModuleNameResolver(ModuleNameResolver resolver);

}  // namespace standin

extern "C" {
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
}
