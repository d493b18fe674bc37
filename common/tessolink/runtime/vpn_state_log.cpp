#include "common/tessolink/runtime/vpn_state_log.h"

#include <atomic>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_bridge_state.h"

namespace {

constexpr size_t kTextUnits = 128;

// Written by the connect thread before the event that reads them is sent from it.
char16_t g_tunnel[kTextUnits];
char16_t g_user[kTextUnits];
char16_t g_gateway[kTextUnits];

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// At most kTextUnits - 1 units; the last unit of the array is never written, so it stays terminated.
void KeepText(char16_t (&target)[kTextUnits], const char16_t* text) {
    size_t length = 0;
    if (text != nullptr) {
        while (length < kTextUnits - 1 && text[length] != 0) ++length;
        // A pair cut in two would leave a lone surrogate, which breaks the text's UTF-8 form.
        if (length == kTextUnits - 1 && IsHighSurrogate(text[length - 1]) && text[length] != 0) --length;
    }
    for (size_t i = 0; i < length; ++i) target[i] = text[i];
    for (size_t i = length; i < kTextUnits - 1; ++i) target[i] = 0;
}

}  // namespace

void SetVpnStateLogInfo(const char16_t* tunnel, const char16_t* user, const char16_t* gateway) {
    KeepText(g_tunnel, tunnel);
    KeepText(g_user, user);
    KeepText(g_gateway, gateway);
}

void LogVpnStateEvent(int level, int state, int ignored, DWORD eventId) {
    (void)ignored;
    tessolink::logbridge::SuiteLogger& logger = tessolink::logbridge::TheSuiteLogger();
    if (logger.state.load(std::memory_order_acquire) != 1 || logger.event == nullptr) return;
    if (SslvpnLogLevelEnabled(level) == 0) return;
    logger.event(eventId, -1, u"vpnstate", state, u"vpntunnel", g_tunnel, u"vpnuser", g_user, u"remotegw", g_gateway,
                 static_cast<const char16_t*>(nullptr));
}

const char16_t* VpnStateTunnel() { return g_tunnel; }
const char16_t* VpnStateUser() { return g_user; }
const char16_t* VpnStateGateway() { return g_gateway; }
