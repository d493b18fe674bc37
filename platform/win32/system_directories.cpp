/*
 * Answers folder queries through one copy routine, so the exported functions differ only in the
 * text and character width they pass.
 */
#include "platform/win32/system_directories.h"

#include <cstring>
#include <string>

#include "platform/win32/identity.h"
#include "platform/win32/unicode.h"

namespace {

// Sizes count characters, not bytes. For a 19-character path, size 19 returns 20 and copies
// nothing; size 20 copies it with the terminator and returns 19.
template <class Char>
UINT CopyOut(const std::basic_string<Char>& text, Char* buffer, UINT size) {
    if (buffer == nullptr || text.size() + 1 > size) {
        return static_cast<UINT>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return static_cast<UINT>(text.size());
}

std::string SystemFolder() {
    return standin::identity::SystemRoot() + "\\System32";
}

}  // namespace

extern "C" {

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return CopyOut(standin::Utf8ToUtf16(SystemFolder()), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    return CopyOut(SystemFolder(), buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    return CopyOut(standin::identity::SystemRoot(), buffer, size);
}

}  // extern "C"
