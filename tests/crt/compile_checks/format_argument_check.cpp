// Compiled by CTest, once per CHECK_CASE: case 0 must compile, every other case must stop at the
// argument gate of the printf-style templates.
#include <string>
#include <string_view>
#include <vector>

#include "platform/crt/printf.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"

namespace {

// A plain struct has no printf form, so passing it by value must be stopped; case 5 takes a
// pointer to its member.
struct PlainRecord {
    int a;
    int b;
};

enum class Level : unsigned char { Info = 2 };

// Never called: compiling it is the whole test.
[[maybe_unused]] void Check() {
    char narrow[64];
    WCHAR wide[64];
#if CHECK_CASE == 0
    // String objects are passed to %s without a cast, and a scoped enum to %d; a bare nullptr is
    // accepted too.
    CString name(u"tunnel");
    CStringA host("gw");
    std::u16string user = u"user";
    std::string realm = "realm";
    SecureWString secret(u"pw");
    swprintf_s(wide, u"%s %s %s %d %p %f %d", name, user, secret, 5, static_cast<void*>(wide), 1.5f, Level::Info);
    _snprintf(narrow, sizeof narrow, "%s %s %s %c", host, realm, "literal", 'x');
    _snwprintf_s(wide, 64, _TRUNCATE, u"%s", nullptr);
#elif CHECK_CASE == 1
    PlainRecord record{1, 2};
    _snprintf(narrow, sizeof narrow, "%d", record);
#elif CHECK_CASE == 2
    // A view need not end in a NUL, so it cannot serve as a C string.
    std::u16string_view view = u"view";
    swprintf_s(wide, u"%s", view);
#elif CHECK_CASE == 3
    std::vector<int> numbers{1};
    _scprintf("%p", numbers);
#elif CHECK_CASE == 4
    CString name(u"x");
    CString formatted;
    // The valid name after the view must not rescue the call: every argument has to pass.
    formatted.Format(u"%s", std::u16string_view(u"v"), name);
#elif CHECK_CASE == 5
    // A pointer to member is not an address, so %p must refuse it.
    int PlainRecord::*member = &PlainRecord::a;
    sprintf_s(narrow, "%p", member);
#endif
    (void)narrow;
    (void)wide;
}

}  // namespace
