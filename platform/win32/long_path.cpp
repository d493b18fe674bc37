/*
 * Finds the long form of a Windows path by walking it one component at a time through the real
 * folders. Both entry points pass UTF-8 to LongForm, which lists each folder on the way, has
 * FindEntry pick the matching entry, and descends under the name found on disk. Short names are
 * not stored anywhere: ShortNameOf works them out from the folder's current names whenever a
 * component holds "~". Nothing is kept between calls, so each call reads the folders again.
 */
#include "platform/win32/long_path.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNoCase(const std::string& left, const std::string& right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) { return Upper(a) == Upper(b); });
}

bool ShortNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Splits at the first dot, so a second dot falls into the extension and is refused there: "a.b.c"
// gives the extension "b.c", whose dot is no ShortNameChar. A trailing dot ("name.") or an empty
// base (".txt") fails too.
bool IsEightDotThree(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) {
        return false;
    }
    return std::all_of(base.begin(), base.end(), ShortNameChar) && std::all_of(ext.begin(), ext.end(), ShortNameChar);
}

// The stem and extension of a generated short name, before its number.
std::pair<std::string, std::string> ShortParts(const std::string& name) {
    // Blanks and dots are dropped before the limit is counted, so "My file+1" gives "MYFILE" at a
    // limit of 6. Other characters a short name cannot hold become "_", while non-ASCII bytes pass
    // unchanged.
    const auto clean = [](const std::string& text, size_t limit) {
        std::string out;
        for (char c : text) {
            if (c == ' ' || c == '.') continue;
            out += (static_cast<unsigned char>(c) >= 0x80 || ShortNameChar(c)) ? Upper(c) : '_';
            if (out.size() == limit) break;
        }
        return out;
    };
    // The last dot starts the extension, unless it is the first character: ".profile" has no
    // extension and gives the stem "PROFIL".
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot != 0;
    return {clean(hasExt ? name.substr(0, dot) : name, 6), hasExt ? clean(name.substr(dot + 1), 3) : std::string()};
}

// A folder that cannot be opened gives an empty list, which LongForm then reports as a component
// not found.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting makes the match without case in FindEntry pick the same
    // entry each time.
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of the folder that `component` names: its long name exactly, then without case, then (for a
// component with "~") a short name.
const std::string* FindEntry(const std::vector<std::string>& entries, const std::string& component) {
    // The exact pass must come first, because a Linux folder can hold both "Data" and "data".
    for (const auto& entry : entries) {
        if (entry == component) return &entry;
    }
    for (const auto& entry : entries) {
        if (SameNoCase(entry, component)) return &entry;
    }
    // Short names come last, so a real long name containing "~" wins over a generated one. The
    // whole entry list is passed on because the number depends on the neighbours.
    if (component.find('~') != std::string::npos) {
        for (const auto& entry : entries) {
            if (SameNoCase(ShortNameOf(entry, entries), component)) return &entry;
        }
    }
    return nullptr;
}

// The long form of a Windows-form path (UTF-8); ERROR_SUCCESS or the error.
DWORD LongForm(const std::string& path, std::string& out) {
    std::string linux;
    // Only the error matters here: the mapped path is not used, since the walk below builds its
    // own folders.
    const DWORD mapped = MapWindowsPath(std::string_view(path), linux);
    if (mapped != ERROR_SUCCESS) return mapped;

    size_t at = 0;
    std::string prefix;
    if (path.size() >= 2 && path[1] == ':') {
        prefix = path.substr(0, 2);
        at = 2;
    }
    std::string folder;
    // Without a drive the walk starts at the root of C:, but the result gets no drive either.
    MapWindowsPath(std::string_view(prefix.empty() ? std::string("C:\\") : prefix + "\\"), folder);
    std::vector<std::string> parts;
    // The folders entered so far. The root at the bottom is never popped, so ".." at the root
    // stays there.
    std::vector<std::string> folders{folder};
    out = prefix;
    while (at < path.size()) {
        const size_t end = path.find_first_of("\\/", at);
        const std::string component = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? path.size() : end + 1;
        const bool last = at >= path.size();
        // The separator after the drive yields an empty component, and this branch is what turns
        // "C:" into "C:\".
        if (component.empty() || component == ".") {
            if (end != std::string::npos) out += '\\';
            continue;
        }
        if (component == "..") {
            if (folders.size() > 1) folders.pop_back();
            out += end != std::string::npos ? "..\\" : "..";
            continue;
        }
        const std::vector<std::string> entries = FolderEntries(folders.back());
        const std::string* found = FindEntry(entries, component);
        if (found == nullptr) return last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        // Only a component with "~" is replaced; others keep the caller's spelling, while the walk
        // goes on under the name on disk. With "data" inside "Program Files", "C:\progra~1\DATA"
        // gives "C:\Program Files\DATA".
        out += component.find('~') != std::string::npos ? *found : component;
        if (end != std::string::npos) out += '\\';
        folders.push_back(folders.back() + "/" + *found);
    }
    return ERROR_SUCCESS;
}

template <class Char>
DWORD CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
    // `size` includes the terminator: a text of 10 characters needs 11, and with room for 10
    // nothing is written and 11 is returned.
    if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return static_cast<DWORD>(text.size());
}

}  // namespace

std::string ShortNameOf(const std::string& name, const std::vector<std::string>& siblings) {
    if (IsEightDotThree(name)) {
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
        return upper;
    }
    const auto parts = ShortParts(name);
    std::vector<std::string> sorted = siblings;
    std::sort(sorted.begin(), sorted.end());
    unsigned number = 1;
    // Counts the names sorted before this one that share its stem and extension. "Program Data"
    // and "Program Files" both give "PROGRA", so they become "PROGRA~1" and "PROGRA~2". Names
    // already in 8.3 form take no number.
    for (const auto& sibling : sorted) {
        if (sibling == name) break;
        if (!IsEightDotThree(sibling) && ShortParts(sibling) == parts) ++number;
    }
    const std::string digits = std::to_string(number);
    // The stem gives way to the digits so that stem, "~" and number stay within eight characters:
    // number 10 leaves five letters, as in "PROGR~10".
    std::string stem = parts.first.substr(0, std::min<size_t>(parts.first.size(), 7 - digits.size()));
    return stem + "~" + digits + (parts.second.empty() ? "" : "." + parts.second);
}

}  // namespace standin

extern "C" {

DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) {
    if (shortPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string result;
    const DWORD error = standin::LongForm(shortPath, result);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return standin::CopyOut(result, longPath, size);
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
    if (shortPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string result;
    const DWORD error = standin::LongForm(standin::Utf16ToUtf8(shortPath), result);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    // Converted back before the copy, so the lengths returned count UTF-16 units, not UTF-8 bytes.
    return standin::CopyOut(standin::Utf8ToUtf16(result), longPath, size);
}

}  // extern "C"
