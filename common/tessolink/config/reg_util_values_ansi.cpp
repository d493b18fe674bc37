// The UTF-8 companions of the value functions, and the ANSI copies of wide texts.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/reg_util_internal.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/codepage.h"

using reg_util::detail::WideArg;

// A null name stays null through WideArg, so the wide function decides what it means.
int RegUtilValueExistsA(HKEY key, const char* name) { return RegUtilValueExists(key, WideArg(name).Get()); }

int RegUtilDeleteValueA(HKEY key, const char* name) { return RegUtilDeleteValue(key, WideArg(name).Get()); }

int RegUtilQueryDwordA(HKEY key, const char* name, DWORD* out) { return RegUtilQueryDword(key, WideArg(name).Get(), out); }

int RegUtilQueryQwordA(HKEY key, const char* name, ULONGLONG* out) {
    return RegUtilQueryQword(key, WideArg(name).Get(), out);
}

// Reads the value itself instead of calling RegUtilQueryString, so that the wide copy can be wiped
// with its full capacity. The length reported is that of the stored wide text, not the bytes of
// the narrow one.
int RegUtilQueryStringA(HKEY key, const char* name, char** text, DWORD* length) {
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    if (text == nullptr) return 0;
    reg_util::detail::ReadValue value;
    if (!reg_util::detail::ReadValueBuffer(key, WideArg(name).Get(), {REG_SZ, REG_EXPAND_SZ}, 1, 2, value)) return 0;
    char* narrow = WideToAnsiAlloc(reinterpret_cast<const WCHAR*>(value.data));
    // Comes before the null test, so the wide copy is gone whether or not the conversion
    // succeeded.
    reg_util::detail::WipeAndFree(value.data, value.capacity);
    if (narrow == nullptr) return 0;
    *text = narrow;
    if (length != nullptr) *length = value.size / 2;
    return 1;
}

// Converted as the other companions convert (the name), and the list through the ANSI code page.
int RegUtilQueryMultiStringA(HKEY key, const char* name, char** strings, DWORD* size) {
    if (strings != nullptr) *strings = nullptr;
    if (size != nullptr) *size = 0;
    if (strings == nullptr) return 0;
    reg_util::detail::ReadValue value;
    if (!reg_util::detail::ReadValueBuffer(key, WideArg(name).Get(), {REG_MULTI_SZ}, 1, 2, value)) return 0;
    // A 1-byte value passes the minimum size but holds no whole character: units is 0, the
    // conversion is skipped, and the caller gets an empty list with size 0.
    int units = static_cast<int>(value.size / 2);
    const auto* wide = reinterpret_cast<const WCHAR*>(value.data);
    // The explicit count carries the conversion across the NULs between the strings; a count of -1
    // would stop after the first one.
    int bytes = units > 0 ? WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr) : 0;
    // The two spare zero bytes close the list whatever was stored. "a", "b" with all its NULs is 5
    // characters, so 5 bytes are converted into 7, and the size reported is 5.
    auto* narrow = static_cast<char*>(std::calloc(static_cast<size_t>(bytes) + 2, 1));
    if (narrow != nullptr && bytes > 0) WideCharToMultiByte(CP_ACP, 0, wide, units, narrow, bytes, nullptr, nullptr);
    reg_util::detail::WipeAndFree(value.data, value.capacity);
    if (narrow == nullptr) return 0;
    *strings = narrow;
    if (size != nullptr) *size = static_cast<DWORD>(bytes);
    return 1;
}

int RegUtilQueryBinaryA(HKEY key, const char* name, BYTE** data, DWORD* size) {
    return RegUtilQueryBinary(key, WideArg(name).Get(), data, size);
}

int RegUtilSetDwordA(HKEY key, const char* name, DWORD value) { return RegUtilSetDword(key, WideArg(name).Get(), value); }

int RegUtilSetQwordA(HKEY key, const char* name, ULONGLONG value) {
    return RegUtilSetQword(key, WideArg(name).Get(), value);
}

int RegUtilSetStringA(HKEY key, const char* name, const char* text) {
    // Tested before the conversion, which needs a real text. The converted string is a temporary
    // that lasts until the wide setter returns.
    if (text == nullptr) return 0;
    return RegUtilSetString(key, WideArg(name).Get(), Utf8ToWString(text).c_str());
}

int RegUtilSetBinaryA(HKEY key, const char* name, const BYTE* data, DWORD size) {
    return RegUtilSetBinary(key, WideArg(name).Get(), data, size);
}

int RegUtilSetMultiStringA(HKEY key, const char* name, const char* strings) {
    if (strings == nullptr) return 0;
    std::u16string wide;
    // Steps from string to string and stops at the empty one that ends the list, so the input must
    // end with two NULs.
    for (const char* item = strings; *item != '\0'; item += std::strlen(item) + 1) {
        wide += Utf8ToWString(item);
        wide += u'\0';
    }
    // Closes the list, as RegUtilSetMultiString finds the end by scanning for an empty string.
    // With no items this is the only character.
    wide += u'\0';
    return RegUtilSetMultiString(key, WideArg(name).Get(), wide.c_str());
}

char* WideToAnsiDup(const WCHAR* text) { return text != nullptr ? WideToAnsiAlloc(text) : nullptr; }
