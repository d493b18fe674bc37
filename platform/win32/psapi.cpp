/*
 * Lists processes and names their executables from the list MachineProcesses returns. The module
 * calls first pass through OpenedForModules, which turns the handle into an id and sets the last
 * error itself, then look up the image path, where an empty result counts as a process that is
 * gone. The wide file name call is built on the narrow one.
 */
#include "platform/win32/psapi.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/process.h"
#include "platform/win32/toolhelp.h"
#include "platform/win32/unicode.h"

namespace {

constexpr DWORD kModuleRights = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// The executable's module handle: the same recognisable value in every process, as image bases are.
HMODULE MainModule() {
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x140000000ull));
}

bool OpenedForModules(HANDLE process, DWORD& pid) {
    ACCESS_MASK access = 0;
    if (!standin::ResolveProcessHandle(process, pid, access)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Both rights are required, so the masked value is compared with the whole mask: a handle with
    // PROCESS_VM_READ alone gives 0x0010 against 0x0410 and is refused.
    if ((access & kModuleRights) != kModuleRights) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// The image path of a process, "" when it is gone.
std::string ImagePathOf(DWORD pid) {
    for (const auto& process : standin::MachineProcesses()) {
        if (process.pid == pid) {
            // The name stands in for an unrecorded path, so that a listed process is not taken for
            // one that is gone.
            return process.imagePath.empty() ? process.name : process.imagePath;
        }
    }
    return {};
}

// `size` counts characters, terminator included. Text that is too long is cut without an error:
// "abcdef" with a size of 4 stores "abc" and returns 3.
template <class Char>
DWORD CopyTruncated(const std::basic_string<Char>& text, Char* out, DWORD size) {
    // A size of 0 has to be refused before `size - 1`, which would wrap round to the largest
    // DWORD.
    if (out == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), length * sizeof(Char));
    out[length] = 0;
    return static_cast<DWORD>(length);
}

}  // namespace

extern "C" {

BOOL EnumProcesses(DWORD* ids, DWORD bytes, DWORD* bytesReturned) {
    if (ids == nullptr || bytesReturned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto processes = standin::MachineProcesses();
    // The division drops a partial slot: 10 bytes hold 2 ids, and 8 bytes are reported.
    const size_t room = bytes / sizeof(DWORD);
    const size_t count = std::min(room, processes.size());
    for (size_t i = 0; i < count; ++i) {
        ids[i] = processes[i].pid;
    }
    *bytesReturned = static_cast<DWORD>(count * sizeof(DWORD));
    return TRUE;
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded) {
    DWORD pid = 0;
    if (!OpenedForModules(process, pid)) {
        return FALSE;
    }
    if (bytesNeeded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (ImagePathOf(pid).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *bytesNeeded = sizeof(HMODULE);
    // A missing or short buffer still succeeds; the caller learns the size from `bytesNeeded`,
    // which is set before this.
    if (modules != nullptr && bytes >= sizeof(HMODULE)) {
        modules[0] = MainModule();
    }
    return TRUE;
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size) {
    DWORD pid = 0;
    if (!OpenedForModules(process, pid)) {
        return 0;
    }
    // A null module means the executable, the same as its own handle.
    if (module != nullptr && module != MainModule()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string path = ImagePathOf(pid);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyTruncated(path, fileName, size);
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) {
    char narrow[1024];
    const DWORD length = GetModuleFileNameExA(process, module, narrow, sizeof narrow);
    // The narrow call has already set the last error, so it is left as it is.
    if (length == 0) {
        return 0;
    }
    return CopyTruncated(standin::Utf8ToUtf16(std::string(narrow, length)), fileName, size);
}

}  // extern "C"
