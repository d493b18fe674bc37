// The tray engine's prompts: through the GUI process (the prompt bridge), the library's own modal
// dialogs, or none, by the connection's request source. The answers copied from the bridge are wiped
// there at once, so no PIN, password or code outlives the prompt in its process-wide texts.
#include <mutex>
#include <new>
#include <string>

#include "common/tessolink/tray/change_password_dialog.h"
#include "common/tessolink/tray/kesva_tray_html_dialog.h"
#include "common/tessolink/tray/kesva_tray_sslvpn.h"
#include "common/tessolink/tray/prompt_bridge_signal.h"
#include "common/tessolink/tray/prompt_bridge_state.h"
#include "common/tessolink/tray/prompt_request_source.h"
#include "common/tessolink/tray/proxy_info_dialog.h"
#include "common/tessolink/tray/rsa_new_pin_dialog.h"
#include "common/tessolink/tray/token_code_dialog.h"

using tessolink::tray::PromptRoad;
using tessolink::tray::PromptRoadOf;

namespace {

// The GUI's prompt ids and answers.
constexpr DWORD kGuiTokenCode = 2;
constexpr DWORD kGuiRsaNewPin = 3;
constexpr DWORD kGuiNewPassword = 4;
constexpr DWORD kGuiNewPasswordOrSkip = 5;
constexpr DWORD kGuiProxyCredentials = 6;
// showDialog hands back one of these as the user's answer. Anything a prompt does not recognise
// counts as not answered, so the methods below return 0 for it.
constexpr DWORD kAnswerOk = 1;
constexpr DWORD kAnswerCancel = 2;
constexpr DWORD kAnswerSkip = 5;

constexpr const char16_t* kProxyPromptText = u"Connection to proxy server: ";

}  // namespace

// Must run right before showDialog, since the prompt's texts live in the process-wide bridge and
// not in this engine.
void CKesvaTraySslvpn::InitGuiPrompt(const CString& connectionName, const CString& text) {
    CKesvaTrayHTMLDialog::Init(connectionName.GetString(), kesvavpn::SSL_USER_LOGIN, 1, 0, text.GetString());
}

// Call it only after the answers have been copied out, because it empties what getToken,
// getUsername and getPassword read. The callers run it on a cancelled prompt too, so that a
// half-filled answer does not stay behind.
void CKesvaTraySslvpn::WipeGuiAnswers() {
    CKesvaTrayHTMLDialog::clearPassword();
    tessolink::tray::WipePromptAnswers();
}

// Returns 1 with the PIN, or 0 when cancelled or when the source gets no prompts. After a cancel
// the two roads differ: the GUI road leaves pin as the caller passed it, while the dialog road has
// already emptied it.
int CKesvaTraySslvpn::GetRSANewPin(CString message, CString& pin, CString connectionName) {
    switch (PromptRoadOf(m_dwRequestSource)) {
        case PromptRoad::Gui: {
            InitGuiPrompt(connectionName, message);
            const DWORD answer = CKesvaTrayHTMLDialog::showDialog(kGuiRsaNewPin, nullptr, nullptr);
            if (answer == kAnswerOk) pin = CKesvaTrayHTMLDialog::getToken();
            WipeGuiAnswers();
            return answer == kAnswerOk ? 1 : 0;
        }
        case PromptRoad::Dialog: {
            CRSANewPin dialog;
            dialog.SetMessage(message);
            dialog.DoModal();
            pin.Empty();
            // The result of DoModal is not needed: OnOK sets m_bAnswered and OnCancel leaves it
            // alone, so the flag tells the two apart. An empty PIN confirmed with OK still returns
            // 1.
            if (dialog.m_bAnswered == 0) return 0;
            pin = dialog.m_strNewPin;
            return 1;
        }
        case PromptRoad::None: break;
    }
    return 0;
}

// Returns 1 for a new password and also for Skip, so a caller that allows skipping must look at
// *skipped before it uses newPassword, which Skip leaves untouched. skipped may be null.
int CKesvaTraySslvpn::GetNewPin(CString message, CString& newPassword, CString connectionName, int allowSkip,
                                int* skipped) {
    if (skipped != nullptr) *skipped = 0;
    switch (PromptRoadOf(m_dwRequestSource)) {
        case PromptRoad::Gui: {
            InitGuiPrompt(connectionName, message);
            // Only the exact value 1 offers Skip on this road: allowSkip 1 asks for prompt 5,
            // while 0 or 2 asks for prompt 4, and an answer of 5 to that one gives 0.
            const DWORD id = allowSkip == 1 ? kGuiNewPasswordOrSkip : kGuiNewPassword;
            const DWORD answer = CKesvaTrayHTMLDialog::showDialog(id, nullptr, nullptr);
            int result = 0;
            if (answer == kAnswerOk) {
                newPassword = CKesvaTrayHTMLDialog::getToken();
                result = 1;
            } else if (answer == kAnswerSkip && allowSkip == 1) {
                // The bridge answers 5 also when another prompt is pending; only an offered Skip is one.
                if (skipped != nullptr) *skipped = 1;
                result = 1;
            }
            WipeGuiAnswers();
            return result;
        }
        case PromptRoad::Dialog: {
            CChangePassword dialog;
            dialog.SetMessage(message);
            dialog.SetShowSkip(allowSkip);
            const INT_PTR answer = dialog.DoModal();
            if (answer == CChangePassword::IDC_OK) {
                newPassword = dialog.m_strNewPassword;
                return 1;
            }
            if (answer == CChangePassword::IDC_SKIP) {
                if (skipped != nullptr) *skipped = 1;
                return 1;
            }
            return 0;
        }
        case PromptRoad::None: break;
    }
    return 0;
}

// user, password and save are written only on OK. After a cancel the caller keeps its old values,
// including its earlier save choice.
int CKesvaTraySslvpn::GetProxyAuthenticationInformation(CString& user, CString& password,
                                                        const CString& proxyServer, int& save,
                                                        CString connectionName) {
    int result = 0;
    switch (PromptRoadOf(m_dwRequestSource)) {
        case PromptRoad::Gui: {
            CString text(kProxyPromptText);
            text += proxyServer;
            InitGuiPrompt(connectionName, text);
            if (CKesvaTrayHTMLDialog::showDialog(kGuiProxyCredentials, nullptr, nullptr) == kAnswerOk) {
                user = CKesvaTrayHTMLDialog::getUsername();
                password = CKesvaTrayHTMLDialog::getPassword();
                save = CKesvaTrayHTMLDialog::getSaveCredentials();
                result = 1;
            }
            WipeGuiAnswers();
            break;
        }
        case PromptRoad::Dialog: {
            CGetProxyInfo dialog;
            // save goes in as the starting state of the check box and comes back as the user's
            // choice.
            dialog.SetProxyServer(proxyServer, save);
            if (dialog.DoModal() == CGetProxyInfo::IDC_OK) {
                user = dialog.m_strProxyUserName;
                password = dialog.m_strProxyPassword;
                save = dialog.m_bSaveProxyCredentials;
                result = 1;
            }
            break;
        }
        case PromptRoad::None: break;
    }
    // Set on every call, so a later OK clears an earlier cancel. A source without prompts counts
    // as cancelled as well: source 7 takes the None road, result stays 0 and the flag becomes 1.
    m_bProxyAuthDlgCancelClicked = result == 0 ? 1 : 0;
    return result;
}

// code works in both directions: on entry it carries the push marker for the prompt, on success it
// holds the entered code. button is written on the GUI road only.
int CKesvaTraySslvpn::GetTokenCode(CString message, CString& code, DWORD* button, CString connectionName) {
    switch (PromptRoadOf(m_dwRequestSource)) {
        case PromptRoad::Gui: return GetTokenCodeFromGui(message, code, button, connectionName);
        case PromptRoad::Dialog: return GetTokenCodeFromDialog(message, code);
        case PromptRoad::None: break;
    }
    return 0;
}

int CKesvaTraySslvpn::GetTokenCodeFromGui(const CString& message, CString& code, DWORD* button,
                                          const CString& connectionName) {
    // A copy of its own, because showDialog takes a writable pointer; it has to live until
    // showDialog returns.
    std::u16string pushMarker(code.View());
    {
        std::lock_guard<std::mutex> lock(m_csTokenPrompt);
        // Opening, choosing the road and expecting an answer happen under one lock, so
        // CancelGetTokenCode sees either no open prompt or one that is fully set up. Open reports
        // whether this push generation was cancelled already.
        const bool cancelled = m_tokenPromptCancel.Open(GetKvtPushGeneration());
        m_bTokenPromptOnGui = true;
        InitGuiPrompt(connectionName, message);
        // A cancel from here on reaches the prompt even before the bridge has made it pending.
        tessolink::tray::ExpectPromptAnswer();
        // Has to follow ExpectPromptAnswer, which clears a held answer. Signalled here, with no
        // event yet, the cancel is held and answers the prompt as soon as it becomes pending.
        if (cancelled) CKesvaTrayHTMLDialog::signalResult(kAnswerCancel);
    }
    // Runs without the lock; otherwise CancelGetTokenCode would block until the user had answered,
    // and could cancel nothing.
    const DWORD answer = CKesvaTrayHTMLDialog::showDialog(kGuiTokenCode, nullptr, pushMarker.data());
    {
        std::lock_guard<std::mutex> lock(m_csTokenPrompt);
        m_tokenPromptCancel.Close();
        // Needed when showDialog returned without making this prompt pending, for example because
        // another was. The expectation would otherwise stay and a stray answer could be held for
        // the next prompt.
        tessolink::tray::ForgetExpectedPromptAnswer();
    }
    // The raw answer is reported even when the method returns 0, so the caller can tell a cancel
    // (2) from other outcomes.
    if (button != nullptr) *button = answer;
    int result = 0;
    if (answer == kAnswerOk) {
        code = CKesvaTrayHTMLDialog::getToken();
        result = 1;
    }
    WipeGuiAnswers();
    return result;
}

int CKesvaTraySslvpn::GetTokenCodeFromDialog(const CString& message, CString& code) {
    CKesvaTokenCode* dialog = nullptr;
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(m_csTokenPrompt);
        // The previous dialog is kept until here because the cancelling thread may still reach it
        // through m_pTokenCodeDlg; replacing it under the lock keeps that pointer valid.
        delete m_pTokenCodeDlg;
        m_pTokenCodeDlg = new (std::nothrow) CKesvaTokenCode();
        // Returns before Open, so there is nothing to close, and the null member makes a later
        // cancel skip the dialog.
        if (m_pTokenCodeDlg == nullptr) return 0;
        dialog = m_pTokenCodeDlg;
        dialog->SetMessage(message);
        dialog->SetPushMarker(code);
        cancelled = m_tokenPromptCancel.Open(GetKvtPushGeneration());
        m_bTokenPromptOnGui = false;
        // Cancelled before it opened: answered, as a cancel of the open dialog would leave it.
        if (cancelled) dialog->CancelGetTokenCode();
    }
    // Only this thread replaces or deletes the dialog, so it outlives the run without the lock, which
    // the cancelling thread needs meanwhile.
    if (!cancelled) dialog->DoModal();
    {
        std::lock_guard<std::mutex> lock(m_csTokenPrompt);
        m_tokenPromptCancel.Close();
    }
    // Removes the push marker, so a cancelled prompt does not hand it back as if it were a code.
    code.Empty();
    if (dialog->m_bAnswered == 0) return 0;
    code = dialog->m_strEnteredCode;
    // The dialog object outlives this call, so its copy of the code must be cleared here and not
    // left to the destructor.
    dialog->WipeAnswer();
    return 1;
}

// Called from the push thread. The lock keeps the dialog from being deleted between the null test
// and the call, and m_bTokenPromptOnGui, set when the prompt opened, picks the road that is
// showing it.
void CKesvaTraySslvpn::CancelGetTokenCode() {
    std::lock_guard<std::mutex> lock(m_csTokenPrompt);
    if (!m_tokenPromptCancel.Cancel(GetKvtPushGeneration())) return;
    if (m_bTokenPromptOnGui) {
        CKesvaTrayHTMLDialog::signalResult(kAnswerCancel);
    } else if (m_pTokenCodeDlg != nullptr) {
        m_pTokenCodeDlg->CancelGetTokenCode();
    }
}
