/*
 * Converts between UTF-16 and a narrow code page in two passes: the first call asks for the
 * length, the second fills a buffer of that size. ToWideAlloc and ToNarrowAlloc do this for the
 * calloc'd forms, and several string forms wrap those, copying the text out before wiping and
 * freeing the block. The other string forms use a string as the buffer. Input is read as
 * NUL-terminated text throughout, so a string object with an embedded NUL is converted only up to
 * it.
 */
#include "common/tessolink/runtime/string_convert.h"

#include <cstdlib>

#include "platform/crt/wipe_memory.h"
#include "platform/win32/codepage.h"

namespace {

// Length of the converted text with its NUL (below 1 when the conversion fails).
int WideLengthIn(UINT codePage, const char* text) { return MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0); }
// The source length of -1 means "up to the NUL" and makes the count include it: u"abc" gives 4.
int NarrowLengthIn(UINT codePage, const char16_t* text) {
    return WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
}

char16_t* ToWideAlloc(UINT codePage, const char* text) {
    int length = text != nullptr ? WideLengthIn(codePage, text) : 0;
    // Null text or a failed conversion still allocates one zeroed unit, so the caller gets an
    // empty text to free and can take null to mean out of memory.
    auto* out = static_cast<char16_t*>(std::calloc(length < 1 ? 1 : static_cast<size_t>(length), sizeof(char16_t)));
    if (out != nullptr && length >= 1) MultiByteToWideChar(codePage, 0, text, -1, out, length);
    return out;
}

char* ToNarrowAlloc(UINT codePage, const char16_t* text) {
    int length = text != nullptr ? NarrowLengthIn(codePage, text) : 0;
    auto* out = static_cast<char*>(std::calloc(length < 1 ? 1 : static_cast<size_t>(length), 1));
    // Should this second call fail without writing, the zeroed block still reads as empty text.
    if (out != nullptr && length >= 1) WideCharToMultiByte(codePage, 0, text, -1, out, length, nullptr, nullptr);
    return out;
}

// The text up to its first NUL, through a zero-filled buffer of the converted length.
std::string ToNarrowString(UINT codePage, const std::u16string& text) {
    int length = NarrowLengthIn(codePage, text.c_str());
    if (length < 1) return {};
    std::string buffer(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.data(), length, nullptr, nullptr);
    // The buffer includes the converted NUL, which must not become part of the result: "abc" fills
    // 4 bytes and 3 are kept.
    std::string result(buffer, 0, buffer.find('\0'));
    // Only the working buffer is wiped; the returned copy is the caller's to look after.
    standin::WipeMemory(buffer.data(), buffer.size());
    return result;
}

}  // namespace

char* WideToAnsiAlloc(const char16_t* text) { return ToNarrowAlloc(CP_ACP, text); }
char16_t* AnsiToWideAlloc(const char* text) { return ToWideAlloc(CP_ACP, text); }
char16_t* Utf8ToWideAlloc(const char* utf8) { return ToWideAlloc(CP_UTF8, utf8); }
char* WideToUtf8Alloc(const char16_t* text) { return ToNarrowAlloc(CP_UTF8, text); }

std::string WStringToAnsiString(const std::u16string& text) { return ToNarrowString(CP_ACP, text); }
std::string WStringToUtf8String(const std::u16string& text) { return ToNarrowString(CP_UTF8, text); }

std::u16string Utf8StringToWString(const std::string& utf8) { return Utf8ToWideString(utf8.c_str()); }

std::u16string AnsiToWideString(const char* text) {
    char16_t* wide = AnsiToWideAlloc(text != nullptr ? text : "");
    if (wide == nullptr) return {};
    std::u16string result(wide);
    // The size comes from the copy, so the copy has to be made first. For two characters it wipes
    // 3 units, 6 bytes, NUL included.
    standin::WipeMemory(wide, (result.size() + 1) * sizeof(char16_t));
    std::free(wide);
    return result;
}

std::u16string Utf8ToWideString(const char* utf8) {
    // A null pointer is fine here: ToWideAlloc turns it into an allocated empty text.
    char16_t* wide = Utf8ToWideAlloc(utf8);
    if (wide == nullptr) return {};
    std::u16string result(wide);
    standin::WipeMemory(wide, (result.size() + 1) * sizeof(char16_t));
    std::free(wide);
    return result;
}

std::string WideToUtf8String(const char16_t* text) {
    char* narrow = WideToUtf8Alloc(text);
    if (narrow == nullptr) return {};
    std::string result(narrow);
    standin::WipeMemory(narrow, result.size() + 1);
    std::free(narrow);
    return result;
}

std::string WideToUtf8String(const std::u16string& text) { return WideToUtf8String(text.c_str()); }

std::u16string Utf8ToWString(const std::string& utf8) {
    // Empty input returns at once, without a conversion call or a buffer.
    if (utf8.empty()) return {};
    int length = WideLengthIn(CP_UTF8, utf8.c_str());
    if (length < 1) return {};
    std::u16string buffer(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, buffer.data(), length);
    std::u16string result(buffer, 0, buffer.find(u'\0'));
    standin::WipeMemory(buffer.data(), buffer.size() * sizeof(char16_t));
    return result;
}
