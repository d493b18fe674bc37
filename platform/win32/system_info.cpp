/*
 * Describes the processor and memory layout from the machine facts and sysconf, and gives fixed
 * answers to the WOW64 questions. Both system-info calls share one routine, so they cannot
 * disagree.
 */
#include "platform/win32/system_info.h"

#include <unistd.h>

#include <cstring>

#include "platform/com/machine_facts.h"
#include "platform/win32/errors.h"
#include "platform/win32/process.h"

extern "C" {

void GetNativeSystemInfo(LPSYSTEM_INFO info) {
    if (info == nullptr) return;
    // Fields not assigned below, such as the processor level, read as zero because of this.
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = static_cast<WORD>(standin::facts::OsVersion().architecture);
    const long page = ::sysconf(_SC_PAGESIZE);
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, hence the fallbacks here and for the processor count.
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096u;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFFull));
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1u;
    // The mask has 64 bits, so it stops there while the count may go higher. Shifting by 64 is
    // undefined, hence the separate case; 4 processors give 0xF.
    const unsigned shown = info->dwNumberOfProcessors < 64 ? info->dwNumberOfProcessors : 64;
    info->dwActiveProcessorMask = shown == 64 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << shown) - 1);
    info->dwAllocationGranularity = 65536;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
    GetNativeSystemInfo(info);
}

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    DWORD pid = 0;
    ACCESS_MASK access = 0;
    if (wow64 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The handle must resolve even though the answer does not depend on the process; on failure
    // the caller's flag is left untouched.
    if (!standin::ResolveProcessHandle(process, pid, access)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *wow64 = FALSE;
    return TRUE;
}

BOOL Wow64DisableWow64FsRedirection(PVOID* oldValue) {
    if (oldValue != nullptr) *oldValue = nullptr;
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL Wow64RevertWow64FsRedirection(PVOID) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

}  // extern "C"
