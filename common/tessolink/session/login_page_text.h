// Text helpers for reading gateway pages by plain substring search on fixed markers, shared by the login
// conversation and its page handlers (token, push, new PIN, password change).
//
// A page arrives as bytes. Its wide copy keeps every byte as one character (Latin-1 style), so that
// what the gateway put in a field (a tunnel cookie, text6) comes back out byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "platform/mfc/cstring.h"

namespace tessolink::session {

// The outcome of a search for the text between a start marker and the next end marker after it.
enum class MarkerScan { Found, NoStart, NoEnd };

// `first` and `length` locate the text between the markers when the result is Found.
MarkerScan ScanBetween(std::string_view text, std::string_view start, std::string_view end, size_t& first,
                       size_t& length);
MarkerScan ScanBetween(std::u16string_view text, std::u16string_view start, std::u16string_view end,
                       size_t& first, size_t& length);

// calloc'd UTF-8 copy that the caller frees with free(); a one-byte empty text when the conversion gives
// nothing; null only when memory runs out.
char* DupWideAsUtf8(const char16_t* text);

// For each key of CredentialMaskKeys, at its first occurrence, every character after the key up to the
// next '&' or '?' (or the end) becomes '*'.
void MaskCredentialsInLogText(CString& text);

// out = the text between the first `start` and the next `end` after it; 1, or 0 with out untouched when
// either marker is missing.
int ExtractBetweenW(const CString& text, const char16_t* start, const char16_t* end, CString& out);
// The same on narrow text; out is emptied and each byte appended as one character.
int ExtractFieldA(const std::string& text, const char* start, const char* end, CString& out);
// The same, narrow in and out.
int ExtractBetweenA(const std::string& text, const char* start, const char* end, std::string& out);

// out = the text after `<INPUT TYPE="hidden" NAME="<name>" VALUE="` up to the next `">`; 1 only when found
// and not empty.
int GetHiddenInputValue(const CString& page, const char16_t* name, CString& out);

// The wide copy of a page: each byte one character.
CString PageTextOfBytes(std::string_view bytes);

// Whether `marker` occurs after the first character of `text`: the gateway's pages never start with the
// markers that test this way, so a match at position 0 does not count.
bool ContainsAfterStart(const CString& text, const char16_t* marker);
bool ContainsAfterStart(std::string_view text, std::string_view marker);

}  // namespace tessolink::session
