// The requirement-list tokenizer and the version texts on any input: no crash, and the parsed lists hold
// exactly the text's tokens. Input: the requirement text, then optionally "\n" and a version and a range
// for the version functions.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/hostcheck/product_requirements.h"
#include "common/tessolink/hostcheck/version_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) {
        return 0;
    }
    std::string input(reinterpret_cast<const char*>(data), size);
    // The functions below take C strings, so the input is cut at the first NUL; otherwise the
    // token count could include text the parser does not see.
    input.resize(std::strlen(input.c_str()));
    const size_t split = input.find('\n');
    // Without a line feed, split is npos and substr takes the whole input. "a b\n5.1\n5.0" gives
    // the list "a b", version "5.1" and range "5.0"; further line feeds stay in the range.
    const std::string text = input.substr(0, split);
    const std::string rest = split == std::string::npos ? std::string() : input.substr(split + 1);
    const size_t second = rest.find('\n');
    const std::string version = rest.substr(0, second);
    const std::string range = second == std::string::npos ? std::string() : rest.substr(second + 1);

    std::vector<CStringW> antivirus;
    std::vector<CStringW> firewall;
    std::vector<CStringW> os;
    const int parsed = ParseProductList(text.c_str(), antivirus, firewall, os);
    if (parsed != 0 && parsed != 5) {
        __builtin_trap();
    }
    size_t tokens = 0;
    // Tokens are counted independently of the parser, and only a space separates them, so a tab
    // stays inside one. " a  b " counts 2: the trailing space brings i to the end, where nothing
    // is added.
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        if (i < text.size()) {
            ++tokens;
        }
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
    }
    const size_t listed = antivirus.size() + firewall.size() + os.size();
    // Result 0 promises that the three lists together hold as many entries as there are tokens.
    // With result 5 they may hold fewer, but still not more.
    if ((parsed == 0 && listed != tokens) || listed > tokens) {
        __builtin_trap();
    }

    std::vector<int> parts;
    // Even an empty version text must parse and give at least one part.
    if (ParseVersion(version.c_str(), parts) != 1 || parts.empty()) {
        __builtin_trap();
    }
    const int order = CompareVersions(version.c_str(), range.c_str());
    // Swapping the arguments must give the exact negative, so 1 one way needs -1 the other, and a
    // version must equal itself.
    if (order != -CompareVersions(range.c_str(), version.c_str()) || CompareVersions(version.c_str(), version.c_str()) != 0) {
        __builtin_trap();
    }
    // Only the form of the answer is checked, not whether the version really lies in the range.
    const int inRange = IsVersionInRange(version.c_str(), range.c_str());
    if (inRange != 0 && inRange != 1) {
        __builtin_trap();
    }
    return 0;
}
