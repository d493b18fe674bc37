// TunnelMatchWildcard against a plain recursive reference of the same language, on inputs short enough
// for the reference; the matcher under test must agree on every input.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/tessolink/tunnel/process_helpers.h"

namespace {

bool Reference(const char* t, const char* p) {
    if (*p == '\0') {
        return *t == '\0';
    }
    if (*p == '*') {
        // A run of stars matches what one star matches; trying each star of a run in turn would make the
        // reference itself exponential on a pattern of stars.
        while (p[1] == '*') {
            ++p;
        }
        return Reference(t, p + 1) || (*t != '\0' && Reference(t + 1, p));
    }
    if (*p == '\\') {
        if (p[1] == '\0') {
            return Reference(t, p + 1);
        }
        ++p;
    } else if (*p == '?') {
        return *t != '\0' && Reference(t + 1, p + 1);
    }
    return *t != '\0' && std::tolower(static_cast<unsigned char>(*t)) == std::tolower(static_cast<unsigned char>(*p)) &&
           Reference(t + 1, p + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    std::string input(reinterpret_cast<const char*>(data), size);
    input.resize(std::strlen(input.c_str()));
    const size_t split = input.find('\n');
    const std::string text = input.substr(0, split);
    const std::string pattern = split == std::string::npos ? std::string() : input.substr(split + 1);
    const int result = TunnelMatchWildcard(text.c_str(), pattern.c_str());
    if (text.size() <= 24 && pattern.size() <= 12) {
        if ((result == 1) != Reference(text.c_str(), pattern.c_str())) {
            __builtin_trap();
        }
    }
    return 0;
}
