/*
 * Looks up the tunnel's IP address and the legacy adapter switch on a simulated machine. The
 * address tests write a JSON facts file and then call GetTunnelIpAddress, which picks an adapter
 * by hardware address, DHCP use, lease time, address and mask. The switch test builds up a
 * registry key step by step and reads the switch after each step. Lease times are relative to the
 * simulated system time, so the profile must be written with the current value of Now.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/com/machine_facts.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/registry.h"
#include "platform/win32/system_time.h"
#include "platform/win32/token.h"

namespace {

TEST(TunnelAddresses, NoDriverAndNoRasGiveNothing) {
    EXPECT_EQ(QueryKvsvnicIpAddress(), 0u);
    EXPECT_EQ(GetTunnelAdapterIpAddress(u"kesvassl"), u"");
    // A failed lookup leaves the caller's text as it was, which an empty start value could not
    // show.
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
    // Access was checked when the key was opened, so the handle can still write values after the
    // thread has dropped the system identity.
    RevertToSelf();
    // A missing key means off, but a key without the value means on. From here the value decides:
    // 0 is off, 1 is on.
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

namespace {

// The virtual adapter's entry of a facts profile, with the fields of `changes` replaced.
std::string VirtualAdapterJson(int64_t now, const std::map<std::string, std::string>& changes = {}) {
    // The values are raw JSON, so strings bring their own quotes and numbers and booleans have
    // none. A replacement passed in `changes` must follow the same rule.
    std::map<std::string, std::string> fields = {
        {"name", "\"kvsvnic\""},
        {"macAddress", "\"00:09:0F:FE:00:01\""},
        {"dhcpEnabled", "true"},
        {"ipAddress", "\"10.212.134.200\""},
        {"ipMask", "\"255.255.255.0\""},
        {"leaseObtained", std::to_string(now - 60)},
        {"leaseExpires", std::to_string(now + 3600)},
    };
    for (const auto& [name, text] : changes) fields[name] = text;
    std::string json = "{";
    // The size is 1 while only the brace is there, so the comma is left out before the first field
    // alone.
    for (const auto& [name, text] : fields) json += (json.size() > 1 ? ", \"" : "\"") + name + "\": " + text;
    return json + "}";
}

void WriteAdapters(const std::string& adapters) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next query reads it.
    std::ofstream(standin::facts::FactsFilePath(), std::ios::trunc)
        << R"({"replaceMachineAdapters": true, "adapters": [)" + adapters + "]}";
}

int64_t Now() {
    // System time counts 100-nanosecond ticks from 1601, while leases are in Unix seconds. The
    // epoch offset is taken off before dividing.
    return (standin::clock::SystemTimeTicks() - standin::kUnixEpochAsFileTime) / standin::clock::kTicksPerSecond;
}

TEST(TunnelAddresses, TheAdapterListGivesTheVirtualAdaptersLease) {
    const int64_t now = Now();
    // The first adapter has DHCP, an address and a running lease too. Only its hardware address
    // rules it out.
    WriteAdapters(R"({"name": "eth0", "macAddress": "52:54:00:12:34:56", "dhcpEnabled": true, "ipAddress": "192.168.1.5",
                      "ipMask": "255.255.255.0", "leaseObtained": 1, "leaseExpires": 4102444800}, )" +
                  VirtualAdapterJson(now));
    std::u16string address;
    ASSERT_EQ(GetTunnelIpAddress(address), 0);
    EXPECT_EQ(address, u"10.212.134.200");
}

TEST(TunnelAddresses, EveryRuleThatSkipsAnAdapter) {
    const int64_t now = Now();
    struct Case {
        const char* field;
        std::string value;
        int expected;
    };
    // One field at a time is changed in an otherwise accepted entry, so a row tests a single rule.
    // The lease was obtained at now - 60; an expiry of now - 61 is therefore one less and is
    // accepted, though now - 1, which is later, counts as over.
    const Case cases[] = {
        {"macAddress", "\"00:09:0F:FE:00:02\"", -1},               // another hardware address
        {"macAddress", "\"00:09:0F:FE:00:01:00:00\"", -1},         // the same six bytes in a longer address
        {"dhcpEnabled", "false", -1},
        {"leaseExpires", std::to_string(now), -1},                 // ends now: over
        {"leaseExpires", std::to_string(now - 1), -1},
        {"leaseExpires", std::to_string(now - 61), 0},             // obtained minus one: a lease without end
        {"ipAddress", "\"0.0.0.0\"", -1},
        {"ipAddress", "\"\"", -1},
        {"ipAddress", "\"169.254.10.20\"", -1},
        {"ipMask", "\"\"", -1},
        {"ipMask", "\"0.0.0.0\"", -1},
    };
    for (const Case& c : cases) {
        WriteAdapters(VirtualAdapterJson(now, {{c.field, c.value}}));
        std::u16string address;
        EXPECT_EQ(GetTunnelIpAddress(address), c.expected) << c.field << " = " << c.value;
    }
    WriteAdapters("");  // no adapter at all
    std::u16string address;
    EXPECT_EQ(GetTunnelIpAddress(address), -1);
}

TEST(TunnelAddresses, TheFirstLeasedVirtualAdapterWins) {
    const int64_t now = Now();
    // The first entry fails for want of DHCP, and the search goes on to 10.0.0.7. The third would
    // qualify as well but comes too late. Their differing names do not matter to the match.
    WriteAdapters(VirtualAdapterJson(now, {{"dhcpEnabled", "false"}}) + ", " +
                  VirtualAdapterJson(now, {{"name", "\"second\""}, {"ipAddress", "\"10.0.0.7\""}}) + ", " +
                  VirtualAdapterJson(now, {{"name", "\"third\""}, {"ipAddress", "\"10.0.0.8\""}}));
    std::u16string address;
    ASSERT_EQ(GetTunnelIpAddress(address), 0);
    EXPECT_EQ(address, u"10.0.0.7");
}

}  // namespace
