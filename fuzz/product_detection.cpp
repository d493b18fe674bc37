// Product detection on installer answers of any form: the input's first byte is a buffer capacity, the
// rest (UTF-16) is both the client's "VersionString" and the EDR product's "InstallLocation". Every copy
// must stay inside its buffer and be terminated (AddressSanitizer catches a write past it), and the
// version's numbers must be those of its dot-separated parts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tessolink/config/product_detection.h"
#include "fuzz/text_fuzz_check.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/msi_control.h"

namespace {

// A JSON string literal of any UTF-16 text, every unit escaped.
std::string Literal(const std::u16string& text) {
    std::string out = "\"";
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(c));
        out += unit;
    }
    return out + "\"";
}

void Install(const std::u16string& text) {
    const std::string value = Literal(text);
    const std::string json =
        "{\"products\": [{\"code\": \"{11111111-1111-1111-1111-111111111111}\", \"upgrade_code\": "
        "\"{3F5593C1-6B52-49D7-9C38-C390AD928BB0}\", \"properties\": {\"VersionString\": " + value + "}},"
        "{\"code\": \"{44444444-4444-4444-4444-444444444444}\", \"upgrade_code\": "
        "\"{E2F4C1E3-6CD5-4BD5-8CE6-9009F9097040}\", \"properties\": {\"InstallLocation\": " + value + "}}]}";
    TEXT_FUZZ_CHECK(standin::msi::control::WriteData(json));
}

// The text up to its first NUL, as the installer's buffers hold it.
std::u16string UpToNul(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        setenv("TESSOLINK_ROOT", "/tmp/tessolink-fuzz-XXXXXX", 0);
        setenv("TESSOLINK_SID", "S-1-5-21-1000-1000-1000-1001", 0);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const DWORD capacity = data[0] % 64;
    std::u16string text;
    for (size_t i = 1; i + 1 < size && text.size() < 400; i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;  // the data file holds well-formed text only
        text.push_back(unit);
    }
    Install(text);
    const std::u16string stored = UpToNul(text);
    const bool fits = text.size() < 260;  // the queries' own buffers

    std::vector<WCHAR> buffer(capacity + 1, u'#');
    const int copied = GetClientVersionString(buffer.data(), capacity);
    TEXT_FUZZ_CHECK(copied == (capacity > 0 && fits ? 1 : 0));
    if (copied) {
        const std::u16string out(buffer.data());
        TEXT_FUZZ_CHECK(out.size() < capacity && stored.compare(0, out.size(), out) == 0);
    }
    TEXT_FUZZ_CHECK(buffer[capacity] == u'#');

    DWORD parts[4] = {};
    const int hasVersion = GetClientVersion(&parts[0], &parts[1], &parts[2], &parts[3]);
    if (fits) {
        TEXT_FUZZ_CHECK(hasVersion == (_wtol(stored.c_str()) != 0 ? 1 : 0));
        TEXT_FUZZ_CHECK(parts[0] == static_cast<DWORD>(_wtol(stored.c_str())));
    }

    std::vector<WCHAR> folder(capacity + 1, u'#');
    const int edr = GetEdrInstallFolder(folder.data(), capacity);
    TEXT_FUZZ_CHECK(edr == (capacity > 0 ? 1 : 0));  // a location that does not fit falls back
    if (edr) TEXT_FUZZ_CHECK(std::u16string(folder.data()).size() < capacity);
    TEXT_FUZZ_CHECK(folder[capacity] == u'#');
    return 0;
}
