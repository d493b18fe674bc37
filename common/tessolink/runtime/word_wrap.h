// Word wrapping for dialog texts (the RSA new-PIN prompt wraps at 87 characters).
#pragma once

#include <cstdint>
#include <string>

// Wraps `text` into lines of at most `width` characters joined with CR LF. A bare LF becomes CR LF and,
// with brToCrlf, every "<br>" (exact case) too; words are separated by single spaces; with
// splitLongWords a word that does not fit is cut; a word holding a line break ends its line.
// A width below 1 leaves the text as it is.
std::u16string WordWrapText(const std::u16string& text, uint32_t width, bool splitLongWords, bool brToCrlf);

// WordWrapText on UTF-8 text (converted to wide text and back). Nothing in the library calls it.
std::string WordWrapTextUtf8(const std::string& text, uint32_t width, bool splitLongWords, bool brToCrlf);
