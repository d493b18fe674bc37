// The host's reconnect without login: the tunnel is taken down and rebuilt from the settings the tunnel
// service holds, and a failure is told to the user as the connect driver tells it.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/connect_messages.h"
#include "common/tessolink/session/resource_module_switch.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/suite/utilsdll/recorders.h"

namespace {

namespace ts = tessolink::session;
namespace id = tessolink::session::message_id;

constexpr int kAlertConnectionFailed = 16;
constexpr int kReconnectCodeBase = 20000;

using tessolink::session::LoadMessage;

}  // namespace

int CSslvpnBase::OnReconnectWithoutAuthentication() {
    SslvpnLog(kSslvpnLogDebug, "%s() called.", "CSslvpnBase::OnReconnectWithoutAuthentication");
    int result = 1;
    int error = 0;
    _STATUS status{};
    ts::ResourceModuleSwitch resources(m_dwRequestSource != 4);
    SslvpnLog(kSslvpnLogInfo, "Called.");
    standin::CriticalSectionLock lock(m_csConnect);
    // A text left by an earlier failure must not be shown for this one.
    m_strLastErrorText.Empty();

    DisconnectKesvaSslvpn(error);
    if (ReconnectKesvaSslvpn(error, status) != 0) {
        error = 0;
        return result;
    }
    error -= kReconnectCodeBase;
    result = 0;

    const ts::FailureMessageChoice choice = ts::ChooseFailureMessage(error, !m_strKvgErrorText.IsEmpty());
    CString message = choice.messageId != 0 ? LoadMessage(choice.messageId) : m_strKvgErrorText;
    if (status.Rcode != 0 && status.Hcode != 0) {
        const std::u16string text =
            ts::TunnelResultMessage(std::u16string(LoadMessage(id::kRebootNeeded).View()), status.Rcode, status.Hcode);
        message = CString(std::u16string_view(text));
        m_strLastErrorText = message;
    }
    if (m_bConnectingCanceled == 0 && m_bNoAutoReconnect != 0) {
        if (!m_strLastErrorText.IsEmpty()) message = m_strLastErrorText;
        message += CString(std::u16string_view(ts::FailureSuffix(error, m_dwKvgErrno)));
        OpenMessageBoxFromKesvaTray(LoadMessage(id::kWarningCaption), message, 1);
        log_Alert(kAlertConnectionFailed, message.GetString(), 1);
    }
    SignalConnectFailedEvent();
    m_bWebSessionActive = 0;
    return result;
}
