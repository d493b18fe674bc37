// MatchWildcard against the recursive matcher it stands in for, on inputs short enough for the recursion:
// "*" tries the rest from every position, "?" takes one character, "\" escapes the next one, a single
// trailing "\" matches nothing, and the text may end before a run of stars. Input: text, a line feed, the
// pattern.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/system_utils.h"

namespace {

int Fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

int Recursive(const char* t, const char* p) {
    while (*t != '\0') {
        if (*p == '\0') return 0;
        if (*p == '*') {
            // A run of stars matches what one star matches; trying each star of a run in turn would make
            // the reference itself exponential on a pattern of stars.
            while (p[1] == '*') ++p;
            if (p[1] == '\0') return 1;
            for (const char* s = t; *s != '\0'; ++s) {
                if (Recursive(s, p + 1)) return 1;
            }
            return 0;
        }
        if (*p != '?') {
            if (*p == '\\') {
                ++p;
                if (*p == '\0') return 0;
            }
            if (Fold(*p) != Fold(*t)) return 0;
        }
        ++p;
        ++t;
    }
    while (*p == '*') ++p;
    return *p == '\0' ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    input.resize(std::strlen(input.c_str()));
    const size_t split = input.find('\n');
    const std::string text = input.substr(0, split);
    const std::string pattern = split == std::string::npos ? std::string() : input.substr(split + 1);
    const int result = MatchWildcard(text.c_str(), pattern.c_str());
    if (text.size() <= 24 && pattern.size() <= 12 && result != Recursive(text.c_str(), pattern.c_str())) {
        __builtin_trap();
    }
    return 0;
}
