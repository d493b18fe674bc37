// WordWrapText on any text and width: it ends, no line outgrows the width when long words are split,
// a width of 0 leaves the text alone, and unsplit text keeps only CR LF line breaks. Bytes 1 to 5 stand for a space, CR, LF, "<br>" and "<BR>" so
// that the line rules are reached often.
#include <cstdint>
#include <string>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/word_wrap.h"
#include "fuzz/text_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint32_t width = data[0] % 40;
    bool split = (data[1] & 1) != 0;
    bool br = (data[1] & 2) != 0;
    std::string raw;
    for (size_t i = 2; i < size; ++i) {
        switch (data[i]) {
            case 1: raw += ' '; break;
            case 2: raw += '\r'; break;
            case 3: raw += '\n'; break;
            case 4: raw += "<br>"; break;
            case 5: raw += "<BR>"; break;
            default: raw += static_cast<char>(data[i]);
        }
    }
    std::u16string text = Utf8ToWString(raw);
    std::u16string wrapped = WordWrapText(text, width, split, br);
    if (width == 0 || text.empty()) {
        TEXT_FUZZ_CHECK(wrapped == text);
        return 0;
    }
    if (split) {
        size_t start = 0;
        for (;;) {
            size_t end = wrapped.find(u"\r\n", start);
            size_t line = (end == std::u16string::npos ? wrapped.size() : end) - start;
            TEXT_FUZZ_CHECK(line <= width);
            if (end == std::u16string::npos) break;
            start = end + 2;
        }
    }
    // Without cutting words no lone LF survives: the input's all became CR LF. (A cut word may split
    // a CR LF it holds, as the line rules have it.)
    if (!split) {
        for (size_t i = 0; i < wrapped.size(); ++i) {
            if (wrapped[i] == u'\n') TEXT_FUZZ_CHECK(i > 0 && wrapped[i - 1] == u'\r');
        }
    }
    TEXT_FUZZ_CHECK(WordWrapTextUtf8(raw, width, split, br) == WStringToUtf8String(wrapped));
    return 0;
}
