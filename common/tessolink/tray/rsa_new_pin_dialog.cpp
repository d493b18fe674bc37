/*
 * Collects a new PIN in m_pin and moves it to m_strNewPin only on OK, setting m_bAnswered for the
 * caller to test. DoModal prepares the wrapped prompt, runs the dialog, and cancels it if the
 * runner closed it unanswered.
 */
#include "common/tessolink/tray/rsa_new_pin_dialog.h"

#include <string>

#include "common/tessolink/runtime/word_wrap.h"
#include "common/tessolink/tray/prompt_dialog_ids.h"
#include "common/tessolink/tray/prompt_dialog_run.h"

namespace {

constexpr const char16_t* kPinField = u"Answer";

}  // namespace

CRSANewPin::~CRSANewPin() { WipeAnswer(); }

void CRSANewPin::OnInitDialog() {
    // Wraps a copy once, on opening, so the prompt text must be set before DoModal.
    std::u16string wrapped = WordWrapText(std::u16string(m_strPromptText.View()), kWrapWidth, true, true);
    m_promptBox = CString(std::u16string_view(wrapped));
}

void CRSANewPin::OnOK() {
    if (m_result != 0) return;
    m_bAnswered = 1;
    m_strNewPin = m_pin;
    // The entry is cleared as soon as it is copied, leaving one PIN for WipeAnswer and the
    // destructor to empty.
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

INT_PTR CRSANewPin::DoModal() { return tessolink::tray::RunPromptDialog(*this); }

std::vector<standin::mfc::DialogField> CRSANewPin::Fields() const {
    return {{kPinField, std::u16string(m_pin.View()), true}};
}

bool CRSANewPin::SetField(const std::u16string& name, const std::u16string& value) {
    if (name != kPinField) return false;
    OnPinChanged(CString(std::u16string_view(value)));
    return true;
}

bool CRSANewPin::Press(int button, INT_PTR& result) {
    if (button == IDC_OK) OnOK();
    if (button == IDC_CANCEL) OnCancel();
    return tessolink::tray::EndedWith(m_result, result);
}
