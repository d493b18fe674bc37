// The engine's login step: DoConnect runs the login conversation, or the step a test set in its place.
#include <utility>

#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"

// cppcheck-suppress passedByValue ; the login conversation's signature takes the texts by value
int CSslvpnBase::DoConnect(CString connection, CString host, int port, CString realm, CString user,
                           const SecureString& userUtf8, CString password, const SecureString& passwordUtf8,
                           int& error, _STATUS& status) {
    const tessolink::session::LoginRequest request{connection, host, port, realm, user, userUtf8, password,
                                                   passwordUtf8};
    error = 0;
    const int connected = m_loginStep ? m_loginStep(request, error, status) : RunLoginConversation(request, error, status);
    if (connected != 0) error = 0;
    // Whichever way the login ended: no push thread outlives it, and no code or new password stays.
    SettleKvtPushRequest();
    m_strPushCookie.Wipe();
    WipeCString(m_strTokenCode);
    m_strChangedPassword.Wipe();
    return connected;
}

void CSslvpnBase::SetLoginStep(tessolink::session::LoginStep step) { m_loginStep = std::move(step); }
