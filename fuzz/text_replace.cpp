// ReplaceAllW / ReplaceAllA on any text, pattern and replacement (separated by 0xFF bytes): the count is
// the number of non-overlapping occurrences, the length changes by exactly that many replacements,
// and replacing a pattern by itself changes nothing.
#include <cstdint>
#include <string>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/string_util.h"
#include "fuzz/text_fuzz_check.h"

namespace {

// The search resumes after the end of each match, so "aaaa" holds "aa" twice (at 0 and 2), not
// three times. An empty pattern would match at the same place forever, so callers must rule it out
// first.
size_t Occurrences(const std::u16string& text, const std::u16string& pattern) {
    size_t count = 0;
    for (size_t at = text.find(pattern); at != std::u16string::npos; at = text.find(pattern, at + pattern.size())) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool caseSensitive = (data[0] & 1) != 0;
    std::string parts[3];
    int part = 0;
    for (size_t i = 1; i < size; ++i) {
        // Only the first two 0xFF bytes separate; later ones belong to the replacement. Zero bytes
        // are dropped because the patterns are passed as C strings and would end early.
        if (data[i] == 0xFF && part < 2) {
            ++part;
        } else if (data[i] != 0) {
            parts[part] += static_cast<char>(data[i]);
        }
    }
    std::u16string text = Utf8ToWString(parts[0]);
    std::u16string from = Utf8ToWString(parts[1]);
    std::u16string to = Utf8ToWString(parts[2]);

    std::u16string replaced = text;
    int count = ReplaceAllW(replaced, from.c_str(), to.c_str(), caseSensitive ? 1 : 0);
    if (from.empty()) {
        TEXT_FUZZ_CHECK(count == 0 && replaced == text);
        return 0;
    }
    size_t expected = caseSensitive ? Occurrences(text, from) : Occurrences(ToLowerW(text), ToLowerW(from));
    TEXT_FUZZ_CHECK(static_cast<size_t>(count) == expected);
    // Adding on both sides avoids an unsigned difference going below zero. Replacing "X" by "yyy"
    // in "aXbX" gives 8 + 2*1 == 4 + 2*3.
    TEXT_FUZZ_CHECK(replaced.size() + count * from.size() == text.size() + count * to.size());
    std::u16string same = text;
    // Case must count here: ignoring it could rewrite "AB" as "ab" and change the text.
    ReplaceAllW(same, from.c_str(), from.c_str(), 1);
    TEXT_FUZZ_CHECK(same == text);

    std::string narrow = parts[0];
    int narrowCount = ReplaceAllA(narrow, parts[1].c_str(), parts[2].c_str(), caseSensitive ? 1 : 0);
    TEXT_FUZZ_CHECK(narrow.size() + narrowCount * parts[1].size() == parts[0].size() + narrowCount * parts[2].size());
    return 0;
}
