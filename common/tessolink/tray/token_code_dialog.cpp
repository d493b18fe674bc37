/*
 * Runs the token-code prompt as a state machine around one result code, 0 while open. DoModal sets
 * up the controls, installs a close hook and hands the object to the modal runner, which feeds
 * edits in through SetField and clicks through Press. Login, Push and Cancel finish through End,
 * and once the result is set further clicks change nothing. The result is not reset, so one object
 * serves one prompt.
 */
#include "common/tessolink/tray/token_code_dialog.h"

#include <utility>

#include "common/tessolink/tray/prompt_dialog_ids.h"

using tessolink::tray::kDialogCancel;
using tessolink::tray::kDialogOk;

namespace {

constexpr const char16_t* kCodeField = u"KesvaToken Code";

}  // namespace

CKesvaTokenCode::~CKesvaTokenCode() { WipeAnswer(); }

void CKesvaTokenCode::OnInitDialog() {
    m_loginEnabled = false;
    m_pushVisible = m_strPushMarker == kPushEnabledMarker;
    m_cueBanner.Empty();
    if (m_pushVisible && !m_cueBanner.LoadString(IDS_PUSH_CUE_BANNER)) m_cueBanner.Empty();
}

void CKesvaTokenCode::OnCodeChanged(const CString& text) {
    m_code = text;
    // With no marker set, an emptied edit equals it and disables Login again.
    m_loginEnabled = m_code != m_strPushMarker;
}

void CKesvaTokenCode::OnLogin() {
    // A disabled button cannot be pressed; a runner that tries gets nothing.
    if (!m_loginEnabled || m_result != 0) return;
    m_bAnswered = 1;
    // Copied before End, which empties the edit's text.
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
    m_bCloseRequested = 1;
    // The hook runs under the lock, so DoModal cannot remove it halfway through; it must not call
    // SetCloseHook itself, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_closeLock);
    if (m_close) m_close();
}

void CKesvaTokenCode::SetCloseHook(std::function<void()> close) {
    std::lock_guard<std::mutex> lock(m_closeLock);
    m_close = std::move(close);
}

INT_PTR CKesvaTokenCode::DoModal() {
    OnInitDialog();
    std::shared_ptr<standin::mfc::ModalRunner> runner = standin::mfc::CurrentModalRunner();
    // The captured shared pointer keeps the runner alive for as long as the hook is installed.
    SetCloseHook([runner] { runner->Close(); });
    INT_PTR result = runner->Run(*this);
    SetCloseHook(nullptr);
    if (m_result == 0) OnCancel();  // closed: as the window's close does
    return result;
}

std::vector<standin::mfc::DialogButton> CKesvaTokenCode::Buttons() const {
    std::vector<standin::mfc::DialogButton> buttons;
    if (m_pushVisible) buttons.push_back({IDC_PUSH, u"KVT Push"});
    if (m_loginEnabled) buttons.push_back({IDC_LOGIN, u"Login"});
    buttons.push_back({IDC_CANCEL, u"Cancel"});
    return buttons;
}

std::vector<standin::mfc::DialogField> CKesvaTokenCode::Fields() const {
    return {{kCodeField, std::u16string(m_code.View()), true}};
}

bool CKesvaTokenCode::SetField(const std::u16string& name, const std::u16string& value) {
    if (name != kCodeField) return false;
    OnCodeChanged(CString(std::u16string_view(value)));
    return true;
}

bool CKesvaTokenCode::Press(int button, INT_PTR& result) {
    switch (button) {
        case IDC_LOGIN: OnLogin(); break;
        case IDC_PUSH: OnPush(); break;
        case IDC_CANCEL: OnCancel(); break;
        default: break;
    }
    // An unknown button or an ignored click leaves 0 here, and the false returned means the dialog
    // stays open.
    result = m_result;
    return m_result != 0;
}

void CKesvaTokenCode::WipeAnswer() {
    m_strEnteredCode.Empty();
    m_code.Empty();
}

void CKesvaTokenCode::End(int result) {
    m_result = result;
    m_code.Empty();  // the edit's text goes with the window
}
