// The WOW64 and native-system-information entry points, looked up once when the library is loaded (null
// where the system lacks them), and the tests built on them.
#pragma once

#include "platform/win32/system_info.h"
#include "platform/win32/types.h"

using IsWow64ProcessFn = BOOL (*)(HANDLE process, BOOL* wow64);
using GetNativeSystemInfoFn = void (*)(LPSYSTEM_INFO info);
using Wow64DisableWow64FsRedirectionFn = BOOL (*)(PVOID* oldValue);
using Wow64RevertWow64FsRedirectionFn = BOOL (*)(PVOID oldValue);

extern IsWow64ProcessFn g_pfnIsWow64Process;
extern GetNativeSystemInfoFn g_pfnGetNativeSystemInfo;
extern Wow64DisableWow64FsRedirectionFn g_pfnWow64DisableWow64FsRedirection;
extern Wow64RevertWow64FsRedirectionFn g_pfnWow64RevertWow64FsRedirection;

// 1 when this is a 32-bit process on 64-bit Windows.
int IsWow64();
// 1 when the machine's own architecture is x64.
int IsNativeAmd64();

namespace tessolink::hostcheck {

// The start-up step that resolves the four entry points; always succeeds (a missing one stays null).
bool ResolveWow64EntryPoints();

// File-system redirection switched off on this thread for a scope (only under WOW64) and back on at its
// end, before the caller goes on.
class FsRedirectionOff {
public:
    FsRedirectionOff();
    ~FsRedirectionOff();
    FsRedirectionOff(const FsRedirectionOff&) = delete;
    FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;
    // True when redirection was switched off here (never outside WOW64).
    bool IsOff() const { return off_; }

private:
    PVOID old_ = nullptr;
    bool off_ = false;
};

}  // namespace tessolink::hostcheck
