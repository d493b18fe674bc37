// The exports of the built-in modules. A stand-in whose function a caller looks up at run time adds a line
// here; a name that is absent is reported missing, as on a Windows that lacks it.
#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/security.h"
#include "platform/win32/system_info.h"
#include "platform/win32/toolhelp.h"

namespace standin::loader {

namespace {

template <class Function>
FARPROC Entry(Function* function) {
    return reinterpret_cast<FARPROC>(function);
}

}  // namespace

extern const Export kNtdllExports[] = {
    {"NtQueryKey", Entry(&NtQueryKey)},
    {nullptr, nullptr},
};

extern const Export kKernel32Exports[] = {
    {"CreateToolhelp32Snapshot", Entry(&CreateToolhelp32Snapshot)},
    {"FreeLibrary", Entry(&FreeLibrary)},
    {"GetLastError", Entry(&GetLastError)},
    {"GetModuleHandleA", Entry(&GetModuleHandleA)},
    {"GetModuleHandleW", Entry(&GetModuleHandleW)},
    {"GetNativeSystemInfo", Entry(&GetNativeSystemInfo)},
    {"GetProcAddress", Entry(&GetProcAddress)},
    {"IsWow64Process", Entry(&IsWow64Process)},
    {"LoadLibraryA", Entry(&LoadLibraryA)},
    {"LoadLibraryW", Entry(&LoadLibraryW)},
    {"LocalAlloc", Entry(&LocalAlloc)},
    {"LocalFree", Entry(&LocalFree)},
    {"Module32First", Entry(&Module32First)},
    {"Module32FirstW", Entry(&Module32FirstW)},
    {"Module32Next", Entry(&Module32Next)},
    {"Module32NextW", Entry(&Module32NextW)},
    {"OpenProcess", Entry(&OpenProcess)},
    {"Process32First", Entry(&Process32First)},
    {"Process32FirstW", Entry(&Process32FirstW)},
    {"Process32Next", Entry(&Process32Next)},
    {"Process32NextW", Entry(&Process32NextW)},
    {"ProcessIdToSessionId", Entry(&ProcessIdToSessionId)},
    {"SetLastError", Entry(&SetLastError)},
    {"WTSGetActiveConsoleSessionId", Entry(&WTSGetActiveConsoleSessionId)},
    {"Wow64DisableWow64FsRedirection", Entry(&Wow64DisableWow64FsRedirection)},
    {"Wow64RevertWow64FsRedirection", Entry(&Wow64RevertWow64FsRedirection)},
    {nullptr, nullptr},
};

}  // namespace standin::loader
