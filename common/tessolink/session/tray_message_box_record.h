// The message-box request the engine posts to the tray of a user session, and the names of the tray's
// pipe and answer events. What binds the tray is this record, the message id and the two events.
//
// The record, 1540 bytes, little-endian, zero-filled:
//   0     512   caption, UTF-16LE: at most 255 units, then NUL
//   512   1024  text, UTF-16LE: at most 511 units, then NUL
//   1536  4     okOnly, int32: 1 one OK button, 0 Yes and No
// A longer text is cut on a character boundary: a surrogate pair is never split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win32/types.h"

inline constexpr DWORD kTrayMessageBoxMessage = 32999;
// The tray's pipe of one session: this name, "_" and the session id.
inline constexpr const char16_t* kTrayPipeName = u"\\\\.\\pipe\\KC_{4F5765F1-F320-4f2f-A7BE-EFED8CA81770}";
inline constexpr const char16_t* kTrayButton1EventName =
    u"Global\\_KCTray_MsgBox_Button1_{F17233B9-FB70-4A44-8599-151E6F86256E}";  // OK or Yes
inline constexpr const char16_t* kTrayButton2EventName =
    u"Global\\_KCTray_MsgBox_Button2_{B6724543-F147-4E5B-81C9-A7C39B49D126}";  // No

struct TrayMessageBoxRequest {
    uint8_t caption[512];
    uint8_t text[1024];
    uint8_t okOnly[4];
};
static_assert(sizeof(TrayMessageBoxRequest) == 1540);
static_assert(offsetof(TrayMessageBoxRequest, caption) == 0);
static_assert(offsetof(TrayMessageBoxRequest, text) == 512);
static_assert(offsetof(TrayMessageBoxRequest, okOnly) == 1536);

namespace tessolink::session {

TrayMessageBoxRequest BuildTrayMessageBoxRequest(std::u16string_view caption, std::u16string_view text, bool okOnly);

}  // namespace tessolink::session
