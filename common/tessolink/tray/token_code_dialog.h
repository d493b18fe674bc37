// The token-code prompt: the user types the code from the token, or presses "KVT Push" when the gateway
// offers push approval.
//
// The model holds what the dialog's controls show and the answer; DoModal runs it on the process's modal
// runner, which plays the user's actions on it (typing into the code edit, Login, Push, Cancel). Another
// thread may end it with CancelGetTokenCode while it runs: that counts as answered, with no code.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/mfc/cstring.h"
#include "platform/mfc/dialog_runner.h"

// The marker the gateway's page gives when push approval is on, and the code the Push button answers.
inline constexpr const char16_t* kPushEnabledMarker = u"KVT_PUSH_ENABLED";
inline constexpr const char16_t* kPushClickedCode = u"KVT_PUSH_CLICKED";

class CKesvaTokenCode : public standin::mfc::DialogModel {
public:
    static constexpr int IDD = 4002;
    static constexpr int IDC_MESSAGE = 4000;
    static constexpr int IDC_CODE = 4001;
    static constexpr int IDC_LOGIN = 4002;
    static constexpr int IDC_CANCEL = 4003;
    static constexpr int IDC_PUSH = 4012;
    static constexpr unsigned IDS_PUSH_CUE_BANNER = 16986;

    CKesvaTokenCode() = default;
    ~CKesvaTokenCode() override;
    CKesvaTokenCode(const CKesvaTokenCode&) = delete;
    CKesvaTokenCode& operator=(const CKesvaTokenCode&) = delete;

    void SetMessage(const CString& message) { m_strPromptText = message; }
    void SetPushMarker(const CString& marker) { m_strPushMarker = marker; }

    // The dialog opens: Login disabled, the message shown, and with push approval the Push button and the
    // cue banner of the code edit.
    void OnInitDialog();
    // The code edit's text changed: Login is enabled exactly when it differs from the push marker.
    void OnCodeChanged(const CString& text);
    void OnLogin();
    void OnPush();
    void OnCancel();
    // For another thread: marks the prompt answered and closes the dialog as cancelled (through the close
    // hook that the runner installs while the dialog runs).
    void CancelGetTokenCode();

    // Opens the dialog and runs it on the process's modal runner until it ends: 1 Login or Push, 2 cancelled
    // or closed.
    INT_PTR DoModal();

    // The runner's way of ending the dialog from another thread; DoModal sets it for its run.
    void SetCloseHook(std::function<void()> close);

    // What a runner shows and plays.
    std::u16string Kind() const override { return u"TokenCode"; }
    std::u16string Title() const override { return u"Get KesvaToken Code"; }
    std::u16string Text() const override { return std::u16string(m_strPromptText.View()); }
    std::vector<standin::mfc::DialogButton> Buttons() const override;
    std::vector<standin::mfc::DialogField> Fields() const override;
    bool SetField(const std::u16string& name, const std::u16string& value) override;
    bool Press(int button, INT_PTR& result) override;
    INT_PTR ClosedResult() const override { return 2; }
    bool CloseRequested() const override { return m_bCloseRequested != 0; }

    // Control state, for the runner to show.
    const CString& MessageText() const { return m_strPromptText; }
    const CString& CodeText() const { return m_code; }
    bool LoginEnabled() const { return m_loginEnabled; }
    bool PushVisible() const { return m_pushVisible; }
    const CString& CueBanner() const { return m_cueBanner; }
    // 0 while open, else what the dialog ended with.
    int Result() const { return m_result; }

    // Zeros the code, typed and answered, once the caller has copied it.
    void WipeAnswer();

    CString m_strEnteredCode;  // the answer
    std::atomic<int> m_bAnswered{0};
    CString m_strPromptText;
    CString m_strPushMarker;

private:
    void End(int result);

    CString m_code;  // the code edit
    bool m_loginEnabled = false;
    bool m_pushVisible = false;
    CString m_cueBanner;
    int m_result = 0;
    std::atomic<int> m_bCloseRequested{0};  // set before the hook is called, so a run starting later sees it
    std::mutex m_closeLock;  // guards the hook against the run ending while another thread closes
    std::function<void()> m_close;
};
