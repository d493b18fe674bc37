#include "common/tessolink/tray/proxy_info_dialog.h"

#include "common/tessolink/tray/prompt_dialog_ids.h"

CGetProxyInfo::~CGetProxyInfo() { WipeAnswer(); }

void CGetProxyInfo::OnInitDialog() {
    m_serverLine.Format(u"Connecting to proxy server %s ...", m_strProxyServerText);
    m_saveChecked = m_bSaveProxyCredentials != 0;
}

void CGetProxyInfo::OnOK() {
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
