// Small text functions of the utility module (StringUtil): suffix tests, trimming, joining, replacing and
// case folding, in a narrow (A) and a wide (W) form that behave alike. They keep no state.
//
// Case folding is the run-time's "C" locale: A-Z only; wide characters above 0xFF are never folded.
#pragma once

#include <string>
#include <vector>

// The trimming functions' white space: space, line feed, carriage return, tab.
inline constexpr char16_t kWhitespaceW[] = u" \n\r\t";
inline constexpr char kWhitespaceA[] = " \n\r\t";

// Case-sensitive; an empty suffix is always found.
bool EndsWithW(const std::u16string& text, const std::u16string& suffix);
bool EndsWithA(const std::string& text, const std::string& suffix);

// The text up to and including its last character not in `chars` / from its first such character;
// empty when every character is in `chars`.
std::u16string TrimRightW(const std::u16string& text, const std::u16string& chars);
std::u16string TrimLeftW(const std::u16string& text, const std::u16string& chars);

// The items with the separator between each two (none after the last).
std::u16string JoinW(const std::vector<std::u16string>& items, const char16_t* separator);

// Replaces every occurrence of `from` by `to`, left to right, never searching the inserted text again;
// with caseSensitive 0 the match ignores case as ToLowerW folds it. The count of replacements; 0 and the
// text unchanged for a null or empty `from` or a null `to`.
int ReplaceAllW(std::u16string& text, const char16_t* from, const char16_t* to, int caseSensitive);

std::u16string ToLowerW(const std::u16string& text);

// The rest of the family: present for the library's other users; nothing in the library calls them.

// Same length and every pair equal after tolower (bytes taken as unsigned; wide characters above 0xFF
// compared unchanged).
bool ICharEqualsW(char16_t a, char16_t b);
bool ICharEqualsA(char a, char b);
bool IEqualsW(const std::u16string& a, const std::u16string& b);
bool IEqualsA(const std::string& a, const std::string& b);

std::string TrimRightA(const std::string& text, const std::string& chars);
std::string TrimLeftA(const std::string& text, const std::string& chars);
// Right first, then left.
std::u16string TrimW(const std::u16string& text, const std::u16string& chars);
std::u16string TrimW(const std::u16string& text, const char16_t* chars);
std::string TrimA(const std::string& text, const std::string& chars);
std::string TrimA(const std::string& text, const char* chars);
std::u16string TrimWhitespaceW(const std::u16string& text);
std::string TrimWhitespaceA(const std::string& text);
// A null text gives the empty text.
std::u16string TrimWhitespaceCStrW(const char16_t* text);
std::string TrimWhitespaceCStrA(const char* text);
// Erases the leading run of `chars` in place.
void TrimLeftInPlaceW(std::u16string& text, const std::u16string& chars);
void TrimLeftInPlaceA(std::string& text, const std::string& chars);

int ReplaceAllA(std::string& text, const char* from, const char* to, int caseSensitive);

// Every character through toupper / tolower; wide characters above 0xFF stay as they are (the C
// functions are not defined for them).
std::u16string ToUpperW(const std::u16string& text);
std::string ToUpperA(const std::string& text);
std::string ToLowerA(const std::string& text);

// The text after the last backslash, or the whole text when there is none.
std::u16string FileNameFromPathW(const std::u16string& path);
std::string FileNameFromPathA(const std::string& path);
