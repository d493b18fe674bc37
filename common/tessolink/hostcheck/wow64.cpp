/*
 * Holds four kernel32 entry points in globals and builds the WOW64 tests and the redirection scope
 * on them. Until ResolveWow64EntryPoints has run, the pointers are null: both tests answer 0 and
 * FsRedirectionOff does nothing.
 */
#include "common/tessolink/hostcheck/wow64.h"

#include "platform/win32/handles.h"
#include "platform/win32/library_loader.h"

IsWow64ProcessFn g_pfnIsWow64Process = nullptr;
GetNativeSystemInfoFn g_pfnGetNativeSystemInfo = nullptr;
Wow64DisableWow64FsRedirectionFn g_pfnWow64DisableWow64FsRedirection = nullptr;
Wow64RevertWow64FsRedirectionFn g_pfnWow64RevertWow64FsRedirection = nullptr;

namespace {

template <class Function>
Function Lookup(const char* module, const char* name) {
    // GetModuleHandleA adds no reference to the module, so there is nothing to free here.
    const HMODULE handle = GetModuleHandleA(module);
    return handle == nullptr ? nullptr : reinterpret_cast<Function>(GetProcAddress(handle, name));
}

}  // namespace

int IsWow64() {
    BOOL wow64 = FALSE;
    return g_pfnIsWow64Process != nullptr && g_pfnIsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? 1 : 0;
}

int IsNativeAmd64() {
    if (g_pfnGetNativeSystemInfo == nullptr) return 0;
    SYSTEM_INFO info{};
    g_pfnGetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 1 : 0;
}

namespace tessolink::hostcheck {

bool ResolveWow64EntryPoints() {
    g_pfnIsWow64Process = Lookup<IsWow64ProcessFn>("kernel32", "IsWow64Process");
    g_pfnGetNativeSystemInfo = Lookup<GetNativeSystemInfoFn>("kernel32", "GetNativeSystemInfo");
    g_pfnWow64DisableWow64FsRedirection =
        Lookup<Wow64DisableWow64FsRedirectionFn>("kernel32.dll", "Wow64DisableWow64FsRedirection");
    g_pfnWow64RevertWow64FsRedirection =
        Lookup<Wow64RevertWow64FsRedirectionFn>("kernel32.dll", "Wow64RevertWow64FsRedirection");
    return true;
}

FsRedirectionOff::FsRedirectionOff() {
    // Both pointers are required, so redirection is never switched off without the means to
    // restore it.
    if (IsWow64() && g_pfnWow64DisableWow64FsRedirection != nullptr && g_pfnWow64RevertWow64FsRedirection != nullptr) {
        off_ = g_pfnWow64DisableWow64FsRedirection(&old_) != FALSE;
    }
}

FsRedirectionOff::~FsRedirectionOff() {
    // Redirection is a setting of the thread, so the object must be destroyed on the thread that
    // created it. After a failed disable, off_ is false and old_ is not handed back.
    if (off_) g_pfnWow64RevertWow64FsRedirection(old_);
}

}  // namespace tessolink::hostcheck
