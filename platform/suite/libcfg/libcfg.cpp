/*
 * Feeds a text byte by byte into a running 32-bit hash. The narrow entry point passes its bytes on
 * as they are, while the wide one joins surrogate pairs and encodes each code point as UTF-8 on
 * the fly, so neither needs a converted copy. Both add to one atomic counter before the null
 * check, so null texts are counted too.
 */
#include "platform/suite/libcfg/libcfg.h"

#include <atomic>

namespace {

constexpr DWORD kOffsetBasis = 2166136261u;
constexpr DWORD kPrime = 16777619u;

std::atomic<int> g_hashCalls{0};

DWORD Mix(DWORD hash, uint8_t byte) { return (hash ^ byte) * kPrime; }

DWORD MixCodePoint(DWORD hash, uint32_t code) {
    if (code < 0x80) return Mix(hash, static_cast<uint8_t>(code));
    if (code < 0x800) {
        // U+00E9 gives 0xC0 | 3 = 0xC3 here and 0x80 | 0x29 = 0xA9 in the shared last step.
        hash = Mix(hash, static_cast<uint8_t>(0xC0 | (code >> 6)));
    } else if (code < 0x10000) {
        hash = Mix(hash, static_cast<uint8_t>(0xE0 | (code >> 12)));
        hash = Mix(hash, static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F)));
    } else {
        hash = Mix(hash, static_cast<uint8_t>(0xF0 | (code >> 18)));
        hash = Mix(hash, static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F)));
        hash = Mix(hash, static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F)));
    }
    return Mix(hash, static_cast<uint8_t>(0x80 | (code & 0x3F)));
}

}  // namespace

namespace standin::libcfg {
int HashCalls() { return g_hashCalls.load(); }
}  // namespace standin::libcfg

extern "C" DWORD cfg_hash_string(const char* text) {
    g_hashCalls.fetch_add(1);
    DWORD hash = kOffsetBasis;
    if (text == nullptr) return hash;
    for (const char* p = text; *p != 0; ++p) hash = Mix(hash, static_cast<uint8_t>(*p));
    return hash;
}

extern "C" DWORD cfg_hash_stringW(const WCHAR* text) {
    g_hashCalls.fetch_add(1);
    DWORD hash = kOffsetBasis;
    if (text == nullptr) return hash;
    for (const WCHAR* p = text; *p != 0; ++p) {
        uint32_t code = *p;
        if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        hash = MixCodePoint(hash, code);
    }
    return hash;
}
