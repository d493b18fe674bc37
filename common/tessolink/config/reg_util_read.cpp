#include <cstdlib>

#include "common/tessolink/config/reg_util_internal.h"
#include "common/tessolink/runtime/string_convert.h"

namespace reg_util::detail {

WideArg::WideArg(const char* text) {
    if (text != nullptr) wide_ = Utf8ToWString(text);
}

bool ReadValueBuffer(HKEY key, const WCHAR* name, std::initializer_list<DWORD> types, DWORD minimumSize,
                     DWORD zeroBytes, ReadValue& out) {
    out = ReadValue{};
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    bool wanted = false;
    for (DWORD candidate : types) wanted |= candidate == type;
    if (!wanted || size < minimumSize) return false;
    size_t capacity = static_cast<size_t>(size) + (size & 1u) + zeroBytes;
    auto* data = static_cast<BYTE*>(std::calloc(capacity != 0 ? capacity : 1, 1));
    if (data == nullptr) return false;
    DWORD read = size;
    DWORD readType = 0;
    if (RegQueryValueExW(key, name, nullptr, &readType, data, &read) != ERROR_SUCCESS || readType != type) {
        WipeAndFree(data, capacity);
        return false;
    }
    out = ReadValue{data, read, type, capacity};
    return true;
}

void WipeAndFree(void* memory, size_t bytes) {
    if (memory == nullptr) return;
    // Byte by byte through a volatile pointer: the stores stay, and AddressSanitizer sees each of them, so a
    // wrong size shows up in the tests instead of overwriting the heap unseen.
    volatile auto* bytesToWipe = static_cast<volatile unsigned char*>(memory);
    for (size_t i = 0; i < bytes; ++i) bytesToWipe[i] = 0;
    std::free(memory);
}

}  // namespace reg_util::detail
