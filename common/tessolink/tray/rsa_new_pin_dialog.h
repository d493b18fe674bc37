// The RSA new-PIN prompt: the gateway's text, word-wrapped into a read-only box, and one entry for the
// answer.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/dialog_runner.h"

class CRSANewPin : public standin::mfc::DialogModel {
public:
    static constexpr int IDD = 4003;
    static constexpr int IDC_OK = 1;
    static constexpr int IDC_CANCEL = 2;
    static constexpr int IDC_PROMPT = 4004;
    static constexpr int IDC_PIN = 4005;
    // The prompt box's width in characters.
    static constexpr int kWrapWidth = 87;

    CRSANewPin() = default;
    ~CRSANewPin() override;
    CRSANewPin(const CRSANewPin&) = delete;
    CRSANewPin& operator=(const CRSANewPin&) = delete;

    void SetMessage(const CString& message) { m_strPromptText = message; }

    // The prompt box gets the message wrapped at 87 characters, long words split, "<br>" as line breaks.
    void OnInitDialog();
    void OnPinChanged(const CString& text) { m_pin = text; }
    void OnOK();
    void OnCancel();

    // Runs the dialog on the process's modal runner: 1 OK, 2 cancelled or closed.
    INT_PTR DoModal();

    std::u16string Kind() const override { return u"RsaNewPin"; }
    std::u16string Title() const override { return u"Dialog"; }
    std::u16string Text() const override { return std::u16string(m_promptBox.View()); }
    std::vector<standin::mfc::DialogButton> Buttons() const override { return {{IDC_OK, u"OK"}, {IDC_CANCEL, u"Cancel"}}; }
    std::vector<standin::mfc::DialogField> Fields() const override;
    bool SetField(const std::u16string& name, const std::u16string& value) override;
    bool Press(int button, INT_PTR& result) override;
    INT_PTR ClosedResult() const override { return 2; }

    const CString& PromptBoxText() const { return m_promptBox; }
    const CString& PinText() const { return m_pin; }
    int Result() const { return m_result; }

    void WipeAnswer();

    CString m_strNewPin;  // the answer
    int m_bAnswered = 0;
    CString m_strPromptText;

private:
    CString m_promptBox;
    CString m_pin;  // the PIN edit
    int m_result = 0;
};
