#include "common/tessolink/tray/rsa_new_pin_dialog.h"

#include <string>

#include "common/tessolink/runtime/word_wrap.h"
#include "common/tessolink/tray/prompt_dialog_ids.h"

CRSANewPin::~CRSANewPin() { WipeAnswer(); }

void CRSANewPin::OnInitDialog() {
    std::u16string wrapped = WordWrapText(std::u16string(m_strPromptText.View()), kWrapWidth, true, true);
    m_promptBox = CString(std::u16string_view(wrapped));
}

void CRSANewPin::OnOK() {
    if (m_result != 0) return;
    m_bAnswered = 1;
    m_strNewPin = m_pin;
    m_pin.Empty();
    m_result = tessolink::tray::kDialogOk;
}

void CRSANewPin::OnCancel() {
    if (m_result != 0) return;
    m_pin.Empty();
    m_result = tessolink::tray::kDialogCancel;
}

void CRSANewPin::WipeAnswer() {
    m_strNewPin.Empty();
    m_pin.Empty();
}
