/*
 * Packs a caption, a text and a flag into the fixed byte fields of a record that starts zeroed.
 */
#include "common/tessolink/session/tray_message_box_record.h"

#include <algorithm>

namespace tessolink::session {
namespace {

// Writes at most size / 2 - 1 units, so the NUL of the zero-filled field always follows.
template <size_t Size>
void WriteField(uint8_t (&field)[Size], std::u16string_view text) {
    size_t units = std::min(text.size(), Size / 2 - 1);
    // A cut just after a high surrogate drops that unit too: 300 caption units stop at 255, or at
    // 254 when text[254] is one.
    if (units < text.size() && units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    for (size_t i = 0; i < units; ++i) {
        field[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        field[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

}  // namespace

TrayMessageBoxRequest BuildTrayMessageBoxRequest(std::u16string_view caption, std::u16string_view text, bool okOnly) {
    TrayMessageBoxRequest request{};
    WriteField(request.caption, caption);
    WriteField(request.text, text);
    // The other three bytes stay zero, completing the little-endian int32.
    request.okOnly[0] = okOnly ? 1 : 0;
    return request;
}

}  // namespace tessolink::session
