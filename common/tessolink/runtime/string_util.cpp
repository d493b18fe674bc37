#include "common/tessolink/runtime/string_util.h"

#include <cctype>

namespace {

template <class String>
bool EndsWith(const String& text, const String& suffix) {
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

char16_t LowerW(char16_t c) { return c <= 0xFF ? static_cast<char16_t>(std::tolower(c)) : c; }

}  // namespace

bool EndsWithW(const std::u16string& text, const std::u16string& suffix) { return EndsWith(text, suffix); }
bool EndsWithA(const std::string& text, const std::string& suffix) { return EndsWith(text, suffix); }

std::u16string TrimRightW(const std::u16string& text, std::u16string chars) {
    size_t last = text.find_last_not_of(chars);
    return last == std::u16string::npos ? std::u16string() : text.substr(0, last + 1);
}

std::u16string TrimLeftW(const std::u16string& text, std::u16string chars) {
    size_t first = text.find_first_not_of(chars);
    return first == std::u16string::npos ? std::u16string() : text.substr(first);
}

std::u16string JoinW(const std::vector<std::u16string>& items, const char16_t* separator) {
    std::u16string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && separator != nullptr) joined += separator;
        joined += items[i];
    }
    return joined;
}

// One pass over the text: since the search resumes after each inserted `to`, the matches are exactly
// the non-overlapping occurrences of `from` in the original text, left to right.
int ReplaceAllW(std::u16string& text, const char16_t* from, const char16_t* to, int caseSensitive) {
    if (from == nullptr || to == nullptr || *from == 0) return 0;
    std::u16string pattern(from);
    std::u16string search = caseSensitive != 0 ? std::u16string() : ToLowerW(text);
    if (caseSensitive == 0) pattern = ToLowerW(pattern);
    const std::u16string& haystack = caseSensitive != 0 ? text : search;
    std::u16string result;
    int count = 0;
    size_t done = 0;
    for (size_t at = haystack.find(pattern); at != std::u16string::npos; at = haystack.find(pattern, done)) {
        result.append(text, done, at - done);
        result += to;
        done = at + pattern.size();
        ++count;
    }
    if (count == 0) return 0;
    result.append(text, done, std::u16string::npos);
    text.swap(result);
    return count;
}

std::u16string ToLowerW(const std::u16string& text) {
    std::u16string lower(text);
    for (char16_t& c : lower) c = LowerW(c);
    return lower;
}
