#include <vector>

#include "common/tessolink/hostcheck/system_utils.h"

namespace {

// A pattern read once into steps, so that escapes are settled before matching.
struct Step {
    enum Kind { Literal, AnyOne, AnyRun, Nothing } kind;
    unsigned char folded;
};

// ASCII case folding, as the "C" locale's tolower; bytes above 0x7F stay as they are.
unsigned char Fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

std::vector<Step> Steps(const char* pattern) {
    std::vector<Step> steps;
    for (const char* p = pattern; *p != '\0'; ++p) {
        switch (*p) {
            case '*':
                steps.push_back({Step::AnyRun, 0});
                break;
            case '?':
                steps.push_back({Step::AnyOne, 0});
                break;
            case '\\':
                if (p[1] == '\0') {
                    steps.push_back({Step::Nothing, 0});  // escapes nothing, so nothing can match it
                    return steps;
                }
                ++p;
                steps.push_back({Step::Literal, Fold(*p)});
                break;
            default:
                steps.push_back({Step::Literal, Fold(*p)});
                break;
        }
    }
    return steps;
}

bool Takes(const Step& step, char c) {
    return step.kind == Step::AnyOne || (step.kind == Step::Literal && step.folded == Fold(c));
}

}  // namespace

// Greedy, going back to the last star on a mismatch: a later star makes earlier ones final (whatever they
// matched, the rest only has to match after it), so the time stays O(text × pattern) for any pattern where
// trying every split of every star would be exponential.
int MatchWildcard(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) {
        return 0;
    }
    const std::vector<Step> steps = Steps(pattern);
    size_t t = 0;
    size_t s = 0;
    size_t starStep = SIZE_MAX;
    size_t starText = 0;
    while (text[t] != '\0') {
        if (s < steps.size() && steps[s].kind == Step::AnyRun) {
            starStep = s++;
            starText = t;
        } else if (s < steps.size() && Takes(steps[s], text[t])) {
            ++s;
            ++t;
        } else if (starStep != SIZE_MAX) {
            s = starStep + 1;
            t = ++starText;
        } else {
            return 0;
        }
    }
    while (s < steps.size() && steps[s].kind == Step::AnyRun) {
        ++s;
    }
    return s == steps.size() ? 1 : 0;
}
