// The prompt bridge's texts and its own housekeeping, for the bridge's sources and the tray engine.
#pragma once

#include <mutex>
#include <string>

#include "platform/mfc/secure_string.h"
#include "platform/win32/types.h"

namespace tessolink::tray {

// The bridge's text members. They are made when the library loads, in the start-up table's slot of the
// prompt bridge, and wiped and destroyed when it unloads.
struct PromptBridgeTexts {
    SecureWString m_strToken;
    std::u16string m_strMessage;
    std::u16string m_strCertificate;
    SecureWString m_strVPNRemoteInfo;
    std::u16string m_strConnectionName;
    std::u16string m_strUsername;
    SecureWString m_strPassword;
    SecureWString m_strVPNCookie;
};

// Null before the library's start-up and after its clean-up.
PromptBridgeTexts* BridgeTexts();
bool PromptBridgeStringsStartup();
void PromptBridgeStringsCleanup();

// Wipes every answer the host gave (token, user name, password, cookie, remote information): what the
// tray engine calls once it has copied them.
void WipePromptAnswers();

// Held by every change of the texts' answers (the setters, the wipes), never while waiting.
std::mutex& PromptTextsLock();

}  // namespace tessolink::tray
