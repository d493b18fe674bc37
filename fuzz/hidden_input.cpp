// GetHiddenInputValue, the extraction helpers and the log masking on any text: a value found is a part
// of the page, and masking keeps the length and leaves no character of a masked value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/tessolink/session/login_page_text.h"

using namespace tessolink::session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CString page = PageTextOfBytes(bytes);
    // The empty name is tried as well. A non-zero result must come with a value that is not empty
    // and occurs somewhere in the page.
    for (const char16_t* name : {u"magic", u"reqid", u"grpid", u"username", u""}) {
        CString value;
        if (GetHiddenInputValue(page, name, value) != 0 &&
            (value.IsEmpty() || page.View().find(value.View()) == std::u16string_view::npos)) {
            std::fprintf(stderr, "hidden input value not in the page\n");
            std::abort();
        }
    }
    CString between;
    if (ExtractBetweenW(page, u"='", u"'", between) != 0 &&
        page.View().find(between.View()) == std::u16string_view::npos)
        std::abort();
    std::string narrow;
    CString field;
    if (ExtractBetweenA(bytes, "=", "&", narrow) != 0 && bytes.find(narrow) == std::string::npos) std::abort();
    // Both helpers get the same bytes and markers, but one yields a CString and the other a byte
    // string, so only the lengths are compared, one character per byte.
    if (ExtractFieldA(bytes, "=", "&", field) != 0 && field.GetLength() != static_cast<int>(narrow.size()))
        std::abort();

    // Masking works in place, so it gets a copy and the untouched page still tells where the
    // credential starts. Equal lengths are checked first because the loop below uses a position
    // from page as an index into masked.
    CString masked = page;
    MaskCredentialsInLogText(masked);
    if (masked.GetLength() != page.GetLength()) std::abort();
    int at = page.Find(u"credential=");
    if (at >= 0) {
        // The marker is 11 characters long, so the value starts at at + 11 and runs to '&', '?' or
        // the end. For "credential=ab&x" the characters at 11 and 12 must be '*' and the scan
        // stops at 13.
        for (int i = at + 11; i < masked.GetLength() && masked.GetAt(i) != u'&' && masked.GetAt(i) != u'?'; ++i) {
            if (masked.GetAt(i) != u'*') {
                std::fprintf(stderr, "an unmasked credential character\n");
                std::abort();
            }
        }
    }
    char* copy = DupWideAsUtf8(page.GetString());
    if (copy == nullptr) std::abort();
    std::free(copy);
    return 0;
}
