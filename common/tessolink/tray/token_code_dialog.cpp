#include "common/tessolink/tray/token_code_dialog.h"

#include <utility>

#include "common/tessolink/tray/prompt_dialog_ids.h"

using tessolink::tray::kDialogCancel;
using tessolink::tray::kDialogOk;

CKesvaTokenCode::~CKesvaTokenCode() { WipeAnswer(); }

void CKesvaTokenCode::OnInitDialog() {
    m_loginEnabled = false;
    m_pushVisible = m_strPushMarker == kPushEnabledMarker;
    m_cueBanner.Empty();
    if (m_pushVisible && !m_cueBanner.LoadString(IDS_PUSH_CUE_BANNER)) m_cueBanner.Empty();
}

void CKesvaTokenCode::OnCodeChanged(const CString& text) {
    m_code = text;
    m_loginEnabled = m_code != m_strPushMarker;
}

void CKesvaTokenCode::OnLogin() {
    // A disabled button cannot be pressed; a runner that tries gets nothing.
    if (!m_loginEnabled || m_result != 0) return;
    m_bAnswered = 1;
    m_strEnteredCode = m_code;
    End(kDialogOk);
}

void CKesvaTokenCode::OnPush() {
    if (!m_pushVisible || m_result != 0) return;
    m_bAnswered = 1;
    m_strEnteredCode = kPushClickedCode;
    End(kDialogOk);
}

void CKesvaTokenCode::OnCancel() {
    if (m_result == 0) End(kDialogCancel);
}

void CKesvaTokenCode::CancelGetTokenCode() {
    m_bAnswered = 1;
    std::lock_guard<std::mutex> lock(m_closeLock);
    if (m_close) m_close();
}

void CKesvaTokenCode::SetCloseHook(std::function<void()> close) {
    std::lock_guard<std::mutex> lock(m_closeLock);
    m_close = std::move(close);
}

void CKesvaTokenCode::WipeAnswer() {
    m_strEnteredCode.Empty();
    m_code.Empty();
}

void CKesvaTokenCode::End(int result) {
    m_result = result;
    m_code.Empty();  // the edit's text goes with the window
}
