// The exports of the built-in modules. A stand-in whose function a caller looks up at run time adds a line
// here; a name that is absent is reported missing, as on a Windows that lacks it.
#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/security.h"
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
    {"GetProcAddress", Entry(&GetProcAddress)},
    {"LoadLibraryA", Entry(&LoadLibraryA)},
    {"LoadLibraryW", Entry(&LoadLibraryW)},
    {"LocalAlloc", Entry(&LocalAlloc)},
    {"LocalFree", Entry(&LocalFree)},
    {"OpenProcess", Entry(&OpenProcess)},
    {"Process32First", Entry(&Process32First)},
    {"Process32FirstW", Entry(&Process32FirstW)},
    {"Process32Next", Entry(&Process32Next)},
    {"Process32NextW", Entry(&Process32NextW)},
    {"ProcessIdToSessionId", Entry(&ProcessIdToSessionId)},
    {"SetLastError", Entry(&SetLastError)},
    {"WTSGetActiveConsoleSessionId", Entry(&WTSGetActiveConsoleSessionId)},
    {nullptr, nullptr},
};

}  // namespace standin::loader
