// Wide-text comparison of the tunnel layer's names (service names, RAS entry names): ASCII letters
// compare without case, everything else exactly.
#pragma once

namespace tessolink::tunnel {

inline bool SameNameNoCase(const char16_t* a, const char16_t* b) {
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (fold(*a) != fold(*b)) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace tessolink::tunnel
