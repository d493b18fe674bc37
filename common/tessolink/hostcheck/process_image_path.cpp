/*
 * Finds the image file of a process by taking a snapshot of its modules and reading the first one,
 * which is the program itself. ImagePath does the work for both character widths, with Text
 * supplying what differs. The path found is rewritten to its Win32 form and then has short names
 * expanded, so that it can be compared as text, as IsExplorerProcess does. The tool-help functions
 * are looked up at run time, and a missing one counts as not found.
 */
#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/scoped_system.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/environment.h"
#include "platform/win32/errors.h"
#include "platform/win32/long_path.h"
#include "platform/win32/toolhelp.h"
#include "platform/win32/waits.h"

namespace {

using tessolink::hostcheck::DebugPrivilegeScope;
using tessolink::hostcheck::kPathBytes;
using tessolink::hostcheck::LoadedLibrary;
using tessolink::hostcheck::OwnedHandle;

// A process that is still starting has no module list yet: Windows says it is short of memory.
constexpr DWORD kRetryDelayMs = 200;
// The longest SystemRoot value put in place of "\SystemRoot\".
constexpr DWORD kSystemRootChars = 63;

// Carries the names, literals and calls that differ between char and WCHAR, so the templates below
// are written once.
template <class Char>
struct Text;
template <>
struct Text<char> {
    using Entry = MODULEENTRY32;
    static constexpr const char* kFirst = "Module32First";
    static constexpr const char* kNative = "\\??\\";
    static constexpr const char* kSystemRoot = "\\SystemRoot\\";
    static size_t Length(const char* text) { return std::strlen(text); }
    static bool StartsNoCase(const char* text, const char* prefix) {
        return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
    }
    static DWORD SystemRoot(char* out, DWORD size) { return GetEnvironmentVariableA("SystemRoot", out, size); }
    static int Expand(char* path) { return ExpandShortPathA(path); }
};
template <>
struct Text<WCHAR> {
    using Entry = MODULEENTRY32W;
    static constexpr const char* kFirst = "Module32FirstW";
    static constexpr const WCHAR* kNative = u"\\??\\";
    static constexpr const WCHAR* kSystemRoot = u"\\SystemRoot\\";
    static size_t Length(const WCHAR* text) { return wcslen(text); }
    static bool StartsNoCase(const WCHAR* text, const WCHAR* prefix) { return _wcsnicmp(text, prefix, wcslen(prefix)) == 0; }
    static DWORD SystemRoot(WCHAR* out, DWORD size) { return GetEnvironmentVariableW(u"SystemRoot", out, size); }
    static int Expand(WCHAR* path) { return ExpandShortPathW(path); }
};

// Copies at most `room - 1` units of `text` into `out` after `used` units, NUL-terminated.
template <class Char>
size_t Append(Char* out, size_t used, const Char* text, size_t length, size_t room) {
    // used must be below room, or the unsigned subtraction wraps. With room 260, used 10 and
    // length 300, 249 units are copied and the NUL lands at index 259.
    const size_t take = used + length < room ? length : room - 1 - used;
    std::memcpy(out + used, text, take * sizeof(Char));
    out[used + take] = 0;
    return used + take;
}

// The Win32 form of a module path: "\??\C:\x" is "C:\x"; "\SystemRoot\x" lies in the Windows folder.
template <class Char>
void RewriteNativePath(const Char* path, Char* out) {
    using T = Text<Char>;
    out[0] = 0;
    // The length test keeps memcmp from reading past the end of a path shorter than the four-unit
    // prefix.
    if (T::Length(path) >= 4 && std::memcmp(path, T::kNative, 4 * sizeof(Char)) == 0) {
        Append(out, 0, path + 4, T::Length(path + 4), kPathBytes);
        return;
    }
    if (path[0] == Char('\\') && T::StartsNoCase(path, T::kSystemRoot)) {
        Char root[kSystemRootChars + 1] = {};
        const DWORD length = T::SystemRoot(root, kSystemRootChars + 1);
        // A value too long for root makes the call return the size needed, which is above 63; the
        // prefix is then dropped and only the rest is kept.
        const size_t used = length <= kSystemRootChars ? Append(out, 0, root, length, kPathBytes) : 0;
        // With SystemRoot as "C:\Windows", "\SystemRoot\System32\a.exe" becomes "C:\Windows" plus
        // "\System32\a.exe".
        const Char* rest = path + T::Length(T::kSystemRoot) - 1;  // keeps the "\" after the name
        Append(out, used, rest, T::Length(rest), kPathBytes);
        return;
    }
    Append(out, 0, path, T::Length(path), kPathBytes);
}

template <class Char>
int ImagePath(DWORD pid, Char* out) {
    using T = Text<Char>;
    using Entry = typename T::Entry;
    // Tool help takes process id 0 to mean the calling process, so without this test the caller's
    // own path would come back.
    if (pid == 0) return 0;
    const LoadedLibrary library("kernel32.dll");
    const auto snapshotOf = library.Find<decltype(CreateToolhelp32Snapshot)>("CreateToolhelp32Snapshot");
    const auto first = library.Find<BOOL(HANDLE, Entry*)>(T::kFirst);
    if (snapshotOf == nullptr || first == nullptr || out == nullptr) return 0;
    int found = 0;
    {
        const DebugPrivilegeScope privilege;
        HANDLE snapshot = snapshotOf(TH32CS_SNAPMODULE, pid);
        if (snapshot == INVALID_HANDLE_VALUE && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
            Sleep(kRetryDelayMs);
            snapshot = snapshotOf(TH32CS_SNAPMODULE, pid);
        }
        const OwnedHandle owned(snapshot);
        Entry entry{};
        entry.dwSize = sizeof entry;
        if (owned.Valid() && first(owned.Get(), &entry)) {
            RewriteNativePath(entry.szExePath, out);
            found = 1;
        }
    }
    // Runs after a failed lookup too, so out must hold a terminated text on entry, such as a
    // zero-filled buffer.
    T::Expand(out);
    return found;
}

template <class Char>
int ExpandShort(Char* path, DWORD (*longForm)(const Char*, Char*, DWORD)) {
    if (path == nullptr) return 0;
    bool shortName = false;
    for (const Char* c = path; *c != 0; ++c) shortName = shortName || *c == Char('~');
    // A path without "~" has no generated short name in it, so it is left alone and the file
    // system is not asked.
    if (!shortName) return 1;
    Char buffer[kPathBytes] = {};
    const DWORD length = longForm(path, buffer, kPathBytes);
    // 0 means failure, such as a file that does not exist, and a value above the room is the size
    // needed; in both cases path stays as it was.
    if (length < 1 || length > kPathBytes) return 0;
    Append(path, 0, buffer, length < kPathBytes ? length : kPathBytes - 1, kPathBytes);
    return 1;
}

}  // namespace

int GetProcessImagePath(DWORD pid, char out[260]) { return ImagePath(pid, out); }
int GetProcessImagePathW(DWORD pid, WCHAR out[260]) { return ImagePath(pid, out); }

int ExpandShortPathA(char path[260]) { return ExpandShort<char>(path, &GetLongPathNameA); }
int ExpandShortPathW(WCHAR path[260]) { return ExpandShort<WCHAR>(path, &GetLongPathNameW); }

int IsExplorerProcess(DWORD pid) {
    constexpr DWORD kSystemProcess = 8;  // the system's own process on old Windows
    if (pid == 0 || pid == kSystemProcess) return 0;
    WCHAR image[kPathBytes] = {};
    if (!GetProcessImagePathW(pid, image)) return 0;
    WCHAR explorer[kPathBytes] = {};
    const DWORD length = ExpandEnvironmentStringsW(u"%SystemRoot%\\explorer.exe", explorer, kPathBytes);
    // The whole path is compared, so an explorer.exe in another folder gives 0.
    return length >= 1 && length <= kPathBytes && _wcsicmp(image, explorer) == 0 ? 1 : 0;
}
