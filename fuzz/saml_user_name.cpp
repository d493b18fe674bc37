// ReadSamlUserName on any portal reply: a name it reads fits the tunnel service's buffer, is never
// longer than the text it came from, holds no NUL and no unpaired surrogate, and a failure leaves the
// name alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/tessolink/session/saml_login.h"

using namespace tessolink::session;

namespace {

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

bool SurrogatesPaired(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string portal(reinterpret_cast<const char*>(data), size);
    std::u16string name = u"before";
    const int code = ReadSamlUserName(portal, name);
    if (code != 0) {
        if (code < kSamlNoUserKey - 3 || code > kSamlNoUserKey) Fail("a code outside -6011..-6008");
        if (name != u"before") Fail("a failure changed the name");
        return 0;
    }
    if (name.size() > static_cast<size_t>(kSamlUserNameMaxLength)) Fail("name over 260 characters");
    if (name.size() > size) Fail("name longer than the reply");
    if (name.find(u'\0') != std::u16string::npos) Fail("NUL inside the name");
    if (!SurrogatesPaired(name)) Fail("unpaired surrogate in the name");
    return 0;
}
