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
std::u16string TrimRightW(const std::u16string& text, std::u16string chars);
std::u16string TrimLeftW(const std::u16string& text, std::u16string chars);

// The items with the separator between each two (none after the last).
std::u16string JoinW(const std::vector<std::u16string>& items, const char16_t* separator);

// Replaces every occurrence of `from` by `to`, left to right, never searching the inserted text again;
// with caseSensitive 0 the match ignores case as ToLowerW folds it. The count of replacements; 0 and the
// text unchanged for a null or empty `from` or a null `to`.
int ReplaceAllW(std::u16string& text, const char16_t* from, const char16_t* to, int caseSensitive);

std::u16string ToLowerW(const std::u16string& text);
