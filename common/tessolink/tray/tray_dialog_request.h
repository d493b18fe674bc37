// The prompt record posted to the GUI process, `TrayDialogRequest`, and what goes into it.
//
// The GUI reads the record as it is: 84,680 bytes, zero where nothing is filled, 32-bit little-endian
// integers and NUL-terminated UTF-16 texts of at most 259 units. Every text is cut at a character
// boundary, so a surrogate pair is never split at the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

static_assert(std::endian::native == std::endian::little);

// The prompts the bridge shows (the `showDialog` ids); any other id shows the login prompt.
enum KesvaTrayDialogId : DWORD {
    KESVATRAY_DIALOG_VPN_XAUTH = 1,
    KESVATRAY_DIALOG_VPN_XAUTH_INFO = 2,
    KESVATRAY_DIALOG_VPN_XAUTH_RSA = 3,
    KESVATRAY_DIALOG_VPN_XAUTH_NEW_PWD = 4,
    KESVATRAY_DIALOG_VPN_XAUTH_NEW_PWD_EX = 5,
    KESVATRAY_DIALOG_VPN_XAUTH_PROXY = 6,
};

// The GUI pipe's message ids.
inline constexpr DWORD WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH = 0x674;
inline constexpr DWORD WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_INFO = 0x675;
inline constexpr DWORD WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_RSA = 0x678;
inline constexpr DWORD WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_NEW_PWD = 0x679;
inline constexpr DWORD WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_NEW_PWD_EX = 0x67A;
inline constexpr DWORD WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_PROXY = 0x67B;
// The connecting status (the code in the second parameter, no data) on the same pipe.
inline constexpr DWORD WM_USER_PIPEMSG_CUSTOM_GUI_SSLVPN_STATUS = 0x682;

inline constexpr size_t kTrayDialogTextUnits = 260;  // NUL included
inline constexpr size_t kTrayDialogTextMax = kTrayDialogTextUnits - 1;

struct TrayDialogRequest {
    uint32_t dwVpnType;
    uint32_t bCertPrompt;
    uint32_t bAuthPrompt;
    uint32_t bSavePwd;
    uint32_t bNeedToken;
    uint32_t bPolicyServer;
    char16_t szConnectionName[kTrayDialogTextUnits];
    char16_t szUsername[kTrayDialogTextUnits];
    char16_t reserved1[kTrayDialogTextUnits];
    char16_t szCertificate[kTrayDialogTextUnits];
    char16_t szMessage[kTrayDialogTextUnits];
    char16_t szCallerText[kTrayDialogTextUnits];
    uint8_t reserved2[80000];
    uint8_t reserved3[1024];
    uint8_t reserved4[256];
    uint8_t reserved5[256];
};

static_assert(sizeof(TrayDialogRequest) == 84680);
static_assert(offsetof(TrayDialogRequest, dwVpnType) == 0);
static_assert(offsetof(TrayDialogRequest, bCertPrompt) == 4);
static_assert(offsetof(TrayDialogRequest, bAuthPrompt) == 8);
static_assert(offsetof(TrayDialogRequest, bSavePwd) == 12);
static_assert(offsetof(TrayDialogRequest, bNeedToken) == 16);
static_assert(offsetof(TrayDialogRequest, bPolicyServer) == 20);
static_assert(offsetof(TrayDialogRequest, szConnectionName) == 24);
static_assert(offsetof(TrayDialogRequest, szUsername) == 544);
static_assert(offsetof(TrayDialogRequest, reserved1) == 1064);
static_assert(offsetof(TrayDialogRequest, szCertificate) == 1584);
static_assert(offsetof(TrayDialogRequest, szMessage) == 2104);
static_assert(offsetof(TrayDialogRequest, szCallerText) == 2624);
static_assert(offsetof(TrayDialogRequest, reserved2) == 3144);
static_assert(offsetof(TrayDialogRequest, reserved3) == 83144);
static_assert(offsetof(TrayDialogRequest, reserved4) == 84168);
static_assert(offsetof(TrayDialogRequest, reserved5) == 84424);

namespace tessolink::tray {

// A dialog id's message and the two names the trace shows for it.
struct TrayDialogKind {
    DWORD message;
    const char* idName;       // "KESVATRAY_DIALOG_VPN_XAUTH_INFO"; null for the login prompt
    const char* messageName;  // "WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_INFO"
};

TrayDialogKind TrayDialogKindOf(DWORD id);

// What the bridge holds for a prompt, as the record takes it.
struct TrayDialogInputs {
    uint32_t vpnType = 0;  // kesvavpn::VPNType
    int certPrompt = 0;
    int authPrompt = 0;
    int rememberPwd = 0;
    int needToken = 0;
    int policyServer = 0;
    std::u16string_view connectionName;
    std::u16string_view username;
    std::u16string_view certificate;
    std::u16string_view message;     // already cleaned (CleanPromptMessage)
    std::u16string_view callerText;
};

// Fills `record` (all of it) for dialog `id`: the fields each id carries, the rest zero.
void BuildTrayDialogRequest(DWORD id, const TrayDialogInputs& inputs, TrayDialogRequest& record);

// Copies `text` into a record text field: at most 259 units, not splitting a surrogate pair at the cut,
// up to a NUL inside `text`, NUL-terminated, the rest of the field zero.
void CopyRecordText(std::u16string_view text, char16_t (&field)[kTrayDialogTextUnits]);

// The text of a record field, up to its NUL (or all 260 units when it has none).
std::u16string RecordText(const char16_t (&field)[kTrayDialogTextUnits]);

// The message as the GUI shows it in one line: line feeds and carriage returns become spaces, double
// quotes single quotes.
void CleanPromptMessage(std::u16string& message);

// A user name with every backslash doubled, as the GUI reads it back.
std::u16string DoubleBackslashes(std::u16string_view text);

}  // namespace tessolink::tray
