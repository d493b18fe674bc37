// Testing, reading, writing and deleting values (wide forms).
#include <cstdlib>
#include <cstring>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/reg_util_internal.h"
#include "platform/crt/string_functions.h"

using reg_util::detail::ReadValue;
using reg_util::detail::ReadValueBuffer;

namespace {

int Set(HKEY key, const WCHAR* name, DWORD type, const void* data, size_t size) {
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) == ERROR_SUCCESS
               ? 1
               : 0;
}

// Reads a fixed-size number into a local first, so that a value of another type never reaches `out`.
template <class Number>
int QueryNumber(HKEY key, const WCHAR* name, DWORD wantedType, Number* out) {
    // After this test `out` is zeroed, so each later failure leaves 0 there.
    if (out == nullptr) return 0;
    *out = 0;
    // Starting from zero matters for a value stored shorter than its type: the bytes the read does
    // not fill stay 0.
    Number local = 0;
    DWORD type = 0;
    // Goes in as the room available, so a value longer than the number fails with ERROR_MORE_DATA
    // and is not cut.
    DWORD size = sizeof local;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&local), &size) != ERROR_SUCCESS) return 0;
    if (type != wantedType) return 0;
    *out = local;
    return 1;
}

}  // namespace

// With no data or size asked for, an empty value counts as existing too, and a null name tests the
// key's default value.
int RegUtilValueExists(HKEY key, const WCHAR* name) {
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ? 1 : 0;
}

int RegUtilDeleteValue(HKEY key, const WCHAR* name) { return RegDeleteValueW(key, name) == ERROR_SUCCESS ? 1 : 0; }

int RegUtilQueryDword(HKEY key, const WCHAR* name, DWORD* out) { return QueryNumber(key, name, REG_DWORD, out); }

int RegUtilQueryQword(HKEY key, const WCHAR* name, ULONGLONG* out) {
    // Refuses a null name, whereas RegUtilQueryDword passes it on and so reads the default value.
    if (key == nullptr || name == nullptr) {
        if (out != nullptr) *out = 0;
        return 0;
    }
    return QueryNumber(key, name, REG_QWORD, out);
}

// On success the caller owns the buffer and releases it with RegUtilFree. The length counts stored
// characters, including a stored terminator: "ab" gives 3 when saved with its NUL, 2 without.
int RegUtilQueryString(HKEY key, const WCHAR* name, WCHAR** text, DWORD* length) {
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    if (text == nullptr) return 0;
    ReadValue value;
    if (!ReadValueBuffer(key, name, {REG_SZ, REG_EXPAND_SZ}, 1, 2, value)) return 0;
    *text = reinterpret_cast<WCHAR*>(value.data);
    if (length != nullptr) *length = value.size / 2;
    return 1;
}

int RegUtilQueryMultiString(HKEY key, const WCHAR* name, WCHAR** strings, DWORD* size) {
    if (strings != nullptr) *strings = nullptr;
    if (size != nullptr) *size = 0;
    if (strings == nullptr) return 0;
    ReadValue value;
    // Four zero bytes are two wide NULs, so the list ends properly even if it was stored with no
    // terminators. The size reported is in bytes, not characters.
    if (!ReadValueBuffer(key, name, {REG_MULTI_SZ}, 2, 4, value)) return 0;
    *strings = reinterpret_cast<WCHAR*>(value.data);
    if (size != nullptr) *size = value.size;
    return 1;
}

int RegUtilQueryBinary(HKEY key, const WCHAR* name, BYTE** data, DWORD* size) {
    if (data == nullptr || size == nullptr) return 0;
    *data = nullptr;
    *size = 0;
    DWORD type = 0;
    DWORD stored = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &stored) != ERROR_SUCCESS || type != REG_BINARY) return 0;
    // malloc(0) may return null, which would look like a failure; an empty value instead succeeds
    // with a buffer and size 0.
    auto* buffer = static_cast<BYTE*>(std::malloc(stored != 0 ? stored : 1));
    if (buffer == nullptr) return 0;
    DWORD read = stored;
    // The value may have changed since the first call: if it grew, the read fails; if it shrank,
    // `read` holds the new size; the type is tested again.
    if (RegQueryValueExW(key, name, nullptr, &type, buffer, &read) != ERROR_SUCCESS || type != REG_BINARY) {
        reg_util::detail::WipeAndFree(buffer, stored);
        return 0;
    }
    *data = buffer;
    *size = read;
    return 1;
}

int RegUtilSetDword(HKEY key, const WCHAR* name, DWORD value) { return Set(key, name, REG_DWORD, &value, sizeof value); }

int RegUtilSetQword(HKEY key, const WCHAR* name, ULONGLONG value) {
    if (key == nullptr || name == nullptr) return 0;
    return Set(key, name, REG_QWORD, &value, sizeof value);
}

int RegUtilSetString(HKEY key, const WCHAR* name, const WCHAR* text) {
    if (text == nullptr) return 0;
    // The terminator is stored too: "ab" takes (2 + 1) * 2 = 6 bytes.
    return Set(key, name, REG_SZ, text, (wcslen(text) + 1) * sizeof(WCHAR));
}

int RegUtilSetBinary(HKEY key, const WCHAR* name, const BYTE* data, DWORD size) {
    if (data == nullptr) return 0;
    return Set(key, name, REG_BINARY, data, size);
}

int RegUtilSetMultiString(HKEY key, const WCHAR* name, const WCHAR* strings) {
    if (strings == nullptr) return 0;
    // Counts each string with its NUL until an empty one. For "a", "bc" it goes 0, 2, 5, and the
    // closing NUL makes (5 + 1) * 2 = 12 bytes. An empty list is stored as one NUL.
    size_t units = 0;
    while (strings[units] != u'\0') units += wcslen(strings + units) + 1;
    return Set(key, name, REG_MULTI_SZ, strings, (units + 1) * sizeof(WCHAR));
}

// Memory from the query functions has to come back here, so that it is freed by the same C runtime
// that allocated it.
void RegUtilFree(void* memory) { std::free(memory); }
