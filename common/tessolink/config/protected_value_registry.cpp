// Readers and writers of protected registry values.
#include <cstdlib>
#include <cstring>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/protected_value_internal.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/reg_util_internal.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"

namespace {

using tessolink::config::protected_detail::WipeFree;
using tessolink::config::protected_detail::WipeString;

// The text of a REG_SZ or REG_EXPAND_SZ value of at least one byte, up to its first zero character.
bool ReadText(HKEY key, const WCHAR* name, std::u16string& out) {
    reg_util::detail::ReadValue value;
    if (!reg_util::detail::ReadValueBuffer(key, name, {REG_SZ, REG_EXPAND_SZ}, 1, 2, value)) return false;
    const auto* text = reinterpret_cast<const WCHAR*>(value.data);
    // The scan for the zero has no bound of its own, so it relies on zero bytes following the
    // stored data.
    out.assign(text, std::char_traits<char16_t>::length(text));
    // Counts the padding as well as the data: a stored size of 5 wipes 5 + 1 + 2 = 8 bytes.
    WipeFree(value.data, value.size + (value.size & 1u) + 2);
    return true;
}

int SetProtected(HKEY key, const WCHAR* name, const WCHAR* text, int scope) {
    if (text == nullptr) return 0;
    char* utf8 = WideToUtf8Alloc(text);
    if (utf8 == nullptr) return 0;
    const size_t bytes = std::strlen(utf8) + 1;  // the terminating zero is protected with the text
    std::u16string protectedText;
    ProtectString(protectedText, reinterpret_cast<const BYTE*>(utf8), static_cast<DWORD>(bytes), scope);
    WipeFree(utf8, bytes);
    // An empty result is how ProtectString reports failure; the registry value is then left as it
    // was.
    if (protectedText.empty()) return 0;
    return RegUtilSetString(key, name, protectedText.c_str());
}

}  // namespace

int RegQueryProtectedString(HKEY key, const WCHAR* name, WCHAR** text, DWORD* length) {
    // The outputs are cleared before anything can fail, so after a failed read the caller finds
    // length 0 and a null text.
    if (length != nullptr) *length = 0;
    if (text == nullptr) return 0;
    *text = nullptr;
    std::u16string stored;
    if (!ReadText(key, name, stored)) return 0;
    std::u16string plain;
    const bool decoded = UnprotectString(stored, plain);
    // Wiped before the result is tested, so a failed decode clears it too.
    WipeString(stored);
    if (!decoded) return 0;
    WCHAR* copy = _wcsdup(plain.c_str());
    const size_t characters = plain.size();
    WipeString(plain);
    if (copy == nullptr) return 0;
    *text = copy;
    // The count includes the terminating zero: a plaintext of 6 characters reports 7.
    if (length != nullptr) *length = static_cast<DWORD>(characters + 1);
    return 1;
}

int RegQueryProtectedStringA(HKEY key, const char* name, char** text, DWORD* length) {
    if (length != nullptr) *length = 0;
    if (text == nullptr) return 0;
    *text = nullptr;
    WCHAR* wide = nullptr;
    DWORD wideLength = 0;
    if (!RegQueryProtectedString(key, reg_util::detail::WideArg(name).Get(), &wide, &wideLength)) return 0;
    char* utf8 = WideToUtf8Alloc(wide);
    // wideLength already includes the terminator, so 7 characters wipe 14 bytes. This comes before
    // the null test so that a failed conversion does not leave the wide plaintext behind.
    WipeFree(wide, static_cast<size_t>(wideLength) * sizeof(WCHAR));
    if (utf8 == nullptr) return 0;
    *text = utf8;
    if (length != nullptr) *length = wideLength;
    return 1;
}

int RegSetProtectedString(HKEY key, const WCHAR* name, const WCHAR* text) {
    // Needed before the next line, which builds a std::u16string from the pointer and cannot take
    // null.
    if (text == nullptr) return 0;
    // Text that already decodes as an "Enc " value is stored unchanged, so writing back a
    // protected value does not protect it twice.
    if (tessolink::config::protected_detail::IsDecodableEncText(text)) return RegUtilSetString(key, name, text);
    return SetProtected(key, name, text, 1);
}

// Unlike RegSetProtectedString, this does not look for text that is already protected; such text
// is protected once more.
int RegSetProtectedStringMachine(HKEY key, const WCHAR* name, const WCHAR* text) {
    return SetProtected(key, name, text, tessolink::config::kMachineScope);
}

int RegSetProtectedStringA(HKEY key, const char* name, const char* text) {
    if (text == nullptr) return 0;
    std::u16string wide = Utf8ToWString(text);
    const int result = RegSetProtectedString(key, reg_util::detail::WideArg(name).Get(), wide.c_str());
    // The wide copy is plaintext, so it is wiped whether or not the write succeeded.
    WipeString(wide);
    return result;
}

int RegSetProtectedStringMachineA(HKEY key, const char* name, const char* text) {
    if (text == nullptr) return 0;
    std::u16string wide = Utf8ToWString(text);
    const int result = RegSetProtectedStringMachine(key, reg_util::detail::WideArg(name).Get(), wide.c_str());
    WipeString(wide);
    return result;
}
