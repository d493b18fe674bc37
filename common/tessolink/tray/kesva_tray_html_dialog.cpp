// The bridge's static state, its setters and getters, and the answer's signal.
#include "common/tessolink/tray/kesva_tray_html_dialog.h"

#include <mutex>

#include "common/tessolink/tray/prompt_bridge_signal.h"
#include "common/tessolink/tray/prompt_bridge_state.h"
#include "platform/crt/wipe_memory.h"

int CKesvaTrayHTMLDialog::m_bIsShowingAuthPrompt = 0;
int CKesvaTrayHTMLDialog::m_bIsApprovalTriggered = 0;
// Atomic because signalResult stores the button on the host's thread while the waiting thread
// reads it. 0 means that no button has been reported since the last Init.
std::atomic<DWORD> CKesvaTrayHTMLDialog::m_dwReturnBtn{0};
int CKesvaTrayHTMLDialog::m_bAuthPrompt = 0;
int CKesvaTrayHTMLDialog::m_bCertPrompt = 0;
int CKesvaTrayHTMLDialog::m_bRememberPwd = 0;
int CKesvaTrayHTMLDialog::m_bSaveCredentials = 0;
int CKesvaTrayHTMLDialog::m_bNeedToken = 0;
int CKesvaTrayHTMLDialog::m_bPolicyServer = 0;
int CKesvaTrayHTMLDialog::m_bShadowMode = 0;
DWORD CKesvaTrayHTMLDialog::m_dwSessionID = 0;
kesvavpn::VPNType CKesvaTrayHTMLDialog::m_dwVpnType = static_cast<kesvavpn::VPNType>(0xFFFFFFFEu);

namespace tessolink::tray {

namespace {

// Null before the startup call and again after the cleanup. Code that uses it has to allow for
// both.
PromptBridgeTexts* g_texts = nullptr;
// The host sets the answers on its own thread while the engine wipes them on its: a late or repeated
// answer must never meet a wipe half-way.
std::mutex g_textsLock;

// Wipes the characters and empties the text.
template <class Text>
void WipeText(Text& text) {
    // The wipe comes before clear, which only sets the length to 0 and would leave the characters
    // in the buffer, out of reach of a later wipe by size.
    standin::WipeMemory(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

}  // namespace

PromptBridgeTexts* BridgeTexts() { return g_texts; }

bool PromptBridgeStringsStartup() {
    // A repeated startup keeps the existing texts and whatever they hold.
    if (g_texts == nullptr) g_texts = new PromptBridgeTexts;
    return true;
}

void PromptBridgeStringsCleanup() {
    if (g_texts == nullptr) return;
    // WipePromptAnswers takes the lock itself, and a std::mutex cannot be locked twice by one
    // thread, so this function must not hold it here.
    WipePromptAnswers();
    delete g_texts;  // the secure texts wipe their buffers as they go
    g_texts = nullptr;
}

std::mutex& PromptTextsLock() { return g_textsLock; }

// Empties the five texts below under the lock. The connection name, the certificate and the
// message stay, as do the flags and the button. Without texts it does nothing.
void WipePromptAnswers() {
    std::lock_guard<std::mutex> lock(g_textsLock);
    if (g_texts == nullptr) return;
    WipeText(g_texts->m_strToken);
    WipeText(g_texts->m_strUsername);
    WipeText(g_texts->m_strPassword);
    WipeText(g_texts->m_strVPNCookie);
    WipeText(g_texts->m_strVPNRemoteInfo);
}

}  // namespace tessolink::tray

using tessolink::tray::BridgeTexts;
using tessolink::tray::PromptBridgeTexts;

namespace {

// One writable NUL that the getters hand out when there are no texts, so their callers get an
// empty string and not a null pointer.
WCHAR g_noText[1] = {0};

// Shared body of the setters and both Inits: the member pointer picks the text, and the lock is
// held for the whole assignment. Without texts the value is dropped silently.
template <class Text>
void Assign(Text PromptBridgeTexts::*member, const WCHAR* text) {
    std::lock_guard<std::mutex> lock(tessolink::tray::PromptTextsLock());
    PromptBridgeTexts* texts = BridgeTexts();
    if (texts == nullptr) return;
    if (text == nullptr) text = u"";
    (texts->*member).assign(text);
}

template <class Text>
WCHAR* CharactersOf(Text PromptBridgeTexts::*member) {
    PromptBridgeTexts* texts = BridgeTexts();
    return texts == nullptr ? g_noText : (texts->*member).data();
}

}  // namespace

CKesvaTrayHTMLDialog::~CKesvaTrayHTMLDialog() = default;

// The user name given here is also what getUsername returns until the host sets another. The
// token, the password and the message keep their values. Each Assign takes the lock anew, so the
// texts do not change as one unit.
void CKesvaTrayHTMLDialog::Init(const WCHAR* connection, const WCHAR* user, const WCHAR* certificate, int authPrompt,
                                int certPrompt, kesvavpn::VPNType vpnType, int rememberPwd, int) {
    Assign(&PromptBridgeTexts::m_strConnectionName, connection);
    Assign(&PromptBridgeTexts::m_strUsername, user);
    Assign(&PromptBridgeTexts::m_strCertificate, certificate);
    m_bAuthPrompt = authPrompt;
    m_bCertPrompt = certPrompt;
    m_dwVpnType = vpnType;
    m_bRememberPwd = rememberPwd;
    Assign(&PromptBridgeTexts::m_strVPNCookie, nullptr);
    Assign(&PromptBridgeTexts::m_strVPNRemoteInfo, nullptr);
    // Back to "not answered": the wait in ShowPending checks for 0 before it treats a missing GUI
    // as a cancel.
    m_dwReturnBtn = 0;
}

// Leaves the user name, the certificate, the cookie and the login flags as the last login prompt
// set them.
void CKesvaTrayHTMLDialog::Init(const WCHAR* connection, kesvavpn::VPNType vpnType, int needToken, int policyServer,
                                const WCHAR* message) {
    Assign(&PromptBridgeTexts::m_strConnectionName, connection);
    m_dwVpnType = vpnType;
    m_bNeedToken = needToken;
    m_bPolicyServer = policyServer;
    Assign(&PromptBridgeTexts::m_strMessage, message);
    m_dwReturnBtn = 0;
}

void CKesvaTrayHTMLDialog::Uninit() {}

void CKesvaTrayHTMLDialog::signalResult(DWORD button) {
    // The button is stored before the signal, because the signal wakes the thread in showDialog,
    // which returns this value at once.
    m_dwReturnBtn = button;
    tessolink::tray::SignalPendingPrompt(button);
}

int CKesvaTrayHTMLDialog::pendingUserResponse() { return tessolink::tray::PromptAwaitsAnswer() ? 1 : 0; }

std::u16string CKesvaTrayHTMLDialog::pendingTunnelConnectionName() {
    // An empty result means either that no prompt waits for an answer or that there are no texts.
    // Otherwise the caller gets its own copy of the name.
    if (pendingUserResponse() != 1 || BridgeTexts() == nullptr) return {};
    return BridgeTexts()->m_strConnectionName;
}

// Process-wide, as the members are static: it decides for later prompts which session the GUI is
// started in and whose registry gets the JSON.
void CKesvaTrayHTMLDialog::setShadowMode(int on, DWORD session) {
    m_bShadowMode = on;
    m_dwSessionID = session;
}

void CKesvaTrayHTMLDialog::clearPassword() {
    std::lock_guard<std::mutex> lock(tessolink::tray::PromptTextsLock());
    PromptBridgeTexts* texts = BridgeTexts();
    if (texts == nullptr) return;
    for (SecureWString* text : {&texts->m_strPassword, &texts->m_strVPNCookie, &texts->m_strVPNRemoteInfo}) {
        // Overwrites in place and leaves the size alone, so a pointer from an earlier getPassword
        // stays valid. The token and the user name are not touched.
        standin::WipeMemory(text->data(), text->size() * sizeof(char16_t));
    }
}

WCHAR* CKesvaTrayHTMLDialog::getToken() { return CharactersOf(&PromptBridgeTexts::m_strToken); }
WCHAR* CKesvaTrayHTMLDialog::getUsername() { return CharactersOf(&PromptBridgeTexts::m_strUsername); }
WCHAR* CKesvaTrayHTMLDialog::getPassword() { return CharactersOf(&PromptBridgeTexts::m_strPassword); }
WCHAR* CKesvaTrayHTMLDialog::getCertificate() { return CharactersOf(&PromptBridgeTexts::m_strCertificate); }
WCHAR* CKesvaTrayHTMLDialog::getVPNCookie() { return CharactersOf(&PromptBridgeTexts::m_strVPNCookie); }
WCHAR* CKesvaTrayHTMLDialog::getVPNRemoteInfo() { return CharactersOf(&PromptBridgeTexts::m_strVPNRemoteInfo); }
int CKesvaTrayHTMLDialog::getRememberPwd() { return m_bRememberPwd; }
int CKesvaTrayHTMLDialog::getSaveCredentials() { return m_bSaveCredentials; }

void CKesvaTrayHTMLDialog::setToken(const WCHAR* text) { Assign(&PromptBridgeTexts::m_strToken, text); }
void CKesvaTrayHTMLDialog::setUsername(const WCHAR* text) { Assign(&PromptBridgeTexts::m_strUsername, text); }
void CKesvaTrayHTMLDialog::setPassword(const WCHAR* text) { Assign(&PromptBridgeTexts::m_strPassword, text); }
void CKesvaTrayHTMLDialog::setCertificate(const WCHAR* text) { Assign(&PromptBridgeTexts::m_strCertificate, text); }
void CKesvaTrayHTMLDialog::setVPNCookie(const WCHAR* text) { Assign(&PromptBridgeTexts::m_strVPNCookie, text); }
void CKesvaTrayHTMLDialog::setVPNRemoteInfo(const WCHAR* text) {
    Assign(&PromptBridgeTexts::m_strVPNRemoteInfo, text);
}
void CKesvaTrayHTMLDialog::setSaveCredentials(int save) { m_bSaveCredentials = save; }
