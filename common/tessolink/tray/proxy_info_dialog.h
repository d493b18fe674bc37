// The proxy-credentials prompt: user name, password and whether to save them, for the proxy named in its
// first line.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/dialog_runner.h"

class CGetProxyInfo : public standin::mfc::DialogModel {
public:
    static constexpr int IDD = 4004;
    static constexpr int IDC_OK = 1;
    static constexpr int IDC_CANCEL = 2;
    static constexpr int IDC_SERVER = 4006;
    static constexpr int IDC_USERNAME = 4007;
    static constexpr int IDC_PASSWORD = 4008;
    static constexpr int IDC_SAVE = 4009;

    CGetProxyInfo() = default;
    ~CGetProxyInfo() override;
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

    // Runs the dialog on the process's modal runner: 1 OK, 2 cancelled or closed.
    INT_PTR DoModal();

    // The check box is a field too: "1" checked, "0" (or empty) not.
    std::u16string Kind() const override { return u"ProxyInfo"; }
    std::u16string Title() const override { return u"Connect to Proxy Server"; }
    std::u16string Text() const override { return std::u16string(m_serverLine.View()); }
    std::vector<standin::mfc::DialogButton> Buttons() const override { return {{IDC_OK, u"OK"}, {IDC_CANCEL, u"Cancel"}}; }
    std::vector<standin::mfc::DialogField> Fields() const override;
    bool SetField(const std::u16string& name, const std::u16string& value) override;
    bool Press(int button, INT_PTR& result) override;
    INT_PTR ClosedResult() const override { return 2; }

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
