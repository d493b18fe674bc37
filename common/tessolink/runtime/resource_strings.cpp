#include "common/tessolink/runtime/resource_strings.h"

#include "platform/mfc/string_resources.h"

std::u16string LoadResourceString(HMODULE module, UINT id) {
    const WCHAR* text = nullptr;
    // Buffer length 0: the buffer receives a pointer to the text, which is not NUL-terminated.
    int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) return {};
    return std::u16string(text, static_cast<size_t>(length));
}

std::u16string LoadResourceString(UINT id) { return LoadResourceString(nullptr, id); }
