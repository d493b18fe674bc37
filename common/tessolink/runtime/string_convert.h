// Conversions between the library's text encodings: wide text is UTF-16, narrow text UTF-8, and the
// ANSI code page (UTF-8 in the stand-in) where a function names it.
//
// The *Alloc forms return calloc'd, NUL-terminated text that the caller frees with free(); a failed
// conversion gives the empty text, and null comes back only when memory runs out. Invalid input becomes
// U+FFFD. Every temporary buffer is wiped before it is freed: these carry passwords too.
#pragma once

#include <string>

char* WideToAnsiAlloc(const char16_t* text);
char16_t* AnsiToWideAlloc(const char* text);
char16_t* Utf8ToWideAlloc(const char* utf8);
char* WideToUtf8Alloc(const char16_t* text);

std::string WStringToAnsiString(const std::u16string& text);
// ANSI text as a wide string; null counts as empty.
std::u16string AnsiToWideString(const char* text);
std::u16string Utf8StringToWString(const std::string& utf8);
std::string WStringToUtf8String(const std::u16string& text);
std::u16string Utf8ToWString(const std::string& utf8);

// Members of the family that nothing in the library calls: string objects through the *Alloc forms,
// empty when no memory is available.
std::string WideToUtf8String(const char16_t* text);
std::string WideToUtf8String(const std::u16string& text);
std::u16string Utf8ToWideString(const char* utf8);
