/*
 * Tests, trims, folds, compares and replaces text, with one template per operation shared by the
 * narrow and wide public functions. The public functions supply the string type and, where case
 * matters, the folding function for one character. Most return a new string; the replacing
 * functions and the in-place trims change the caller's text. Case-blind replacing rests on folding
 * that keeps the length, so that positions in the folded copy hold in the original.
 */
#include "common/tessolink/runtime/string_util.h"

#include <cctype>

namespace {

// The length test has to come first: with a longer suffix the subtraction would wrap around and
// compare would throw for a start beyond the text.
template <class String>
bool EndsWith(const String& text, const String& suffix) {
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// tolower / toupper of the C run-time, on bytes taken as unsigned; wide characters above 0xFF unchanged.
char16_t LowerW(char16_t c) { return c <= 0xFF ? static_cast<char16_t>(std::tolower(c)) : c; }
char16_t UpperW(char16_t c) { return c <= 0xFF ? static_cast<char16_t>(std::toupper(c)) : c; }
// The cast matters where char is signed: tolower is undefined for negative values other than EOF.
char LowerA(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char UpperA(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

template <class String>
String TrimRight(const String& text, const String& chars) {
    size_t last = text.find_last_not_of(chars);
    return last == String::npos ? String() : text.substr(0, last + 1);
}

template <class String>
String TrimLeft(const String& text, const String& chars) {
    size_t first = text.find_first_not_of(chars);
    // Without the npos case, substr would throw for a start past the end. With empty `chars` the
    // first character already qualifies and the text comes back whole.
    return first == String::npos ? String() : text.substr(first);
}

// Folds one character into one character, so the result has the same length and positions as the
// input; ReplaceAll depends on this.
template <class String, class Fold>
String Folded(const String& text, Fold fold) {
    String out(text);
    for (auto& c : out) c = fold(c);
    return out;
}

// Matches are looked up in `haystack` but the pieces between them are copied from `text`, so the
// unmatched parts keep their case. Replacing "x" by "-" in "AXbx" without case searches "axbx",
// finds 1 and 3, and builds "A-" and then "b-", giving "A-b-" and a count of 2.
template <class String, class Lower>
int ReplaceAll(String& text, const typename String::value_type* from, const typename String::value_type* to,
               int caseSensitive, Lower lower) {
    // An empty pattern would match at `done` again and again without moving on, so the loop would
    // never end.
    if (from == nullptr || to == nullptr || *from == 0) return 0;
    String pattern(from);
    String search = caseSensitive != 0 ? String() : Folded(text, lower);
    if (caseSensitive == 0) pattern = Folded(pattern, lower);
    const String& haystack = caseSensitive != 0 ? text : search;
    String result;
    int count = 0;
    // End of the last match in the original text; everything before it is already in `result`.
    size_t done = 0;
    for (size_t at = haystack.find(pattern); at != String::npos; at = haystack.find(pattern, done)) {
        result.append(text, done, at - done);
        result += to;
        done = at + pattern.size();
        ++count;
    }
    if (count == 0) return 0;
    result.append(text, done, String::npos);
    // The text stays untouched until this swap, so `to` may even point into it.
    text.swap(result);
    return count;
}

// Equal sizes make b[i] valid for each index of `a`; two empty texts are equal.
template <class String, class Equal>
bool EqualsIgnoringCase(const String& a, const String& b, Equal equal) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!equal(a[i], b[i])) return false;
    }
    return true;
}

template <class String>
void EraseLeading(String& text, const String& chars) {
    size_t first = text.find_first_not_of(chars);
    // When every character is in `chars`, npos as the count erases the whole text.
    text.erase(0, first == String::npos ? String::npos : first);
}

// Only the backslash separates: "a\b.txt" gives "b.txt", "a/b.txt" comes back whole, and a path
// ending in a backslash gives an empty name.
template <class String>
String FileNameFromPath(const String& path) {
    size_t slash = path.rfind(typename String::value_type('\\'));
    return slash == String::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool EndsWithW(const std::u16string& text, const std::u16string& suffix) { return EndsWith(text, suffix); }
bool EndsWithA(const std::string& text, const std::string& suffix) { return EndsWith(text, suffix); }

std::u16string TrimRightW(const std::u16string& text, const std::u16string& chars) { return TrimRight(text, chars); }
std::u16string TrimLeftW(const std::u16string& text, const std::u16string& chars) { return TrimLeft(text, chars); }

std::u16string JoinW(const std::vector<std::u16string>& items, const char16_t* separator) {
    std::u16string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        // Testing the index keeps the separator after an empty first item; a null separator runs
        // the items together.
        if (i > 0 && separator != nullptr) joined += separator;
        joined += items[i];
    }
    return joined;
}

// One pass over the text: since the search resumes after each inserted `to`, the matches are exactly
// the non-overlapping occurrences of `from` in the original text, left to right.
int ReplaceAllW(std::u16string& text, const char16_t* from, const char16_t* to, int caseSensitive) {
    return ReplaceAll(text, from, to, caseSensitive, LowerW);
}

std::u16string ToLowerW(const std::u16string& text) { return Folded(text, LowerW); }

bool ICharEqualsW(char16_t a, char16_t b) { return LowerW(a) == LowerW(b); }
bool ICharEqualsA(char a, char b) { return LowerA(a) == LowerA(b); }
bool IEqualsW(const std::u16string& a, const std::u16string& b) { return EqualsIgnoringCase(a, b, ICharEqualsW); }
bool IEqualsA(const std::string& a, const std::string& b) { return EqualsIgnoringCase(a, b, ICharEqualsA); }

std::string TrimRightA(const std::string& text, const std::string& chars) { return TrimRight(text, chars); }
std::string TrimLeftA(const std::string& text, const std::string& chars) { return TrimLeft(text, chars); }
// Only the two ends are cut: " a b " with " " becomes " a b" and then "a b", the inner space
// staying.
std::u16string TrimW(const std::u16string& text, const std::u16string& chars) {
    return TrimLeft(TrimRight(text, chars), chars);
}
// A null `chars` becomes the empty set, which trims nothing.
std::u16string TrimW(const std::u16string& text, const char16_t* chars) {
    return TrimW(text, std::u16string(chars != nullptr ? chars : u""));
}
std::string TrimA(const std::string& text, const std::string& chars) { return TrimLeft(TrimRight(text, chars), chars); }
std::string TrimA(const std::string& text, const char* chars) { return TrimA(text, std::string(chars != nullptr ? chars : "")); }
std::u16string TrimWhitespaceW(const std::u16string& text) { return TrimW(text, kWhitespaceW); }
std::string TrimWhitespaceA(const std::string& text) { return TrimA(text, kWhitespaceA); }
// The null test must precede the call, since building a string from a null pointer is undefined.
std::u16string TrimWhitespaceCStrW(const char16_t* text) {
    return text != nullptr ? TrimWhitespaceW(text) : std::u16string();
}
std::string TrimWhitespaceCStrA(const char* text) { return text != nullptr ? TrimWhitespaceA(text) : std::string(); }
void TrimLeftInPlaceW(std::u16string& text, const std::u16string& chars) { EraseLeading(text, chars); }
void TrimLeftInPlaceA(std::string& text, const std::string& chars) { EraseLeading(text, chars); }

int ReplaceAllA(std::string& text, const char* from, const char* to, int caseSensitive) {
    return ReplaceAll(text, from, to, caseSensitive, LowerA);
}

std::u16string ToUpperW(const std::u16string& text) { return Folded(text, UpperW); }
std::string ToUpperA(const std::string& text) { return Folded(text, UpperA); }
std::string ToLowerA(const std::string& text) { return Folded(text, LowerA); }

std::u16string FileNameFromPathW(const std::u16string& path) { return FileNameFromPath(path); }
std::string FileNameFromPathA(const std::string& path) { return FileNameFromPath(path); }
