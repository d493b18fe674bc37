/*
 * Matches a text against a wildcard pattern by first turning the pattern into tokens, with escapes
 * resolved and letters folded, and then walking text and tokens side by side.
 */
#include <cctype>
#include <vector>

#include "common/tessolink/tunnel/process_helpers.h"

namespace {

struct PatternToken {
    enum Kind { Literal, AnyOne, AnyRun } kind;
    unsigned char folded;
};

unsigned char Fold(char c) {
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

std::vector<PatternToken> Tokenize(const char* pattern) {
    std::vector<PatternToken> tokens;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '\\') {
            if (p[1] == '\0') {
                break;  // a final backslash escapes nothing
            }
            ++p;
            tokens.push_back({PatternToken::Literal, Fold(*p)});
        } else if (*p == '*') {
            tokens.push_back({PatternToken::AnyRun, 0});
        } else if (*p == '?') {
            tokens.push_back({PatternToken::AnyOne, 0});
        } else {
            tokens.push_back({PatternToken::Literal, Fold(*p)});
        }
    }
    return tokens;
}

}  // namespace

// Greedy matching with a return to the last star: each star is resumed at most once per text position, so
// hostile patterns cannot make it exponential.
int TunnelMatchWildcard(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) {
        return 0;
    }
    const std::vector<PatternToken> tokens = Tokenize(pattern);
    size_t t = 0;
    size_t p = 0;
    size_t starToken = SIZE_MAX;
    size_t starText = 0;
    while (text[t] != '\0') {
        if (p < tokens.size() && tokens[p].kind == PatternToken::AnyRun) {
            // A star starts out matching nothing; the two variables remember where to resume if
            // that proves too short.
            starToken = p++;
            starText = t;
        } else if (p < tokens.size() &&
                   (tokens[p].kind == PatternToken::AnyOne || tokens[p].folded == Fold(text[t]))) {
            ++p;
            ++t;
        } else if (starToken != SIZE_MAX) {
            // Let the last star take one more character and retry behind it. With "a*bc" and
            // "abbc", c meets the second b, so starText goes from 1 to 2 and "bc" then matches.
            p = starToken + 1;
            t = ++starText;
        } else {
            return 0;
        }
    }
    // Once the text is used up only stars may remain, so "ab*" accepts "ab".
    while (p < tokens.size() && tokens[p].kind == PatternToken::AnyRun) {
        ++p;
    }
    return p == tokens.size() ? 1 : 0;
}
