/*
 * Keeps the state of the new-password prompt while a runner drives it through Fields, SetField,
 * Buttons and Press. A zero m_result means the dialog is still open; the first handler to end it
 * sets the result, and later presses leave it unchanged. OnInitDialog has to run after the Skip
 * option is set, since it fixes whether Skip is offered.
 */
#include "common/tessolink/tray/change_password_dialog.h"

#include "common/tessolink/tray/prompt_dialog_ids.h"
#include "common/tessolink/tray/prompt_dialog_run.h"

namespace {

constexpr const char16_t* kNewField = u"New Password";
constexpr const char16_t* kConfirmField = u"Confirm Password";

}  // namespace

CChangePassword::~CChangePassword() { WipeAnswer(); }

void CChangePassword::OnInitDialog() { m_skipVisible = m_nShowSkip == 1; }

bool CChangePassword::OnOK() {
    if (m_result != 0) return true;
    // The comparison is exact, character for character: no case folding, no trimming.
    if (m_newEdit.IsEmpty() || m_newEdit.View() != m_confirmEdit.View()) return false;
    // Copied before End, which empties both edits.
    m_strNewPassword = m_newEdit;
    End(tessolink::tray::kDialogOk);
    return true;
}

void CChangePassword::OnSkip() {
    // The visibility is checked here as well as in Buttons, so a Skip press has no effect when the
    // button was not offered.
    if (m_result == 0 && m_skipVisible) End(tessolink::tray::kDialogSkip);
}

void CChangePassword::OnCancel() {
    if (m_result == 0) End(tessolink::tray::kDialogCancel);
}

// Unlike End, this also clears the accepted password, so a caller must read m_strNewPassword
// before calling it or destroying the dialog.
void CChangePassword::WipeAnswer() {
    m_strNewPassword.Empty();
    m_newEdit.Empty();
    m_confirmEdit.Empty();
}

void CChangePassword::End(int result) {
    m_result = result;
    m_newEdit.Empty();
    m_confirmEdit.Empty();
}

INT_PTR CChangePassword::DoModal() { return tessolink::tray::RunPromptDialog(*this); }

std::vector<standin::mfc::DialogButton> CChangePassword::Buttons() const {
    std::vector<standin::mfc::DialogButton> buttons{{IDC_OK, u"OK"}, {IDC_CANCEL, u"Cancel"}};
    if (m_skipVisible) buttons.push_back({IDC_SKIP, u"Skip"});
    return buttons;
}

std::vector<standin::mfc::DialogField> CChangePassword::Fields() const {
    return {{kNewField, std::u16string(m_newEdit.View()), true}, {kConfirmField, std::u16string(m_confirmEdit.View()), true}};
}

bool CChangePassword::SetField(const std::u16string& name, const std::u16string& value) {
    if (name == kNewField) {
        OnNewPasswordChanged(CString(std::u16string_view(value)));
    } else if (name == kConfirmField) {
        OnConfirmPasswordChanged(CString(std::u16string_view(value)));
    } else {
        return false;
    }
    return true;
}

bool CChangePassword::Press(int button, INT_PTR& result) {
    if (button == IDC_OK) OnOK();
    if (button == IDC_SKIP) OnSkip();
    if (button == IDC_CANCEL) OnCancel();
    // A rejected OK leaves m_result at 0, as does an unknown button id.
    return tessolink::tray::EndedWith(m_result, result);
}
