/*
 * Turns an open key handle into its native registry path, split into a hive prefix and the
 * remainder, by asking ntdll's NtQueryKey. The function's address sits in one atomic pointer that
 * LookUpNativeKeyQuery fills, UseNativeKeyQuery replaces and ForgetNativeKeyQuery clears.
 * RegUtilGetNativeKeyPath returns 0 while that pointer is null, so the lookup has to come first.
 */
#include <atomic>
#include <cstring>

#include "common/tessolink/config/native_key_query.h"
#include "common/tessolink/config/reg_util.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/library_loader.h"

namespace tessolink::config {
namespace {

// Written once while the library loads, before any caller runs; read by every caller.
std::atomic<NtQueryKeyFunction> g_ntQueryKey{nullptr};

}  // namespace

// Returns true even when the export is not found; the stored null then makes each path query
// return 0. GetModuleHandleW adds no reference, so there is nothing to release.
bool LookUpNativeKeyQuery() {
    NtQueryKeyFunction found = nullptr;
    if (HMODULE ntdll = GetModuleHandleW(u"ntdll.dll")) {
        FARPROC address = GetProcAddress(ntdll, "NtQueryKey");
        found = reinterpret_cast<NtQueryKeyFunction>(address);
    }
    UseNativeKeyQuery(found);
    return true;
}

void UseNativeKeyQuery(NtQueryKeyFunction function) { g_ntQueryKey.store(function); }

void ForgetNativeKeyQuery() { g_ntQueryKey.store(nullptr); }

NtQueryKeyFunction NativeKeyQuery() { return g_ntQueryKey.load(); }

}  // namespace tessolink::config

namespace {

constexpr ULONG kNameBufferSize = 4096;
// The name follows a 4-byte length, so the longest one accepted ends within 4 + 4087 = 4091 bytes
// of the 4096.
constexpr ULONG kLongestName = 4088;  // bytes; a name this long or longer is refused
constexpr std::u16string_view kMachinePrefix = u"\\REGISTRY\\MACHINE\\";
constexpr std::u16string_view kUserPrefix = u"\\REGISTRY\\USER\\";

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && _wcsnicmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Copies `part` with its terminator when the capacity exceeds its length.
void CopyIfItFits(std::u16string_view part, WCHAR* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity <= part.size()) return;
    part.copy(buffer, part.size());
    buffer[part.size()] = u'\0';
}

}  // namespace

// Returns 1 once the path is split, even if a buffer was null or too small and so was left
// unwritten.
int RegUtilGetNativeKeyPath(HKEY key, WCHAR* prefix, DWORD prefixCapacity, WCHAR* path, DWORD pathCapacity) {
    // Loaded once, so that a ForgetNativeKeyQuery on another thread can't turn the pointer null
    // between the test and the call.
    tessolink::config::NtQueryKeyFunction query = tessolink::config::NativeKeyQuery();
    if (query == nullptr) return 0;
    alignas(KEY_NAME_INFORMATION) BYTE buffer[kNameBufferSize] = {};
    ULONG resultLength = 0;
    if (query(key, KeyNameInformation, buffer, kNameBufferSize, &resultLength) != STATUS_SUCCESS) return 0;
    ULONG nameLength = 0;
    std::memcpy(&nameLength, buffer, sizeof nameLength);
    if (nameLength >= kLongestName) return 0;
    std::u16string name(nameLength / 2, u'\0');
    std::memcpy(name.data(), buffer + offsetof(KEY_NAME_INFORMATION, Name), name.size() * sizeof(WCHAR));
    std::u16string_view view(name.c_str());  // the name ends at its first NUL, as a C text would
    size_t prefixLength = 0;
    if (StartsWithNoCase(view, kMachinePrefix)) {
        prefixLength = kMachinePrefix.size();
    } else if (StartsWithNoCase(view, kUserPrefix)) {
        // The prefix takes in the user's own key: in "\REGISTRY\USER\S-1-5-18\Software" the search
        // starts at 15, finds the backslash at 23 and leaves "Software" as the path. Without that
        // backslash there is nothing to split.
        size_t slash = view.find(u'\\', kUserPrefix.size());
        if (slash == std::u16string_view::npos) return 0;
        prefixLength = slash + 1;
    } else {
        return 0;
    }
    CopyIfItFits(view.substr(0, prefixLength), prefix, prefixCapacity);
    CopyIfItFits(view.substr(prefixLength), path, pathCapacity);
    return 1;
}
