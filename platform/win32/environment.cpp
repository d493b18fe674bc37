/*
 * Keeps a table of variables keyed by folded name and answers the Win32 calls from it. Lookup
 * tries the table first and computes a default only for a name without an entry; Expand calls
 * Lookup for each name between percent signs. The A and W calls work on the same UTF-16 values,
 * and the getters and expanders return their text through CopyOut, which applies the Windows
 * length rules. The table has its own mutex, held for one search or one store at a time.
 */
#include "platform/win32/environment.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/errors.h"
#include "platform/win32/identity.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/unicode.h"

extern char** environ;

namespace standin::environment {
namespace {

// Table keys and the names tested in Default are in this form. Only a to z change, so "windir" and
// "WinDir" both become "WINDIR", while accented letters that differ in case stay different names.
std::u16string Folded(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return folded;
}

// Explicit values by folded name: the Linux environment, then what SetEnvironmentVariable changed; a
// removed variable is kept as "nothing" so that a default does not come back in its place.
struct Table {
    std::mutex lock;
    std::map<std::u16string, std::optional<std::u16string>> values;
};

Table& TheTable() {
    // The initializer of a function-local static runs once even when threads race to the first
    // call, so environ is copied without taking the table's lock.
    static Table* table = [] {
        auto* made = new Table;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const char* equals = std::strchr(*entry, '=');
            // Skips an entry without "=" and one whose name is empty: in "=C:=x" the first "=" is
            // the first character.
            if (equals == nullptr || equals == *entry) {
                continue;
            }
            // emplace keeps the entry already there, so when two Linux names differ only in case,
            // such as "Path=a" followed by "PATH=b", the first one listed wins and the value is
            // "a".
            made->values.emplace(Folded(Utf8ToUtf16(std::string_view(*entry, equals - *entry))),
                                 Utf8ToUtf16(equals + 1));
        }
        return made;
    }();
    return *table;
}

// The variables every Windows process has, from the stand-ins that know their values.
std::optional<std::u16string> Default(const std::u16string& folded) {
    // The argument is already folded, so a name added here has to be written in upper case or it
    // will never match.
    if (folded == u"SYSTEMROOT" || folded == u"WINDIR") {
        return Utf8ToUtf16(identity::SystemRoot());
    }
    if (folded == u"LOCALAPPDATA") {
        return LocalAppDataPath();
    }
    if (folded == u"PROGRAMFILES") {
        return ProgramFilesPath();
    }
    if (folded == u"SYSTEMDRIVE") {
        return u"C:";
    }
    return std::nullopt;
}

void Store(std::u16string_view name, std::optional<std::u16string> value) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.values[Folded(name)] = std::move(value);
}

// The Windows result of a copy into a caller's buffer of `size` units: the length when it fits (with its
// NUL), else the room needed, the buffer untouched.
template <class Char>
DWORD CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD size, bool countsNul) {
    // For "abc" the room needed is 4. A size of 3 returns 4 and writes nothing; a size of 4 writes
    // the text and returns 3, or 4 when countsNul is set. A null buffer returns 4 whatever the
    // size, which is how callers ask for the length.
    if (text.size() + 1 > size || buffer == nullptr) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return static_cast<DWORD>(text.size() + (countsNul ? 1 : 0));
}

}  // namespace

std::optional<std::u16string> Lookup(std::u16string_view name) {
    const std::u16string folded = Folded(name);
    {
        Table& table = TheTable();
        std::lock_guard<std::mutex> guard(table.lock);
        const auto it = table.values.find(folded);
        // An entry that holds nothing marks a removed variable and has to end the search here;
        // falling through would bring the default back.
        if (it != table.values.end()) {
            return it->second;
        }
    }
    // Runs after the lock is released. The mutex is not recursive, so a default that itself looked
    // up a variable under the lock would deadlock.
    return Default(folded);
}

std::u16string Expand(std::u16string_view text) {
    std::u16string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find(u'%', at);
        if (open == std::u16string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        const size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out.append(text.substr(open));
            break;
        }
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        // "%%" encloses an empty name, which is not looked up; both signs are kept.
        const auto value = name.empty() ? std::nullopt : Lookup(name);
        out.append(value ? std::u16string_view(*value) : text.substr(open, close - open + 1));
        // Both signs are used up even when the name is undefined. With A undefined, "%A%B%" yields
        // "%A%", then "B", then a lone "%", so B is not looked up. Inserted values are not scanned
        // again.
        at = close + 1;
    }
    return out;
}

}  // namespace standin::environment

extern "C" {

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto value = standin::environment::Lookup(name);
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return standin::environment::CopyOut(*value, buffer, size, false);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto value = standin::environment::Lookup(standin::Utf8ToUtf16(name));
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // Lengths count UTF-8 bytes, not UTF-16 units: a value of one "é" needs a size of 3 here and 2
    // in the W form.
    return standin::environment::CopyOut(standin::Utf16ToUtf8(*value), buffer, size, false);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr || *name == u'\0' || std::u16string_view(name).find(u'=') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    standin::environment::Store(name, value == nullptr ? std::nullopt : std::optional<std::u16string>(value));
    return TRUE;
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string wideName = standin::Utf8ToUtf16(name);
    const std::u16string wideValue = value == nullptr ? std::u16string() : standin::Utf8ToUtf16(value);
    // Null has to stay null, since it removes the variable, while an empty string defines it with
    // an empty value.
    return SetEnvironmentVariableW(wideName.c_str(), value == nullptr ? nullptr : wideValue.c_str());
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return standin::environment::CopyOut(standin::environment::Expand(source), destination, size, true);
}

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Expansion is done in UTF-16 and converted once at the end, so the size check sees the final
    // byte count.
    const std::string expanded = standin::Utf16ToUtf8(standin::environment::Expand(standin::Utf8ToUtf16(source)));
    return standin::environment::CopyOut(expanded, destination, size, true);
}

}  // extern "C"
