#include "common/tessolink/tray/change_password_dialog.h"

#include "common/tessolink/tray/prompt_dialog_ids.h"

CChangePassword::~CChangePassword() { WipeAnswer(); }

void CChangePassword::OnInitDialog() { m_skipVisible = m_nShowSkip == 1; }

bool CChangePassword::OnOK() {
    if (m_result != 0) return true;
    // The comparison is exact, character for character: no case folding, no trimming.
    if (m_newEdit.IsEmpty() || m_newEdit.View() != m_confirmEdit.View()) return false;
    m_strNewPassword = m_newEdit;
    End(tessolink::tray::kDialogOk);
    return true;
}

void CChangePassword::OnSkip() {
    if (m_result == 0 && m_skipVisible) End(tessolink::tray::kDialogSkip);
}

void CChangePassword::OnCancel() {
    if (m_result == 0) End(tessolink::tray::kDialogCancel);
}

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
