// The new-password prompt: the password twice, and for a change the gateway lets the user put off, Skip.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/dialog_runner.h"

class CChangePassword : public standin::mfc::DialogModel {
public:
    static constexpr int IDD = 4005;
    static constexpr int IDC_OK = 1;
    static constexpr int IDC_CANCEL = 2;
    static constexpr int IDC_SKIP = 5;
    static constexpr int IDC_PROMPT = 4004;
    static constexpr int IDC_NEW_PASSWORD = 4010;
    static constexpr int IDC_CONFIRM_PASSWORD = 4011;

    CChangePassword() = default;
    ~CChangePassword() override;
    CChangePassword(const CChangePassword&) = delete;
    CChangePassword& operator=(const CChangePassword&) = delete;

    void SetMessage(const CString& message) { m_strPromptText = message; }
    void SetShowSkip(int show) { m_nShowSkip = show; }

    // Skip is shown only when the caller asked for it with 1.
    void OnInitDialog();
    void OnNewPasswordChanged(const CString& text) { m_newEdit = text; }
    void OnConfirmPasswordChanged(const CString& text) { m_confirmEdit = text; }
    // Ends with OK only when the new password is not empty and the confirmation matches it exactly;
    // otherwise the dialog stays open, without a message. True when it ended.
    bool OnOK();
    void OnSkip();
    void OnCancel();

    // Runs the dialog on the process's modal runner: 1 OK, 5 Skip, 2 cancelled or closed.
    INT_PTR DoModal();

    std::u16string Kind() const override { return u"ChangePassword"; }
    std::u16string Title() const override { return u"Change User Password"; }
    std::u16string Text() const override { return std::u16string(m_strPromptText.View()); }
    std::vector<standin::mfc::DialogButton> Buttons() const override;
    std::vector<standin::mfc::DialogField> Fields() const override;
    bool SetField(const std::u16string& name, const std::u16string& value) override;
    bool Press(int button, INT_PTR& result) override;
    INT_PTR ClosedResult() const override { return 2; }

    bool SkipVisible() const { return m_skipVisible; }
    int Result() const { return m_result; }

    void WipeAnswer();

    CString m_strNewPassword;  // the answer
    CString m_strPromptText;
    int m_nShowSkip = 0;

private:
    void End(int result);

    CString m_newEdit;
    CString m_confirmEdit;
    bool m_skipVisible = false;
    int m_result = 0;
};
