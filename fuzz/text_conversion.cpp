// The UTF-8 / UTF-16 conversions on any bytes: the results are always valid text, valid input survives a
// round trip, and a short buffer receives only whole characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/tessolink/runtime/string_convert.h"
#include "fuzz/text_fuzz_check.h"
#include "platform/win32/codepage.h"

namespace {

// Runs the same bytes through both directions of the conversion: first as UTF-8, cut at the first
// NUL, then as UTF-16 units with their NULs kept. Each direction converts, checks the result with
// ValidUtf16 or ValidUtf8, converts back, and then repeats the conversion into buffers of limited
// size. The text has to come back unchanged only if it was valid to begin with, because malformed
// parts cannot survive a pass through valid text.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool ValidUtf16(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i])) {
            if (i + 1 >= text.size() || !IsLow(text[i + 1])) return false;
            ++i;
        } else if (IsLow(text[i])) {
            return false;
        }
    }
    return true;
}

// With MB_ERR_INVALID_CHARS the size query returns 0 for malformed text. A length of 0 is itself
// an error for MultiByteToWideChar, so empty text is accepted before the call.
bool ValidUtf8(const std::string& text) {
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

void CheckUtf8Input(const std::string& bytes) {
    char16_t* wide = Utf8ToWideAlloc(bytes.c_str());
    TEXT_FUZZ_CHECK(wide != nullptr);
    std::u16string converted(wide);
    std::free(wide);
    TEXT_FUZZ_CHECK(ValidUtf16(converted));
    std::string text(bytes, 0, bytes.find('\0'));  // up to the first NUL, as the converter reads it
    TEXT_FUZZ_CHECK(Utf8ToWString(text) == converted);
    char* back = WideToUtf8Alloc(converted.c_str());
    TEXT_FUZZ_CHECK(back != nullptr);
    std::string roundTrip(back);
    std::free(back);
    TEXT_FUZZ_CHECK(ValidUtf8(roundTrip));
    if (ValidUtf8(text)) TEXT_FUZZ_CHECK(roundTrip == text);

    // Every buffer size: the whole text, or a prefix of whole characters and ERROR_INSUFFICIENT_BUFFER.
    if (text.empty()) return;
    int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    TEXT_FUZZ_CHECK(needed == static_cast<int>(converted.size()));
    // The cap of 64 bounds the work, since each size converts the whole text again.
    for (int room = 1; room <= needed && room <= 64; ++room) {
        std::u16string buffer(static_cast<size_t>(room), u'\0');
        int result = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), buffer.data(), room);
        if (room == needed) {
            TEXT_FUZZ_CHECK(result == needed && buffer == converted);
        } else {
            TEXT_FUZZ_CHECK(result == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER);
            size_t written = static_cast<size_t>(room);
            // For one letter and an emoji, converted holds 3 units; with room 2 the unit at index
            // 1 is a high surrogate, so only the letter is compared and buffer[1] must still be
            // zero.
            if (IsHigh(converted[written - 1])) written -= 1;  // the pair's first half is never written
            TEXT_FUZZ_CHECK(buffer.compare(0, written, converted, 0, written) == 0);
            if (written < static_cast<size_t>(room)) TEXT_FUZZ_CHECK(buffer[written] == 0);
        }
    }
}

void CheckUtf16Input(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    // The low byte comes first: 3D D8 gives 0xD83D. An odd last byte is dropped.
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (units.empty()) return;
    int length = static_cast<int>(units.size());
    int needed = WideCharToMultiByte(CP_UTF8, 0, units.data(), length, nullptr, 0, nullptr, nullptr);
    TEXT_FUZZ_CHECK(needed > 0);
    std::string bytes(static_cast<size_t>(needed), '\0');
    TEXT_FUZZ_CHECK(WideCharToMultiByte(CP_UTF8, 0, units.data(), length, bytes.data(), needed, nullptr, nullptr) ==
                    needed);
    TEXT_FUZZ_CHECK(ValidUtf8(bytes));
    // The byte count is enough room in units: UTF-8 sequences of up to 3 bytes give one unit and
    // those of 4 bytes give two.
    std::u16string back(static_cast<size_t>(needed), u'\0');
    int backLength = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), needed, back.data(), needed);
    back.resize(static_cast<size_t>(backLength));
    if (ValidUtf16(units)) TEXT_FUZZ_CHECK(back == units);
    for (int room = 1; room < needed && room <= 64; ++room) {
        std::string buffer(static_cast<size_t>(room), '\0');
        TEXT_FUZZ_CHECK(WideCharToMultiByte(CP_UTF8, 0, units.data(), length, buffer.data(), room, nullptr, nullptr) == 0);
        // What was written ends on a character boundary of the full result.
        size_t end = buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0');
        TEXT_FUZZ_CHECK(bytes.compare(0, end, buffer, 0, end) == 0);
        // Bytes of the form 10xxxxxx continue a character. For C3 A9 with room 1 nothing may be
        // written; had C3 been, end would be 1 and A9 would fail the test.
        TEXT_FUZZ_CHECK(end == bytes.size() || (static_cast<unsigned char>(bytes[end]) & 0xC0) != 0x80);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckUtf8Input(std::string(reinterpret_cast<const char*>(data), size));
    CheckUtf16Input(data, size);
    return 0;
}
