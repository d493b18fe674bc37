/*
 * Builds the fixed-size record that describes a prompt to the GUI. BuildTrayDialogRequest zeroes
 * the record, looks up the dialog's message with TrayDialogKindOf and fills either the login
 * fields or the fields of the other prompts. Texts enter through CopyRecordText, which keeps them
 * terminated and within their field; RecordText reads them back.
 */
#include "common/tessolink/tray/tray_dialog_request.h"

#include <algorithm>
#include <cstring>

namespace tessolink::tray {

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

TrayDialogKind TrayDialogKindOf(DWORD id) {
    switch (id) {
        case KESVATRAY_DIALOG_VPN_XAUTH_INFO:
            return {WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_INFO, "KESVATRAY_DIALOG_VPN_XAUTH_INFO",
                    "WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_INFO"};
        case KESVATRAY_DIALOG_VPN_XAUTH_RSA:
            return {WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_RSA, "KESVATRAY_DIALOG_VPN_XAUTH_RSA",
                    "WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_RSA"};
        case KESVATRAY_DIALOG_VPN_XAUTH_NEW_PWD:
            return {WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_NEW_PWD, "KESVATRAY_DIALOG_VPN_XAUTH_NEW_PWD",
                    "WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_NEW_PWD"};
        case KESVATRAY_DIALOG_VPN_XAUTH_NEW_PWD_EX:
            return {WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_NEW_PWD_EX, "KESVATRAY_DIALOG_VPN_XAUTH_NEW_PWD_EX",
                    "WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_NEW_PWD_EX"};
        case KESVATRAY_DIALOG_VPN_XAUTH_PROXY:
            return {WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_PROXY, "KESVATRAY_DIALOG_VPN_XAUTH_PROXY",
                    "WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH_PROXY"};
        // The login id and unknown ids both end here, so callers can recognise the login prompt by
        // its message alone.
        default:
            return {WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH, nullptr, "WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH"};
    }
}

void CopyRecordText(std::u16string_view text, char16_t (&field)[kTrayDialogTextUnits]) {
    // Without a NUL, find gives npos and the minimum keeps the whole text.
    text = text.substr(0, std::min(text.find(u'\0'), text.size()));
    size_t cut = std::min(text.size(), kTrayDialogTextMax);
    // For a 300-unit text with a surrogate pair at units 258 and 259, the cut of 259 would keep
    // only the first half, so it drops to 258.
    if (cut < text.size() && cut > 0 && IsHighSurrogate(text[cut - 1]) && IsLowSurrogate(text[cut])) --cut;
    // Clears what the field held before and supplies the terminator, since at most 259 of the 260
    // units are copied over it.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.data(), cut, field);
}

std::u16string RecordText(const char16_t (&field)[kTrayDialogTextUnits]) {
    const char16_t* end = std::find(std::begin(field), std::end(field), u'\0');
    return std::u16string(std::begin(field), end);
}

void CleanPromptMessage(std::u16string& message) {
    // Replaces units in place, so the length stays the same and a CR LF pair becomes two spaces.
    for (char16_t& unit : message) {
        if (unit == u'\n' || unit == u'\r') unit = u' ';
        if (unit == u'"') unit = u'\'';
    }
}

std::u16string DoubleBackslashes(std::u16string_view text) {
    std::u16string doubled;
    doubled.reserve(text.size());
    for (char16_t unit : text) {
        doubled.push_back(unit);
        if (unit == u'\\') doubled.push_back(u'\\');
    }
    return doubled;
}

void BuildTrayDialogRequest(DWORD id, const TrayDialogInputs& inputs, TrayDialogRequest& record) {
    // The record is posted whole, so the reserved areas and the fields a prompt does not use must
    // not carry leftover memory.
    std::memset(&record, 0, sizeof record);
    record.dwVpnType = inputs.vpnType;
    CopyRecordText(inputs.connectionName, record.szConnectionName);
    const DWORD message = TrayDialogKindOf(id).message;
    // Tests the message rather than the id, so that unknown ids are filled as a login prompt too.
    if (message == WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH) {
        record.bCertPrompt = static_cast<uint32_t>(inputs.certPrompt);
        record.bAuthPrompt = static_cast<uint32_t>(inputs.authPrompt);
        record.bSavePwd = static_cast<uint32_t>(inputs.rememberPwd);
        // Doubling comes before the cut, so the added backslashes count towards the 259 units: a
        // 255-unit name with five backslashes grows to 260 and loses its last unit.
        CopyRecordText(DoubleBackslashes(inputs.username), record.szUsername);
        CopyRecordText(inputs.certificate, record.szCertificate);
        return;
    }
    // The token and new-PIN prompts pass the wish for a token on; the password and proxy prompts never ask
    // for one.
    const bool tokenPrompt = id == KESVATRAY_DIALOG_VPN_XAUTH_INFO || id == KESVATRAY_DIALOG_VPN_XAUTH_RSA;
    record.bNeedToken = tokenPrompt ? static_cast<uint32_t>(inputs.needToken) : 0;
    record.bPolicyServer = static_cast<uint32_t>(inputs.policyServer);
    CopyRecordText(inputs.message, record.szMessage);
    // Only this prompt carries the caller's text; for the others the field stays zero.
    if (id == KESVATRAY_DIALOG_VPN_XAUTH_INFO && !inputs.callerText.empty()) {
        CopyRecordText(inputs.callerText, record.szCallerText);
    }
}

}  // namespace tessolink::tray
