/*
 * Turns version texts into lists of numbers and orders them. CompareVersions parses both sides
 * afresh through ParseVersion, and IsVersionInRange splits a range at its dash and asks
 * CompareVersions about each bound that is present. No state outlives a call.
 */
#include "common/tessolink/hostcheck/version_text.h"

#include <cstdint>
#include <string>

#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"

namespace {

// The tail is cut before the head, so that the index in `first` still fits the text when it is
// used.
void TrimDots(std::u16string& text) {
    const size_t first = text.find_first_not_of(u'.');
    if (first == std::u16string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(u'.') + 1);
    text.erase(0, first);
}

}  // namespace

int ParseVersion(const char* text, std::vector<int>& parts) {
    std::u16string rest = AnsiToWideString(text);
    TrimDots(rest);
    // After trimming, the text neither starts nor ends with a dot, so each dot found has a digit
    // group before it and something after it. For "1..2" the first dot is at 1: 1 is stored,
    // characters 0 to 2 are erased and "2" is left for the last push.
    for (size_t dot = rest.find(u'.'); dot != std::u16string::npos && dot >= 1; dot = rest.find(u'.')) {
        parts.push_back(_wtol(rest.substr(0, dot).c_str()));
        rest.erase(0, rest.find_first_not_of(u'.', dot));
    }
    parts.push_back(_wtol(rest.c_str()));
    return 1;
}

int CompareVersions(const char* a, const char* b) {
    std::vector<int> left;
    std::vector<int> right;
    ParseVersion(a, left);
    ParseVersion(b, right);
    const size_t common = left.size() < right.size() ? left.size() : right.size();
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<uint32_t>(left[i]);
        const auto y = static_cast<uint32_t>(right[i]);
        if (x != y) {
            return x > y ? 1 : -1;
        }
    }
    const std::vector<int>& longer = left.size() > right.size() ? left : right;
    for (size_t i = common; i < longer.size(); ++i) {
        if (longer[i] != 0) {
            return &longer == &left ? 1 : -1;
        }
    }
    return 0;
}

int IsVersionInRange(const char* version, const char* range) {
    if (version == nullptr || *version == '\0') {
        return 0;
    }
    const std::string text = range != nullptr ? range : "";
    // Only the first dash splits; a later one stays in the upper bound.
    const size_t dash = text.find('-');
    const std::string lower = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string upper = dash == std::string::npos ? std::string() : text.substr(dash + 1);
    if (!lower.empty() && !upper.empty()) {
        return CompareVersions(lower.c_str(), version) <= 0 && CompareVersions(upper.c_str(), version) >= 0 ? 1 : 0;
    }
    if (!lower.empty()) {
        return CompareVersions(lower.c_str(), version) <= 0 ? 1 : 0;
    }
    // An empty range also ends here: its empty upper bound parses as a single 0.
    return CompareVersions(upper.c_str(), version) >= 0 ? 1 : 0;
}
