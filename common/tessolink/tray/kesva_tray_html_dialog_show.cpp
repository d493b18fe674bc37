// showDialog: the JSON copy, the GUI's start, the post of the prompt record and the wait for the answer.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/tessolink/config/user_answer_wait.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/string_format.h"
#include "common/tessolink/session/sslvpn_types.h"
#include "common/tessolink/tray/gui_launch.h"
#include "common/tessolink/tray/gui_pipe_name.h"
#include "common/tessolink/tray/kesva_tray_html_dialog.h"
#include "common/tessolink/tray/prompt_bridge_signal.h"
#include "common/tessolink/tray/prompt_bridge_state.h"
#include "common/tessolink/tray/prompt_bridge_trace.h"
#include "common/tessolink/tray/tray_dialog_json.h"
#include "common/tessolink/tray/tray_dialog_request.h"
#include "platform/suite/utilsdll/gui_pipe.h"
#include "platform/suite/utilsdll/settings.h"
#include "platform/suite/utilsdll/tunnel_status.h"
#include "platform/win32/events.h"
#include "platform/win32/messages.h"
#include "platform/win32/process.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"

using tessolink::tray::BridgeTrace;

namespace {

constexpr const char16_t* kShow = u"CKesvaTrayHTMLDialog::showDialog";
// With 100 ms between attempts this allows the GUI about 120 seconds to open its pipe.
constexpr int kPipeAttempts = 1201;
constexpr DWORD kPipeRetryMs = 100;
constexpr DWORD kWaitStepMs = 1000;
// Counted once per timed-out wait of 1000 ms, so about two minutes.
constexpr int kIpsecChecks = 120;
constexpr int32_t kTunnelUp = 2;
constexpr int32_t kTunnelDown = 0;

// Ends the pending prompt on every way out.
class PendingPrompt {
public:
    ~PendingPrompt() { tessolink::tray::EndPendingPrompt(); }
};

// One waiting window message of the calling thread, so a thread with windows stays responsive.
void DispatchOneMessage() {
    // Takes at most one message and returns at once when the queue is empty, so the wait is not
    // held up here.
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The tunnel state of `connection` in the suite's tunnel table (2 up, 0 down).
int32_t TunnelState(const char16_t (&connection)[kTrayDialogTextUnits]) {
    // Starts zeroed, so whatever follows the copied name is already NUL.
    uint8_t record[kTunnelStatusRecordSize] = {};
    // The name field ends where the state begins; a NUL is kept inside it.
    size_t units = std::min(tessolink::tray::RecordText(connection).size(), kTunnelStatusNameUnits - 1);
    std::memcpy(record, connection, units * sizeof(char16_t));
    // A failed lookup counts as down, so a connection that cannot be looked up is never taken for
    // one that came up.
    if (vpn_get_tunnel_status(record) != 0) return kTunnelDown;
    int32_t state = 0;
    // Copied out bytewise, because a byte array promises no alignment for an int32_t.
    std::memcpy(&state, record + kTunnelStatusStateOffset, sizeof state);
    return state;
}

void TraceKind(DWORD id, const tessolink::tray::TrayDialogKind& kind) {
    // A kind without a name is traced by its number.
    if (kind.idName == nullptr) {
        BridgeTrace(kSslvpnLogDebug, __LINE__, u"%s id=%lu, dwMsg = WM_USER_PIPEMSG_CUSTOM_GUI_XAUTH", kShow, id);
    } else {
        BridgeTrace(kSslvpnLogDebug, __LINE__, u"%s id=%hs, dwMsg = %hs", kShow, kind.idName, kind.messageName);
    }
}

}  // namespace

// Opens the pending prompt, deals with the cases that need no GUI and leaves the rest to
// ShowPending. A null signal has two meanings, told apart by the flag: a prompt is already pending
// (5), or the event could not be created (2).
DWORD CKesvaTrayHTMLDialog::showDialog(DWORD id, HANDLE extraEvent, WCHAR* text) {
    bool failed = false;
    HANDLE signal = tessolink::tray::BeginPendingPrompt(failed);
    if (signal == nullptr) {
        if (!failed) return 5;
        BridgeTrace(kSslvpnLogError, __LINE__, u"%s CreateEvent failed, err=%lu", kShow, GetLastError());
        return 2;
    }
    // Stands after the null checks, so that a call refused because of another prompt does not end
    // that prompt.
    PendingPrompt pending;
    // The answer can be there before the wait begins; its button is then returned without starting
    // the GUI.
    if (tessolink::tray::PromptAnsweredEarly()) return m_dwReturnBtn;
    // A signal left over from earlier would otherwise end the new wait at once.
    if (extraEvent != nullptr) ResetEvent(extraEvent);
    return ShowPending(id, signal, extraEvent, text);
}

// Builds the record, writes its JSON copy, starts the GUI, waits for its pipe, posts the record
// and then waits for the answer. Failures to write, start or post do not stop it: the wait below
// has its own ways to end.
DWORD CKesvaTrayHTMLDialog::ShowPending(DWORD id, HANDLE signal, HANDLE extraEvent, const WCHAR* text) {
    tessolink::tray::PromptBridgeTexts* texts = tessolink::tray::BridgeTexts();
    if (texts == nullptr) return 2;  // the library is not loaded

    if (cfg_is_gui_running() || m_bShadowMode != 0) Sleep(id == KESVATRAY_DIALOG_VPN_XAUTH_RSA ? 1000 : 300);
    tessolink::tray::CleanPromptMessage(texts->m_strMessage);

    const tessolink::tray::TrayDialogKind kind = tessolink::tray::TrayDialogKindOf(id);
    tessolink::tray::TrayDialogInputs inputs;
    inputs.vpnType = m_dwVpnType;
    inputs.certPrompt = m_bCertPrompt;
    inputs.authPrompt = m_bAuthPrompt;
    inputs.rememberPwd = m_bRememberPwd;
    inputs.needToken = m_bNeedToken;
    inputs.policyServer = m_bPolicyServer;
    inputs.connectionName = texts->m_strConnectionName;
    inputs.username = texts->m_strUsername;
    inputs.certificate = texts->m_strCertificate;
    inputs.message = texts->m_strMessage;
    if (text != nullptr) inputs.callerText = text;
    // Lives until the return: the post reads from it, and the wait keeps using its connection name
    // and type.
    auto record = std::make_unique<TrayDialogRequest>();
    tessolink::tray::BuildTrayDialogRequest(id, inputs, *record);
    TraceKind(id, kind);

    tessolink::tray::WriteConnectionDataCopy(tessolink::tray::TrayDialogRequestJson(kind.message, *record),
                                             m_bShadowMode != 0, m_dwSessionID);

    const std::u16string installDir = tessolink::tray::GuiInstallDir();
    std::u16string commandLine = tessolink::tray::GuiCommandLine(installDir, id, m_dwVpnType);
    BridgeTrace(kSslvpnLogDebug, __LINE__, u"CKesvaTrayHTMLDialog::showDialog() start GUI with %s", commandLine);
    tessolink::tray::StartGui(commandLine, installDir, m_bShadowMode != 0, m_dwSessionID);

    std::u16string pipe;
    DWORD session = m_dwSessionID;
    // In shadow mode the session is the one set with setShadowMode, and the process's own is not
    // asked for. If that query fails, the pipe name stays empty, the post gets null and the wait
    // skips its check of the pipe.
    if (m_bShadowMode != 0 || ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        pipe = tessolink::tray::GuiPipeName(session);
        // Leaves early once the pipe is ready. After the last attempt the record is posted all the
        // same.
        for (int retry = 0; retry < kPipeAttempts; ++retry) {
            BridgeTrace(kSslvpnLogDebug, __LINE__, u"%ws line %d checking gui pipe retry=%d", kShow, __LINE__, retry);
            DispatchOneMessage();
            if (CheckGuiPipe(pipe.c_str()) == kGuiPipeReady) break;
            Sleep(kPipeRetryMs);
        }
    }
    int posted = PostMessageGui(pipe.empty() ? nullptr : pipe.c_str(), kind.message, 0, id, record.get(),
                                sizeof(TrayDialogRequest));
    BridgeTrace(kSslvpnLogDebug, __LINE__, u"%s nRet=%d", kShow, posted);

    const char16_t* name = record->szConnectionName;
    // Noted before the wait, so that a tunnel that was already up is not mistaken for one that
    // came up during the prompt.
    const int32_t before = TunnelState(record->szConnectionName);
    BridgeTrace(kSslvpnLogInfo, __LINE__, u"prev_st=%d connection=%ws", before, name);

    HANDLE handles[2] = {signal, extraEvent};
    // Leaves a null extra event out of the wait, since one invalid handle makes the whole call
    // fail.
    const DWORD count = extraEvent != nullptr ? 2 : 1;
    int ipsecChecks = kIpsecChecks;
    // A GUI that lives on but never answers would hold the connect lock, and with it every disconnect:
    // after the user's answer time the prompt counts as cancelled, as if the user had closed it.
    const DWORD answerMs = tessolink::config::UserAnswerWaitMs();
    const ULONGLONG waitStart = GetTickCount64();
    for (;;) {
        DWORD waited = WaitForMultipleObjects(count, handles, FALSE, kWaitStepMs);
        // Either handle ends the wait. When it is the extra event, the button keeps its value,
        // which is 0 if nobody has answered.
        if (waited < WAIT_OBJECT_0 + count) break;
        // A failed wait returns immediately, so going on would turn the loop into a busy one.
        if (waited != WAIT_TIMEOUT) break;
        // Once a button is stored, a GUI that closes right after answering must not turn the
        // answer into a cancel.
        if (m_dwReturnBtn == 0 && !pipe.empty()) {
            int alive = CheckGuiPipe(pipe.c_str());
            BridgeTrace(kSslvpnLogDebug, __LINE__, u"CheckGuiPipe=%d", alive);
            if (alive == kGuiPipeGone) {
                BridgeTrace(kSslvpnLogError, __LINE__,
                            u"GUI is not there for some reason, unblock the KesvaTray or KesvaSSLVPNsys");
                m_dwReturnBtn = 2;
                break;
            }
        }
        if (GetTickCount64() - waitStart >= answerMs) {
            BridgeTrace(kSslvpnLogWarning, __LINE__, u"%s no answer in %lu s, the prompt counts as cancelled", kShow,
                        answerMs / 1000);
            m_dwReturnBtn = 2;
            break;
        }
        // In shadow mode the pass ends here, with neither a look at the tunnel nor a window
        // message.
        if (m_bShadowMode != 0) continue;
        // An IPsec tunnel can come up without any answer from the GUI, so its state is polled as
        // well. 120 timed-out passes look at it; the next one gives up and returns the button as
        // it stands.
        if (record->dwVpnType == kesvavpn::IPSEC_VPN) {
            if (ipsecChecks == 0) {
                BridgeTrace(kSslvpnLogWarning, __LINE__, u"no signal result");
                break;
            }
            --ipsecChecks;
            int32_t state = TunnelState(record->szConnectionName);
            BridgeTrace(kSslvpnLogDebug, __LINE__, u"ipsec vpn_get_tunnel_status %ws %d", name,
                        state);
            // Only the change counts: from 0 to 2 the prompt ends as OK, while 2 before and 2 now
            // keeps waiting.
            if (before != kTunnelUp && state == kTunnelUp) {
                BridgeTrace(kSslvpnLogInfo, __LINE__, u"ipsec tunnel up %ws", name);
                m_dwReturnBtn = 1;
                m_bIsApprovalTriggered = 1;
                break;
            }
            if (state == kTunnelDown) {
                BridgeTrace(kSslvpnLogDebug, __LINE__, u"ipsec down or not up yet %ws", name);
            }
        }
        BridgeTrace(kSslvpnLogDebug, __LINE__, u"%s() still waiting for GUI response...", kShow);
        DispatchOneMessage();
    }
    return m_dwReturnBtn;
}
