#include "common/tessolink/session/login_page_text.h"

#include <cstdlib>

#include "common/tessolink/runtime/string_convert.h"

namespace tessolink::session {

namespace {

// The keys whose values a logged request must never show, in the order they are masked.
constexpr const char16_t* CredentialMaskKeys[] = {u"username=", u"credential=", u"credential2=", u"user=",
                                                  u"grpname=", nullptr};

template <class Char>
MarkerScan ScanBetweenOf(std::basic_string_view<Char> text, std::basic_string_view<Char> start,
                         std::basic_string_view<Char> end, size_t& first, size_t& length) {
    size_t at = text.find(start);
    if (at == std::basic_string_view<Char>::npos) return MarkerScan::NoStart;
    size_t from = at + start.size();
    size_t to = text.find(end, from);
    if (to == std::basic_string_view<Char>::npos) return MarkerScan::NoEnd;
    first = from;
    length = to - from;
    return MarkerScan::Found;
}

std::u16string_view ViewOf(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

std::string_view ViewOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace

MarkerScan ScanBetween(std::string_view text, std::string_view start, std::string_view end, size_t& first,
                       size_t& length) {
    return ScanBetweenOf(text, start, end, first, length);
}

MarkerScan ScanBetween(std::u16string_view text, std::u16string_view start, std::u16string_view end,
                       size_t& first, size_t& length) {
    return ScanBetweenOf(text, start, end, first, length);
}

char* DupWideAsUtf8(const char16_t* text) {
    if (text == nullptr) return static_cast<char*>(std::calloc(1, 1));
    return WideToUtf8Alloc(text);
}

void MaskCredentialsInLogText(CString& text) {
    for (const char16_t* const* key = CredentialMaskKeys; *key != nullptr; ++key) {
        int at = text.Find(*key);
        if (at < 0) continue;
        for (int i = at + static_cast<int>(std::char_traits<char16_t>::length(*key)); i < text.GetLength(); ++i) {
            char16_t c = text.GetAt(i);
            if (c == u'&' || c == u'?') break;
            text.SetAt(i, u'*');
        }
    }
}

int ExtractBetweenW(const CString& text, const char16_t* start, const char16_t* end, CString& out) {
    size_t first = 0;
    size_t length = 0;
    if (start == nullptr || end == nullptr) return 0;
    if (ScanBetween(text.View(), ViewOf(start), ViewOf(end), first, length) != MarkerScan::Found) return 0;
    out = CString(text.View().substr(first, length));
    return 1;
}

int ExtractFieldA(const std::string& text, const char* start, const char* end, CString& out) {
    size_t first = 0;
    size_t length = 0;
    if (start == nullptr || end == nullptr) return 0;
    if (ScanBetween(std::string_view(text), ViewOf(start), ViewOf(end), first, length) != MarkerScan::Found)
        return 0;
    out = PageTextOfBytes(std::string_view(text).substr(first, length));
    return 1;
}

int ExtractBetweenA(const std::string& text, const char* start, const char* end, std::string& out) {
    size_t first = 0;
    size_t length = 0;
    if (start == nullptr || end == nullptr) return 0;
    if (ScanBetween(std::string_view(text), ViewOf(start), ViewOf(end), first, length) != MarkerScan::Found)
        return 0;
    out.assign(text, first, length);
    return 1;
}

int GetHiddenInputValue(const CString& page, const char16_t* name, CString& out) {
    if (name == nullptr) return 0;
    std::u16string start = u"<INPUT TYPE=\"hidden\" NAME=\"";
    start += name;
    start += u"\" VALUE=\"";
    size_t first = 0;
    size_t length = 0;
    if (ScanBetween(page.View(), start, u"\">", first, length) != MarkerScan::Found) return 0;
    out = CString(page.View().substr(first, length));
    return length > 0 ? 1 : 0;
}

CString PageTextOfBytes(std::string_view bytes) {
    CString text;
    char16_t* buffer = text.GetBufferSetLength(static_cast<int>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) buffer[i] = static_cast<unsigned char>(bytes[i]);
    text.ReleaseBuffer(static_cast<int>(bytes.size()));
    return text;
}

bool ContainsAfterStart(const CString& text, const char16_t* marker) { return text.Find(marker) > 0; }

bool ContainsAfterStart(std::string_view text, std::string_view marker) {
    size_t at = text.find(marker);
    return at != std::string_view::npos && at > 0;
}

}  // namespace tessolink::session
