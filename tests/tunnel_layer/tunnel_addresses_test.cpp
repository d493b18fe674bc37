#include <gtest/gtest.h>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"

namespace {

TEST(TunnelAddresses, NoDriverAndNoRasGiveNothing) {
    EXPECT_EQ(QueryKvsvnicIpAddress(), 0u);
    EXPECT_EQ(GetTunnelAdapterIpAddress(u"kesvassl"), u"");
    std::u16string address = u"unchanged";
    EXPECT_EQ(GetTunnelIpAddress(address), -1);
    EXPECT_EQ(address, u"unchanged");
}

TEST(LegacySslAdapterSwitch, KeyAndValue) {
    EXPECT_EQ(IsLegacySslAdapterEnabled(), 0);  // no key
    // The machine key is written as the system; the switch is read as the plain test user.
    HANDLE system = standin::identity::control::CreateUserToken(standin::identity::kSystemSid);
    ASSERT_TRUE(ImpersonateLoggedOnUser(system));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Talmora\\KesvaClient\\Sslvpn", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RevertToSelf();
    EXPECT_EQ(IsLegacySslAdapterEnabled(), 1);  // key without the value
    DWORD value = 0;
    ASSERT_EQ(RegSetValueExA(key, "use_legacy_ssl_adapter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    EXPECT_EQ(IsLegacySslAdapterEnabled(), 0);
    value = 1;
    ASSERT_EQ(RegSetValueExA(key, "use_legacy_ssl_adapter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    EXPECT_EQ(IsLegacySslAdapterEnabled(), 1);
    RegCloseKey(key);
    CloseHandle(system);
}

}  // namespace
