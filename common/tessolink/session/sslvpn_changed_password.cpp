// The connection's saved password after a password change. It is written only once the gateway has
// accepted the new password (a refused one would leave a saved password that no longer works), only
// where passwords may be saved, and into a key the connection already has.
#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/suite/utilsdll/impersonation.h"
#include "platform/win32/registry.h"

namespace options = tessolink::config::options;
namespace layout = tessolink::config::layout;

void CSslvpnBase::SaveChangedPassword(const CString& connection) {
    if (m_strChangedPassword.empty()) return;
    SecureWString password = m_strChangedPassword;
    m_strChangedPassword.Wipe();
    if (m_bDisableSavePassword != 0 || m_optionOp.GetDisableSavePassword() != 0) {
        SslvpnLog(kSslvpnLogInfo, "%s() passwords are not saved here; the changed password is not kept",
                  "CSslvpnBase::DoChangePasswordIfNeeded");
        return;
    }
    if (!options::IsUsableName(connection.GetString(), 1, 1 << 20)) return;
    const std::u16string path = options::ChildPath(layout::kTunnelsKey, connection.GetString());
    if (path.empty()) return;

    const DWORD source = m_dwRequestSource;
    // Whatever the thread acted as before comes back, on every road.
    options::ThreadIdentityRestorer restorer;
    if (!IsRequestSourceZeroOrOne(static_cast<kesvavpn::VPNInitiatorType>(source)) &&
        !ImpersonateUserInSession(m_dwShadowSessionId)) {
        SslvpnLog(kSslvpnLogError, "%s() cannot act as the user of session %u (error %u); the password is not saved",
                  "CSslvpnBase::DoChangePasswordIfNeeded", static_cast<DWORD>(m_dwShadowSessionId), GetLastError());
        return;
    }
    options::ScopedKey hive;
    if (RegOpenCurrentUser(KEY_WRITE, hive.Out()) != ERROR_SUCCESS) return;
    // Opened, never created: a connection the user does not have gets no stored secret.
    options::ScopedKey key(RegUtilOpenKey(hive.Get(), path.c_str()));
    if (!key) return;
    RegSetProtectedString(key.Get(), layout::kPassword, password.c_str());
    if (source == 0) RegSetProtectedString(key.Get(), layout::kCredentialProvider, password.c_str());
}
