// Whether a text or a stored value is in one of the protected forms.
#include <cstring>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/reg_util_internal.h"
#include "platform/crt/string_functions.h"

namespace {

// The trailing space is part of each mark, so "Encoder" does not match, and the comparison is
// case-sensitive. The narrow list must hold the same four.
constexpr const char16_t* kWidePrefixes[] = {u"EncLM ", u"EncCU ", u"Enc2 ", u"Enc "};
constexpr const char* kNarrowPrefixes[] = {"EncLM ", "EncCU ", "Enc2 ", "Enc "};

}  // namespace

int IsProtectedText(const WCHAR* text) {
    if (text == nullptr) return 0;
    for (const char16_t* prefix : kWidePrefixes) {
        if (wcsncmp(text, prefix, wcslen(prefix)) == 0) return 1;
    }
    return 0;
}

int IsProtectedTextA(const char* text) {
    if (text == nullptr) return 0;
    for (const char* prefix : kNarrowPrefixes) {
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) return 1;
    }
    return 0;
}

int RegUtilIsProtectedValue(HKEY key, const WCHAR* name) {
    reg_util::detail::ReadValue value;
    // The two extra zero bytes end the text even if it was stored without a terminator: a 1-byte
    // value gets 1 + 1 + 2 = 4 bytes.
    if (!reg_util::detail::ReadValueBuffer(key, name, {REG_SZ, REG_EXPAND_SZ}, 1, 2, value)) return 0;
    int result = IsProtectedText(reinterpret_cast<const WCHAR*>(value.data));
    // Wipes the whole capacity, not just the stored size, on both outcomes, as the result is
    // already in a local.
    reg_util::detail::WipeAndFree(value.data, value.capacity);
    return result;
}

int RegUtilIsProtectedValueA(HKEY key, const char* name) {
    return RegUtilIsProtectedValue(key, reg_util::detail::WideArg(name).Get());
}
