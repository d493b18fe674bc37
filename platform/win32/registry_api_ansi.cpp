// The "A" registry calls: names and text data go through the ANSI code page (UTF-8 in the stand-in) and
// on to the wide calls.
#include <cstring>
#include <optional>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/registry_handles.h"
#include "platform/win32/unicode.h"

namespace {

// A narrow name as a wide one; null stays null.
class WideName {
public:
    // A null pointer leaves the optional unset, while an empty string gives an empty wide name, so
    // the wide calls can still tell the two apart.
    explicit WideName(LPCSTR text) {
        if (text != nullptr) wide_ = standin::Utf8ToUtf16(text);
    }
    // The pointer belongs to this object. The one-line calls below use a temporary, which lives
    // until the whole call expression ends, so the wide call can read it; keeping the pointer in a
    // variable past that point would leave it dangling.
    LPCWSTR Get() const { return wide_ ? wide_->c_str() : nullptr; }

private:
    std::optional<std::u16string> wide_;
};

// Only these types hold characters and get converted; data of other types passes through byte for
// byte.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

extern "C" LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegOpenKeyW(key, WideName(subKey).Get(), result);
}

extern "C" LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    return RegOpenKeyExW(key, WideName(subKey).Get(), options, desired, result);
}

extern "C" LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegCreateKeyW(key, WideName(subKey).Get(), result);
}

extern "C" LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR /*keyClass*/, DWORD options,
                                   REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                                   LPDWORD disposition) {
    // The class argument is dropped here, so the wide call gets null in its place.
    return RegCreateKeyExW(key, WideName(subKey).Get(), reserved, nullptr, options, desired, security, result,
                           disposition);
}

extern "C" LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) { return RegDeleteKeyW(key, WideName(subKey).Get()); }

extern "C" LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    return RegDeleteValueW(key, WideName(valueName).Get());
}

extern "C" LSTATUS SHDeleteKeyA(HKEY key, LPCSTR subKey) { return SHDeleteKeyW(key, WideName(subKey).Get()); }

extern "C" LSTATUS SHDeleteValueA(HKEY key, LPCSTR subKey, LPCSTR valueName) {
    return SHDeleteValueW(key, WideName(subKey).Get(), WideName(valueName).Get());
}

extern "C" LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    // A named object rather than a temporary, because several wide calls below use the same name.
    WideName name(valueName);
    DWORD storedType = REG_NONE;
    DWORD storedSize = 0;
    // A null buffer asks for the type and size alone, which gives the starting size of the buffer.
    LSTATUS error = RegQueryValueExW(key, name.Get(), reserved, &storedType, nullptr, &storedSize);
    if (error != ERROR_SUCCESS) return error;
    std::vector<BYTE> stored(storedSize);
    // The value may change between the two reads; read until the buffer holds all of it.
    while ((error = RegQueryValueExW(key, name.Get(), reserved, &storedType, stored.data(), &storedSize)) ==
           ERROR_MORE_DATA) {
        stored.resize(storedSize);
    }
    if (error != ERROR_SUCCESS) return error;
    stored.resize(storedSize);
    if (IsText(storedType)) {
        // Stored text is two bytes a character, so an odd last byte is dropped.
        std::u16string units(stored.size() / 2, u'\0');
        if (!units.empty()) std::memcpy(units.data(), stored.data(), units.size() * 2);
        std::string narrow = standin::Utf16ToUtf8(units);
        stored.assign(narrow.begin(), narrow.end());
    }
    if (type != nullptr) *type = storedType;
    // The caller's size is held against the converted bytes, not the stored ones: "é" with its
    // terminator is 4 bytes stored but 3 in UTF-8, so a buffer of 3 is enough. The type is written
    // before this, so the caller has it even on ERROR_MORE_DATA.
    return static_cast<LSTATUS>(standin::registry::CopyValueData(stored, data, size));
}

extern "C" LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD size) {
    if (data == nullptr && size != 0) return ERROR_NOACCESS;
    WideName name(valueName);
    // Null data can only come with size 0 at this point, so there is no text to convert.
    if (!IsText(type) || data == nullptr) return RegSetValueExW(key, name.Get(), reserved, type, data, size);
    // The view is built with an explicit length, so it does not stop at the first null;
    // REG_MULTI_SZ has nulls between its strings.
    std::u16string wide = standin::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    return RegSetValueExW(key, name.Get(), reserved, type, reinterpret_cast<const BYTE*>(wide.data()),
                          static_cast<DWORD>(wide.size() * sizeof(WCHAR)));
}
