// The certificate question: "Your PC doesn't trust this security certificate. Do you wish to proceed?"
// Built into the library with its template, though nothing shows it.
#pragma once

#include "common/tessolink/tray/prompt_dialog_run.h"
#include "platform/mfc/dialog_runner.h"

class CAskCertDlg : public standin::mfc::DialogModel {
public:
    static constexpr int IDD = 4006;
    static constexpr int IDC_YES = 1;
    static constexpr int IDC_NO = 2;

    // Its run-time class name, the one class of these that carries one.
    static constexpr const char* kRuntimeClassName = "CAskCertDlg";

    void OnInitDialog() {}
    void OnYes() { EndWith(1); }
    void OnNo() { EndWith(2); }
    void OnCancel() { EndWith(2); }

    // Runs the dialog on the process's modal runner: 1 Yes, 2 No or closed.
    INT_PTR DoModal() { return tessolink::tray::RunPromptDialog(*this); }

    std::u16string Kind() const override { return u"AskCert"; }
    std::u16string Title() const override { return u"Alert"; }
    std::u16string Text() const override {
        return u"Your PC doesn't trust this security certificate.\n Do you wish to proceed?";
    }
    std::vector<standin::mfc::DialogButton> Buttons() const override { return {{IDC_YES, u"Yes"}, {IDC_NO, u"No"}}; }
    bool Press(int button, INT_PTR& result) override {
        if (button == IDC_YES) OnYes();
        if (button == IDC_NO) OnNo();
        return tessolink::tray::EndedWith(m_result, result);
    }
    INT_PTR ClosedResult() const override { return 2; }

    int Result() const { return m_result; }

private:
    void EndWith(int result) {
        if (m_result == 0) m_result = result;
    }

    int m_result = 0;
};
