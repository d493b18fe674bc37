// What the connect driver reads from the machine before it connects, and the event through which it
// tells other processes that an attempt failed.
#include <string>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/shared_event.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/winsock.h"

namespace {

namespace layout = tessolink::config::layout;

constexpr const char16_t* kConnectFailedEventName =
    u"Global\\{59CC3EDC-A8FD-4746-B1EA-352698EADBE2}TESSOLInk-connect-failed";
// Waiting for every account, in any session; everything for the system and the administrators.
constexpr const char16_t* kConnectFailedEventSddl = u"D:P(A;;0x00100000;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";

constexpr const char16_t* kActiveSetupComponents[] = {
    u"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{A509B1A7-37EF-4b3f-8CFC-4F3A74704073}",
    u"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{A509B1A8-37EF-4b3f-8CFC-4F3A74704073}",
};
constexpr const char16_t* kIsInstalled = u"IsInstalled";

// 1 when the DWORD `name` under HKLM `path` exists and is nonzero.
bool MachineDwordSet(const std::u16string& path, const char16_t* name) {
    HKEY key = RegUtilOpenKey(HKEY_LOCAL_MACHINE, path.c_str());
    if (key == nullptr) return false;
    DWORD value = 0;
    const int read = RegUtilQueryDword(key, name, &value);
    RegUtilCloseKey(key);
    return read != 0 && value != 0;
}

bool IsActiveSetupComponentInstalled(const char16_t* path) { return MachineDwordSet(path, kIsInstalled); }

}  // namespace

// cppcheck-suppress passedByValue ; the exported signature takes the name by value
void CSslvpnBase::GetConnectionSettings(CString connection) {
    m_bResolveToIpv4Only = 0;
    // The name becomes part of a key path: a "\" in it would reach another key.
    if (connection.Find(u'\\') >= 0) {
        SslvpnLogW(0, u"The connection name \"%s\" holds a \"\\\"; its settings are not read.", connection);
        return;
    }
    std::u16string path = layout::kTunnelsKey;
    path += u'\\';
    path += connection.View();
    if (MachineDwordSet(path, layout::kResolveToIpv4Only)) m_bResolveToIpv4Only = 1;
}

int CSslvpnBase::IsIEEnhancedSecurityOn() {
    for (const char16_t* component : kActiveSetupComponents) {
        if (IsActiveSetupComponentInstalled(component)) return 1;
    }
    return 0;
}

int CSslvpnBase::ParseIpLiteralW(const WCHAR* text) {
    if (text == nullptr) return -1;
    std::u16string copy(text);  // the call takes a writable text
    for (int family : {AF_INET, AF_INET6}) {
        sockaddr_storage address{};
        int length = 128;
        static_assert(sizeof(sockaddr_storage) >= 128);
        if (WSAStringToAddressW(copy.data(), family, nullptr, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            return 0;
        }
    }
    return -1;
}

void CSslvpnBase::SignalConnectFailedEvent() {
    HANDLE event = tessolink::session::CreateSharedEvent(kConnectFailedEventName, kConnectFailedEventSddl, FALSE, TRUE);
    if (event == nullptr) {
        SslvpnLog(0, "The connect-failed event could not be made (error %d).", static_cast<int>(GetLastError()));
        return;
    }
    SetEvent(event);
    CloseHandle(event);
}
