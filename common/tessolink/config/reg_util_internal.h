// What the registry utilities' files share: narrow arguments made wide, and the two-step value read.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/win32/registry.h"

namespace reg_util::detail {

// A UTF-8 argument as the wide text the wide function takes; null stays null.
class WideArg {
public:
    explicit WideArg(const char* text);
    const WCHAR* Get() const { return wide_ ? wide_->c_str() : nullptr; }

private:
    std::optional<std::u16string> wide_;
};

// A value read into a zeroed calloc'd buffer: the stored bytes, the size rounded up to even (so a wide
// read never runs past the end), then `zeroBytes` more zero bytes. The type must be one of `types` and the
// size at least `minimumSize`. When the second read fails the buffer is freed and the result is false.
struct ReadValue {
    BYTE* data = nullptr;
    DWORD size = 0;       // the stored bytes
    DWORD type = 0;
    size_t capacity = 0;  // the bytes allocated
};
bool ReadValueBuffer(HKEY key, const WCHAR* name, std::initializer_list<DWORD> types, DWORD minimumSize,
                     DWORD zeroBytes, ReadValue& out);

// Wipes and frees a buffer the utilities made for a text (it may be a secret).
void WipeAndFree(void* memory, size_t bytes);

}  // namespace reg_util::detail
