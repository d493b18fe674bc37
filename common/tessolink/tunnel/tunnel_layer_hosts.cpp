/*
 * Decides whether a host is covered by a list of entries separated by spaces, commas or
 * semicolons. IsHostInList cuts the list into entries and stops at the first match. An entry with
 * a slash is compared as an IPv4 network, another one as a name pattern by MatchHostPattern, which
 * can also be called by itself.
 */
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/winsock.h"

namespace {

constexpr size_t kNetworkPartMax = 63;

bool SameHostCharacter(char h, char p) {
    if (h == p) {
        return true;
    }
    // Folds ASCII letters by hand, so the result does not depend on the locale as toupper would.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(h) == upper(p);
}

bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == ';';
}

// "a.b.c.d" in host order; false when it is not a dotted address.
bool ParseIpv4(const std::string& text, uint32_t& out) {
    in_addr address{};
    if (inet_aton(text.c_str(), &address) == 0) {
        return false;
    }
    out = ntohl(address.s_addr);
    return true;
}

// Both sides must parse as numeric addresses. Nothing is looked up, so a host name does not match
// a network entry.
bool MatchesNetwork(const char* host, const std::string& entry, size_t slash) {
    const std::string network = entry.substr(0, slash);
    const std::string prefixText = entry.substr(slash + 1);
    if (network.size() > kNetworkPartMax || prefixText.size() > kNetworkPartMax) {
        return false;
    }
    uint32_t net = 0;
    uint32_t address = 0;
    if (!ParseIpv4(network, net) || !ParseIpv4(host, address)) {
        return false;
    }
    char* end = nullptr;
    const long prefix = std::strtol(prefixText.c_str(), &end, 10);
    if (prefix < 1 || prefix > 32) {
        return false;
    }
    const uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
    return (net & mask) == (address & mask);
}

}  // namespace

// The three-way star of the pattern language, computed bottom-up over (host position, pattern position)
// with one row kept, instead of by recursion, which is exponential on patterns with many stars.
int MatchHostPattern(const char* host, const char* patternBegin, const char* patternEnd) {
    if (host == nullptr || patternBegin == nullptr || patternEnd == nullptr || patternEnd < patternBegin) {
        return 0;
    }
    const size_t m = static_cast<size_t>(patternEnd - patternBegin);
    const char* h = host;
    if (*h != '\0' && m > 0 && patternBegin[0] == '.') {
        // A leading dot stands for the host's first label.
        while (*h != '\0' && *h != '.') {
            ++h;
        }
        if (*h == '\0') {
            return 0;
        }
    }
    const size_t n = std::strlen(h);
    const char* p = patternBegin;
    // next[j] = match(i + 1, j), row[j] = match(i, j).
    std::vector<unsigned char> next(m + 1);
    std::vector<unsigned char> row(m + 1);
    for (size_t j = 0; j <= m; ++j) {
        // An empty rest of the pattern or one last star matches the end of the host, so "a*"
        // matches "a".
        next[j] = j == m ? 1 : (m - j == 1 && p[j] == '*' ? 1 : 0);  // host used up
    }
    for (size_t i = n; i-- > 0;) {
        row[m] = 0;  // host left, pattern used up
        for (size_t j = m; j-- > 0;) {
            if (p[j] == '*') {
                // The star takes this character and stays, stands for nothing, or takes this
                // character and ends. row[j + 1] is already filled because j runs downwards.
                row[j] = next[j] | row[j + 1] | next[j + 1];
            } else {
                row[j] = SameHostCharacter(h[i], p[j]) ? next[j + 1] : 0;
            }
        }
        // The finished row becomes the "next" of the character before it. After the loop the
        // answer is therefore in next[0], also for an empty host, where the loop does not run.
        row.swap(next);
    }
    return next[0];
}

int IsHostInList(const char* host, const char* list) {
    if (host == nullptr || list == nullptr) {
        return 0;
    }
    // An empty host counts as listed, even when the list is empty.
    if (*host == '\0') {
        return 1;
    }
    const char* cursor = list;
    while (*cursor != '\0') {
        while (IsSeparator(*cursor)) {
            ++cursor;
        }
        const char* begin = cursor;
        while (*cursor != '\0' && !IsSeparator(*cursor)) {
            ++cursor;
        }
        // Only separators were left, so the list has ended without another entry.
        if (begin == cursor) {
            break;
        }
        const std::string entry(begin, cursor);
        const size_t slash = entry.rfind('/');
        const bool matched = slash != std::string::npos ? MatchesNetwork(host, entry, slash)
                                                        : MatchHostPattern(host, begin, cursor) == 1;
        if (matched) {
            return 1;
        }
    }
    return 0;
}
