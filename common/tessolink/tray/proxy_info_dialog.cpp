/*
 * Holds the proxy prompt's entries apart from its answer: edits gather in private members, and
 * only OnOK copies them into the public fields the caller reads. SetProxyServer comes first, then
 * DoModal, which fills the first line and the check box before the runner works through Fields,
 * SetField and Press. m_result is 0 while the dialog is open.
 */
#include "common/tessolink/tray/proxy_info_dialog.h"

#include "common/tessolink/tray/prompt_dialog_ids.h"
#include "common/tessolink/tray/prompt_dialog_run.h"

namespace {

constexpr const char16_t* kUserField = u"Username";
constexpr const char16_t* kPasswordField = u"Password";
constexpr const char16_t* kSaveField = u"Save user name and password";

}  // namespace

CGetProxyInfo::~CGetProxyInfo() { WipeAnswer(); }

void CGetProxyInfo::OnInitDialog() {
    m_serverLine.Format(u"Connecting to proxy server %s ...", m_strProxyServerText);
    m_saveChecked = m_bSaveProxyCredentials != 0;
}

void CGetProxyInfo::OnOK() {
    // The first ending wins: a later press can neither overwrite the answer with emptied entries
    // nor turn an OK into a cancel.
    if (m_result != 0) return;
    m_strProxyUserName = m_userEdit;
    m_strProxyPassword = m_passwordEdit;
    m_bSaveProxyCredentials = m_saveChecked ? 1 : 0;
    ClearEntries();
    m_result = tessolink::tray::kDialogOk;
}

void CGetProxyInfo::OnCancel() {
    if (m_result != 0) return;
    ClearEntries();
    m_result = tessolink::tray::kDialogCancel;
}

void CGetProxyInfo::WipeAnswer() {
    m_strProxyPassword.Empty();
    ClearEntries();
}

void CGetProxyInfo::ClearEntries() {
    m_userEdit.Empty();
    m_passwordEdit.Empty();
}

INT_PTR CGetProxyInfo::DoModal() { return tessolink::tray::RunPromptDialog(*this); }

std::vector<standin::mfc::DialogField> CGetProxyInfo::Fields() const {
    return {{kUserField, std::u16string(m_userEdit.View()), false},
            {kPasswordField, std::u16string(m_passwordEdit.View()), true},
            {kSaveField, m_saveChecked ? u"1" : u"0", false}};
}

bool CGetProxyInfo::SetField(const std::u16string& name, const std::u16string& value) {
    if (name == kUserField) {
        OnUserNameChanged(CString(std::u16string_view(value)));
    } else if (name == kPasswordField) {
        OnPasswordChanged(CString(std::u16string_view(value)));
    } else if (name == kSaveField) {
        OnSaveChecked(!value.empty() && value != u"0");
    } else {
        return false;
    }
    return true;
}

// An unknown button leaves m_result at 0 and returns false, so the dialog stays open; OK gives
// true with result 1.
bool CGetProxyInfo::Press(int button, INT_PTR& result) {
    if (button == IDC_OK) OnOK();
    if (button == IDC_CANCEL) OnCancel();
    return tessolink::tray::EndedWith(m_result, result);
}
