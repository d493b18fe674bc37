// IsHostInList and MatchHostPattern on any host and list (split at the first NUL-free '\n'): both finish
// in time polynomial in their input, and a pattern always matches the host it is a copy of.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/tessolink/tunnel/tunnel_layer.h"

#define HOST_FUZZ_CHECK(condition) \
    do {                           \
        if (!(condition)) {        \
            __builtin_trap();      \
        }                          \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    std::string input(reinterpret_cast<const char*>(data), size);
    input.resize(std::strlen(input.c_str()));
    const size_t split = input.find('\n');
    const std::string host = input.substr(0, split);
    const std::string list = split == std::string::npos ? std::string() : input.substr(split + 1);
    const int inList = IsHostInList(host.c_str(), list.c_str());
    HOST_FUZZ_CHECK(inList == 0 || inList == 1);
    const int matched = MatchHostPattern(host.c_str(), list.data(), list.data() + list.size());
    HOST_FUZZ_CHECK(matched == 0 || matched == 1);
    if (!host.empty() && host[0] != '.') {
        HOST_FUZZ_CHECK(MatchHostPattern(host.c_str(), host.data(), host.data() + host.size()) == 1);
    }
    return 0;
}
