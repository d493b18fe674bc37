// Counting and enumerating subkeys and values.
#include <cstdlib>
#include <cstring>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/runtime/string_convert.h"

// Reports how many subkeys or values a key has and the longest name, then fetches names one at a
// time by index. A caller sizes its buffer from maxLength and counts indexes from 0 to count - 1.
// The enumerators return 0 both past the last index and on failure, so the count is what tells the
// two apart.
int RegUtilQuerySubKeyInfo(HKEY key, DWORD* count, DWORD* maxLength) {
    if (count == nullptr) return 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, count, &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    if (maxLength != nullptr) *maxLength = longest + 1;
    return 1;
}

int RegUtilQueryValueInfo(HKEY key, DWORD* count, DWORD* maxLength) {
    if (count == nullptr) return 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, count, &longest, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    // The registry reports the longest name without its terminator, so 12 characters give a buffer
    // size of 13. Callers may pass null for maxLength.
    if (maxLength != nullptr) *maxLength = longest + 1;
    return 1;
}

int RegUtilEnumSubKey(HKEY key, DWORD index, WCHAR* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    return RegEnumKeyW(key, index, buffer, capacity) == ERROR_SUCCESS ? 1 : 0;
}

int RegUtilEnumSubKeyA(HKEY key, DWORD index, char* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    std::u16string wide(capacity, u'\0');
    if (RegEnumKeyW(key, index, wide.data(), capacity) != ERROR_SUCCESS) return 0;
    char* narrow = WideToAnsiAlloc(wide.c_str());
    if (narrow == nullptr) return 0;
    size_t length = std::strlen(narrow);
    // The ANSI form of a name can be longer than its wide form: a name that no longer fits is not handed out
    // cut, as a cut name would open another key.
    bool fits = length < capacity;
    if (fits) {
        // The length + 1 bytes include the terminator: with capacity 8, a name of 7 bytes is
        // copied and one of 8 is refused.
        std::memcpy(buffer, narrow, length + 1);
        buffer[capacity - 1] = '\0';
    }
    std::free(narrow);
    return fits ? 1 : 0;
}

int RegUtilEnumValue(HKEY key, DWORD index, WCHAR* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    // RegEnumValueW overwrites this with the name's length, so it gets a local copy of the
    // capacity.
    DWORD length = capacity;
    return RegEnumValueW(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ? 1 : 0;
}
