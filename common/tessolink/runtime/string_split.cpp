/*
 * Cuts narrow or wide text into pieces and glues pieces back together, for several kinds of
 * container. The public functions mostly just fix the types: splits into a caller's container go
 * through SplitInto to Tokenise, which finds the pieces and hands them one at a time to a
 * callback. SplitByCharW calls Tokenise directly, and the joins end in Join or JoinMap. No state
 * is kept between calls.
 */
#include "common/tessolink/runtime/string_split.h"

namespace {

// Each delimiter character ends a piece on its own, so "a,,b" on "," yields "a", "" and "b", and
// the empty one reaches `add` only with keepEmpty. With no delimiters the search finds nothing and
// the whole text is one piece.
template <class String, class Add>
void Tokenise(const String& text, const String& delimiters, bool keepEmpty, Add add) {
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of(delimiters, start);
        String piece = text.substr(start, end == String::npos ? String::npos : end - start);
        if (keepEmpty || !piece.empty()) add(std::move(piece));
        if (end == String::npos) return;
        // After a delimiter at the very end, start equals the text's size, which substr still
        // accepts, so "a," yields a last empty piece.
        start = end + 1;
    }
}

// Inserting at end() appends to a vector or deque; for a set it is only a position hint, so the
// set still sorts the pieces and drops duplicates.
template <class String, class Container>
void SplitInto(const String& text, Container& out, const String& delimiters, bool keepEmpty) {
    Tokenise(text, delimiters, keepEmpty, [&out](String piece) { out.insert(out.end(), std::move(piece)); });
}

template <class String, class Container>
String Join(const Container& items, const typename String::value_type* separator) {
    String joined;
    // A flag, not a test for empty output: {"", "a"} with "," has to give ",a".
    bool first = true;
    for (const String& item : items) {
        if (!first && separator != nullptr) joined += separator;
        joined += item;
        first = false;
    }
    return joined;
}

// Entries come in the map's key order and are copied without escaping: a=1 and b=2 with ";" give
// "a=1;b=2".
template <class String, class Map>
String JoinMap(const Map& entries, const typename String::value_type* separator) {
    String joined;
    bool first = true;
    for (const auto& [key, value] : entries) {
        if (!first && separator != nullptr) joined += separator;
        joined += key;
        joined += typename String::value_type('=');
        joined += value;
        first = false;
    }
    return joined;
}

}  // namespace

// A null `delimiters` counts as an empty set, so the text is not cut.
void SplitW(const std::u16string& text, std::vector<std::u16string>& out, const char16_t* delimiters, bool keepEmpty) {
    SplitInto(text, out, std::u16string(delimiters != nullptr ? delimiters : u""), keepEmpty);
}
void SplitW(const std::u16string& text, std::vector<std::u16string>& out, const std::u16string& delimiters,
            bool keepEmpty) {
    SplitInto(text, out, delimiters, keepEmpty);
}
void SplitA(const std::string& text, std::vector<std::string>& out, const char* delimiters, bool keepEmpty) {
    SplitInto(text, out, std::string(delimiters != nullptr ? delimiters : ""), keepEmpty);
}
void SplitA(const std::string& text, std::vector<std::string>& out, const std::string& delimiters, bool keepEmpty) {
    SplitInto(text, out, delimiters, keepEmpty);
}
void SplitToSetW(const std::u16string& text, std::set<std::u16string>& out, const std::u16string& delimiters,
                 bool keepEmpty) {
    SplitInto(text, out, delimiters, keepEmpty);
}
void SplitToSetA(const std::string& text, std::set<std::string>& out, const std::string& delimiters, bool keepEmpty) {
    SplitInto(text, out, delimiters, keepEmpty);
}
void SplitToDequeW(const std::u16string& text, std::deque<std::u16string>& out, const std::u16string& delimiters,
                   bool keepEmpty) {
    SplitInto(text, out, delimiters, keepEmpty);
}
void SplitToDequeA(const std::string& text, std::deque<std::string>& out, const std::string& delimiters,
                   bool keepEmpty) {
    SplitInto(text, out, delimiters, keepEmpty);
}

std::vector<std::u16string> SplitByCharW(const std::u16string& text, char16_t c) {
    std::vector<std::u16string> pieces;
    // The one-character string is built by count, so a zero `c` works as a delimiter too.
    Tokenise(text, std::u16string(1, c), true, [&pieces](std::u16string piece) { pieces.push_back(std::move(piece)); });
    return pieces;
}

std::string JoinA(const std::vector<std::string>& items, const char* separator) {
    return Join<std::string>(items, separator);
}
std::u16string JoinSetW(const std::set<std::u16string>& items, const char16_t* separator) {
    return Join<std::u16string>(items, separator);
}
std::string JoinSetA(const std::set<std::string>& items, const char* separator) {
    return Join<std::string>(items, separator);
}
std::u16string JoinDequeW(const std::deque<std::u16string>& items, const char16_t* separator) {
    return Join<std::u16string>(items, separator);
}
std::string JoinDequeA(const std::deque<std::string>& items, const char* separator) {
    return Join<std::string>(items, separator);
}
std::u16string JoinMapW(const std::map<std::u16string, std::u16string>& entries, const char16_t* separator) {
    return JoinMap<std::u16string>(entries, separator);
}
std::string JoinMapA(const std::map<std::string, std::string>& entries, const char* separator) {
    return JoinMap<std::string>(entries, separator);
}
