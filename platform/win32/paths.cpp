/*
 * Translates paths between the Windows form and the folders below Root()/drives. MapWindowsPath
 * settles the prefix and drive, resolves the components on a stack of names, and joins them only
 * once each has passed, so linuxPath is written on success alone. The UTF-8 overloads convert and
 * take the same route. WindowsPathOf goes back by text only; neither direction checks that the
 * target exists.
 */
#include "platform/win32/paths.h"

#include <atomic>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

constexpr size_t kLongestPath = 32767;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The control range includes NUL, which would otherwise cut the path short in a Linux call taking
// a C string.
bool IsForbidden(char16_t c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' || c == u':';
}

// Root() is read once, at the first use; a later change of root is not seen. The string is never
// freed, so it stays valid during process shutdown.
const std::string& DrivesFolder() {
    static const std::string* folder = new std::string(Root() + "/drives/");
    return *folder;
}

// A drive's root always exists on Windows; its folder is made the first time the drive is named.
void EnsureDriveFolder(char drive, const std::string& folder) {
    // One bit per drive letter, 'a' being bit 0. It is set only after success, so a failed
    // creation is tried again at the next mapping.
    static std::atomic<uint32_t> made{0};
    uint32_t bit = 1u << (drive - 'a');
    if ((made.load(std::memory_order_acquire) & bit) != 0) return;
    if (MakeDirectories(folder)) made.fetch_or(bit, std::memory_order_acq_rel);
}

// Windows drops trailing blanks and dots of a name ("name. " is "name"); "." and ".." stay.
std::u16string_view TrimName(std::u16string_view name) {
    // Without this test the trimming below would reduce both to nothing, and ".." would no longer
    // climb.
    if (name == u"." || name == u"..") return name;
    while (!name.empty() && (name.back() == u' ' || name.back() == u'.')) name.remove_suffix(1);
    return name;
}

}  // namespace

bool IsDevicePath(std::u16string_view path) {
    return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == u'.' && IsSeparator(path[3]);
}

DWORD MapWindowsPath(std::u16string_view path, std::string& linuxPath) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (path.size() > kLongestPath) return ERROR_FILENAME_EXCED_RANGE;
    if (IsDevicePath(path)) return ERROR_INVALID_NAME;
    // "\\?\" asks Windows not to parse the path; the rules here are the same either way.
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == u'?' && IsSeparator(path[3])) {
        // Must come before the UNC test, which would otherwise refuse "\\?\C:\a" for its two
        // leading separators.
        path.remove_prefix(4);
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return ERROR_BAD_NETPATH;

    char drive = 'c';
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == u':') {
        if (path.size() > 2 && !IsSeparator(path[2])) return ERROR_INVALID_NAME;  // drive-relative "C:name"
        // Setting bit 0x20 folds an ASCII letter to lower case: 'C' (0x43) becomes 'c' (0x63).
        // EnsureDriveFolder relies on this for its shift.
        drive = static_cast<char>(path[0] | 0x20);
        path.remove_prefix(2);
    } else if (!IsSeparator(path[0])) {
        return ERROR_INVALID_NAME;  // relative: there is no current directory to resolve it against
    }

    // These are views into the caller's path, which must stay alive until they are joined below.
    std::vector<std::u16string_view> names;
    size_t pos = 0;
    // For "C:\a\.\b\..\..\..\c." the stack goes a, then a b, then a, then empty, stays empty, and
    // ends as c, giving drives/c/c.
    while (pos < path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::u16string_view name = TrimName(path.substr(pos, end - pos));
        pos = end + 1;
        // Doubled and trailing separators give empty names, as do names made only of blanks or of
        // three or more dots.
        if (name.empty() || name == u".") continue;
        if (name == u"..") {
            if (!names.empty()) names.pop_back();  // never above the drive, as on Windows
            continue;
        }
        // Checked before a later ".." can remove the name, so "C:\a?\.." is refused as well.
        for (char16_t c : name) {
            if (IsForbidden(c)) return ERROR_INVALID_NAME;
        }
        names.push_back(name);
    }

    std::string mapped = DrivesFolder();
    mapped += drive;
    EnsureDriveFolder(drive, mapped);
    for (std::u16string_view name : names) {
        mapped += '/';
        mapped += Utf16ToUtf8(name);
    }
    linuxPath = std::move(mapped);
    return ERROR_SUCCESS;
}

DWORD MapWindowsPath(std::string_view windowsPathUtf8, std::string& linuxPath) {
    // The converted temporary lives until the end of this full expression, so the view stays valid
    // throughout the call.
    return MapWindowsPath(std::u16string_view(Utf8ToUtf16(windowsPathUtf8)), linuxPath);
}

std::string HostPath(std::u16string_view windowsPath) {
    std::string mapped;
    return MapWindowsPath(windowsPath, mapped) == ERROR_SUCCESS ? mapped : std::string();
}

std::string HostPath(std::string_view windowsPathUtf8) {
    std::string mapped;
    return MapWindowsPath(windowsPathUtf8, mapped) == ERROR_SUCCESS ? mapped : std::string();
}

std::u16string WindowsPathOf(const std::string& linuxPath) {
    const std::string& drives = DrivesFolder();
    // The folder string ends in '/', so a sibling such as "drives2" does not match.
    if (linuxPath.size() <= drives.size() || linuxPath.compare(0, drives.size(), drives) != 0) return {};
    char drive = linuxPath[drives.size()];
    if (drive < 'a' || drive > 'z') return {};
    std::string rest = linuxPath.substr(drives.size() + 1);
    // Refuses a folder that merely begins with a letter, such as "drives/cd".
    if (!rest.empty() && rest.front() != '/') return {};
    std::u16string windows;
    windows += static_cast<char16_t>(drive - 'a' + 'A');
    windows += u':';
    std::u16string wideRest = Utf8ToUtf16(rest);
    for (char16_t& c : wideRest) {
        if (c == u'/') c = u'\\';
    }
    // A bare drive folder becomes "C:\", since "C:" alone would mean the drive's current directory
    // on Windows.
    if (wideRest.empty()) wideRest = u"\\";
    windows += wideRest;
    return windows;
}

}  // namespace standin
