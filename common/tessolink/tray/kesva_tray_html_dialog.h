// The prompt bridge to the suite's GUI process: a prompt (login, token code, RSA new PIN, new password,
// proxy credentials) is shown by the GUI, not by a dialog of this library.
//
// One prompt at a time per process, so the class has static members only. `showDialog` writes a JSON copy
// of the prompt into the user's registry, starts the GUI, posts the fixed prompt record to the GUI's pipe
// and blocks until the host reports the answer: the host calls the setters of the answered fields and
// then `signalResult` with the button. The library never reads the GUI pipe.
//
// The answer's secrets (token, PIN, password, cookie) stay in these members until `clearPassword` or the
// tray engine's wipe after it has copied them; their buffers are wiped whenever they are released.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/tessolink/runtime/export.h"
#include "common/tessolink/session/sslvpn_types.h"
#include "common/tessolink/tray/tray_dialog_request.h"
#include "platform/crt/format_args.h"
#include "platform/win32/types.h"

class TESSOLINK_API CKesvaTrayHTMLDialog {
public:
    CKesvaTrayHTMLDialog() = default;
    virtual ~CKesvaTrayHTMLDialog();
    CKesvaTrayHTMLDialog(const CKesvaTrayHTMLDialog&) = default;
    CKesvaTrayHTMLDialog& operator=(const CKesvaTrayHTMLDialog&) = default;

    // The login prompt's data; clears the previous answer, the cookie and the remote information.
    static void Init(const WCHAR* connection, const WCHAR* user, const WCHAR* certificate, int authPrompt,
                     int certPrompt, kesvavpn::VPNType vpnType, int rememberPwd, int unused);
    // The other prompts' data; clears the previous answer.
    static void Init(const WCHAR* connection, kesvavpn::VPNType vpnType, int needToken, int policyServer,
                     const WCHAR* message);
    static void Uninit();

    // Shows prompt `id` and waits for its answer: 1 OK, 2 cancel (also when the GUI is gone), 5 skip, or 5 at
    // once when a prompt is already pending. `extraEvent` (may be null) ends the wait too; `text` (may be
    // null) is the token prompt's push marker.
    static DWORD showDialog(DWORD id, HANDLE extraEvent, WCHAR* text);
    static void signalResult(DWORD button);
    // 1 while a prompt is pending and not answered yet; it does not take the answer away.
    static int pendingUserResponse();
    static std::u16string pendingTunnelConnectionName();
    static void setShadowMode(int on, DWORD session);
    // Overwrites the characters of the password, the cookie and the remote information; their lengths stay.
    static void clearPassword();

    // The characters of the member; valid until it changes.
    static WCHAR* getToken();
    static WCHAR* getUsername();
    static WCHAR* getPassword();
    static WCHAR* getCertificate();
    static WCHAR* getVPNCookie();
    static WCHAR* getVPNRemoteInfo();
    static int getRememberPwd();
    static int getSaveCredentials();

    // A null text sets the empty text.
    static void setToken(const WCHAR* text);
    static void setUsername(const WCHAR* text);
    static void setPassword(const WCHAR* text);
    static void setCertificate(const WCHAR* text);
    static void setVPNCookie(const WCHAR* text);
    static void setVPNRemoteInfo(const WCHAR* text);
    static void setSaveCredentials(int save);

    static int m_bIsShowingAuthPrompt;  // kept for the host
    static int m_bIsApprovalTriggered;  // an IPsec prompt ended because the tunnel came up

private:
    static DWORD ShowPending(DWORD id, HANDLE signal, HANDLE extraEvent, const WCHAR* text);

    static std::atomic<DWORD> m_dwReturnBtn;
    static int m_bAuthPrompt;
    static int m_bCertPrompt;
    static int m_bRememberPwd;
    static int m_bSaveCredentials;
    static int m_bNeedToken;
    static int m_bPolicyServer;
    static int m_bShadowMode;
    static DWORD m_dwSessionID;
    static kesvavpn::VPNType m_dwVpnType;  // -2 until an Init: no kind of its own
};

// One debug line in the trace: the wide printf text, converted to the ANSI code page, written verbatim.
// A null format writes nothing.
extern "C" TESSOLINK_API void csTraceArgs(const WCHAR* format, ...);

template <class... Args>
void csTrace(const WCHAR* format, const Args&... args) {
    csTraceArgs(format, standin::crt::FormatArg(args)...);
}
