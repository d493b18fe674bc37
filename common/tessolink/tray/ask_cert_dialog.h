// The certificate question: "Your PC doesn't trust this security certificate. Do you wish to proceed?"
// Built into the library with its template, though nothing shows it.
#pragma once

class CAskCertDlg {
public:
    static constexpr int IDD = 4006;
    static constexpr int IDC_YES = 1;
    static constexpr int IDC_NO = 2;

    // Its run-time class name, the one class of these that carries one.
    static constexpr const char* kRuntimeClassName = "CAskCertDlg";

    void OnInitDialog() {}
    void OnYes() { EndWith(1); }
    void OnNo() { EndWith(2); }

    int Result() const { return m_result; }

private:
    void EndWith(int result) {
        if (m_result == 0) m_result = result;
    }

    int m_result = 0;
};
