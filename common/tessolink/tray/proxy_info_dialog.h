// The proxy-credentials prompt: user name, password and whether to save them, for the proxy named in its
// first line.
#pragma once

#include "platform/mfc/cstring.h"

class CGetProxyInfo {
public:
    static constexpr int IDD = 4004;
    static constexpr int IDC_OK = 1;
    static constexpr int IDC_CANCEL = 2;
    static constexpr int IDC_SERVER = 4006;
    static constexpr int IDC_USERNAME = 4007;
    static constexpr int IDC_PASSWORD = 4008;
    static constexpr int IDC_SAVE = 4009;

    CGetProxyInfo() = default;
    ~CGetProxyInfo();
    CGetProxyInfo(const CGetProxyInfo&) = delete;
    CGetProxyInfo& operator=(const CGetProxyInfo&) = delete;

    void SetProxyServer(const CString& server, int save) {
        m_strProxyServerText = server;
        m_bSaveProxyCredentials = save;
    }

    // The first line names the proxy; the check box starts as the caller's save choice.
    void OnInitDialog();
    void OnUserNameChanged(const CString& text) { m_userEdit = text; }
    void OnPasswordChanged(const CString& text) { m_passwordEdit = text; }
    void OnSaveChecked(bool checked) { m_saveChecked = checked; }
    // Takes the entries and the check box into the fields.
    void OnOK();
    // Leaves the fields as they were.
    void OnCancel();

    const CString& ServerLine() const { return m_serverLine; }
    bool SaveChecked() const { return m_saveChecked; }
    int Result() const { return m_result; }

    void WipeAnswer();

    CString m_strProxyUserName;
    CString m_strProxyPassword;
    int m_bSaveProxyCredentials = 0;
    CString m_strProxyServerText;

private:
    void ClearEntries();

    CString m_serverLine;
    CString m_userEdit;
    CString m_passwordEdit;
    bool m_saveChecked = false;
    int m_result = 0;
};
