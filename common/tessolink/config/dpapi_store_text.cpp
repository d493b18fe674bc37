// The store's text helpers: the legacy "Enc " test and the display name of a certificate subject.
#include <string_view>

#include "common/tessolink/config/dpapi_store.h"

int IsLegacyEncText(const WCHAR* text, DWORD length) {
    if (text == nullptr || length < 5 || text[length - 1] != 0) return 0;
    return std::u16string_view(text, 4) == u"Enc " ? 1 : 0;
}

namespace {

// Where the display name starts: after "CN=", else "OU=", else "E=", else after the first "=" and the
// spaces behind it; npos when the subject has none of them.
size_t NameStart(std::u16string_view subject) {
    for (std::u16string_view tag : {std::u16string_view(u"CN="), std::u16string_view(u"OU="), std::u16string_view(u"E=")}) {
        const size_t at = subject.find(tag);
        if (at != std::u16string_view::npos) return at + tag.size();
    }
    size_t at = subject.find(u'=');
    if (at == std::u16string_view::npos) return at;
    ++at;
    while (at < subject.size() && subject[at] == u' ') ++at;
    return at;
}

}  // namespace

WCHAR* GetCertSubjectDisplayName(const WCHAR* subject, WCHAR* out, int capacity) {
    if (out == nullptr || capacity < 1) return out;
    out[0] = 0;
    if (subject == nullptr) return out;
    const std::u16string_view text(subject);
    size_t at = NameStart(text);
    if (at == std::u16string_view::npos) return out;
    size_t written = 0;
    size_t taken = 0;
    bool quoted = false;
    const size_t limit = static_cast<size_t>(capacity) - 1;
    for (; at < text.size() && taken < limit; ++at, ++taken) {
        const char16_t c = text[at];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (c == u'\r' || c == u'\n' || (!quoted && c == u',')) break;
        out[written++] = c;
    }
    out[written] = 0;
    return out;
}
