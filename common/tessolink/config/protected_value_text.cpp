// The text-only protect and unprotect functions, over ProtectString and UnprotectString.
#include <cstring>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/protected_value_internal.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/errors.h"

namespace {

using tessolink::config::protected_detail::WipeFree;
using tessolink::config::protected_detail::WipeString;

// Turns text into protected text and back without touching the registry, handing results out as
// heap copies or in a caller's buffer. The wide protect path goes through a UTF-8 copy that is
// wiped after use, while the narrow path protects the caller's bytes directly. Both include the
// terminating zero in the protected bytes. The allocating functions set the output to null before
// they start, and the caller frees what they return with free().
int ProtectWide(const WCHAR* text, WCHAR** out, int scope) {
    if (text == nullptr || out == nullptr) return 0;
    *out = nullptr;
    char* utf8 = WideToUtf8Alloc(text);
    if (utf8 == nullptr) return 0;
    const size_t bytes = std::strlen(utf8) + 1;
    std::u16string result;
    ProtectString(result, reinterpret_cast<const BYTE*>(utf8), static_cast<DWORD>(bytes), scope);
    WipeFree(utf8, bytes);
    if (result.empty()) return 0;
    *out = _wcsdup(result.c_str());
    return *out != nullptr ? 1 : 0;
}

int ProtectNarrow(const char* text, char** out, int scope) {
    if (text == nullptr || out == nullptr) return 0;
    *out = nullptr;
    std::string result;
    ProtectStringA(result, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1), scope);
    // ProtectStringA reports failure by leaving the result empty, so *out stays null.
    if (result.empty()) return 0;
    *out = _strdup(result.c_str());
    return *out != nullptr ? 1 : 0;
}

}  // namespace

int ProtectTextMachine(const WCHAR* text, WCHAR** out) { return ProtectWide(text, out, tessolink::config::kMachineScope); }
int ProtectTextUser(const WCHAR* text, WCHAR** out) { return ProtectWide(text, out, 1); }
int ProtectTextMachineA(const char* text, char** out) { return ProtectNarrow(text, out, tessolink::config::kMachineScope); }
int ProtectTextUserA(const char* text, char** out) { return ProtectNarrow(text, out, 1); }

int UnprotectText(const WCHAR* text, WCHAR** out) {
    if (text == nullptr || out == nullptr) return 0;
    *out = nullptr;
    std::u16string plain;
    if (!UnprotectString(text, plain)) return 0;
    *out = _wcsdup(plain.c_str());
    // Only the heap copy survives, and the wipe also runs when _wcsdup failed.
    WipeString(plain);
    return *out != nullptr ? 1 : 0;
}

int UnprotectTextA(const char* text, char** out) {
    if (text == nullptr || out == nullptr) return 0;
    *out = nullptr;
    std::string plain;
    if (!UnprotectStringA(text, plain)) return 0;
    *out = _strdup(plain.c_str());
    WipeString(plain);
    return *out != nullptr ? 1 : 0;
}

int UnprotectTextToBuffer(const WCHAR* text, WCHAR* buffer, DWORD capacity) {
    // A null buffer is allowed with capacity 0; that call ends in the capacity check below and
    // does not reach the memcpy.
    if (text == nullptr || (buffer == nullptr && capacity > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string plain;
    if (!UnprotectString(text, plain)) {
        SetLastError(ERROR_DECRYPTION_FAILED);
        return 0;
    }
    // The terminator needs room too: 8 characters require a capacity of 9. Text that does not fit
    // is refused whole, and the buffer stays untouched.
    if (plain.size() + 1 > capacity) {
        WipeString(plain);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, plain.c_str(), (plain.size() + 1) * sizeof(WCHAR));
    WipeString(plain);
    // Replaces any error code left by earlier calls, so the last error agrees with the result.
    SetLastError(ERROR_SUCCESS);
    return 1;
}
