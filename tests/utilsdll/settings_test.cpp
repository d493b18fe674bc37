/*
 * Checks the suite's settings: switches, component states, the install folder, named values and
 * file versions. Each test changes a setting through the control functions in standin::utilsdll
 * and then asks the function that a client would call. The two sides share one store, which must
 * cope with several threads writing at once. Tests that expect defaults rely on nothing having
 * been set before them.
 */
#include "platform/suite/utilsdll/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/suite/utilsdll/settings_store.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/suite/utilsdll/version_info.h"

namespace {

using standin::utilsdll::Switch;

TEST(UtilsSettings, SwitchesAreOffUntilSet) {
    // Pairs a switch with the query that should report it, so that each can also be checked
    // against all the others.
    struct Case {
        Switch which;
        BOOL (*query)();
    };
    const Case cases[] = {
        {Switch::GuiRunning, cfg_is_gui_running},
        {Switch::FipsMode, cfg_is_fips_mode_enabled},
        {Switch::FirewallRunning, cfg_is_fw_running},
        {Switch::ClientMonitorRunning, cfg_is_kmon_running},
        {Switch::StrictServerCertValidation, IsSslvpnStrictServerCertValidationEnabled},
        {Switch::VnicInsteadOfRas, IsSslvpnVnicInsteadOfRas},
    };
    // All queries are checked before any switch is set, since the next loop changes them.
    for (const Case& c : cases) EXPECT_EQ(c.query(), FALSE);
    for (const Case& c : cases) {
        ASSERT_TRUE(standin::utilsdll::SetSwitch(c.which, true));
        EXPECT_NE(c.query(), FALSE) << static_cast<int>(c.which);
        for (const Case& other : cases) {
            // Skips the switch under test by comparing function pointers.
            if (other.query != c.query) {
                EXPECT_EQ(other.query(), FALSE) << "only one switch changes";
            }
        }
        // Switched off again, or the next round would find two switches on.
        ASSERT_TRUE(standin::utilsdll::SetSwitch(c.which, false));
        EXPECT_EQ(c.query(), FALSE);
    }
}

TEST(UtilsSettings, ComponentStateByNumber) {
    EXPECT_EQ(IsComponentInstalled(1), FALSE);
    // Installed but not enabled, so the two queries must give different answers for component 3.
    // Component 1 is never set and must stay uninstalled.
    ASSERT_TRUE(standin::utilsdll::SetComponentState(3, true, false));
    ASSERT_TRUE(standin::utilsdll::SetComponentState(15, true, true));
    EXPECT_NE(IsComponentInstalled(3), FALSE);
    EXPECT_EQ(IsComponentEnabled(3), FALSE);
    EXPECT_NE(IsComponentEnabled(15), FALSE);
    EXPECT_EQ(IsComponentInstalled(1), FALSE);
}

TEST(UtilsSettings, InstallDirDefaultsToTheSuiteFolder) {
    WCHAR folder[MAX_PATH];
    const std::u16string suite = u"C:\\Program Files\\Talmora\\KesvaClient";
    // The result is the length without the terminator.
    ASSERT_EQ(cfg_get_install_dir(folder, MAX_PATH), static_cast<int>(suite.size()));
    EXPECT_EQ(std::u16string(folder), suite);
    ASSERT_TRUE(standin::utilsdll::SetInstallDir(u"D:\\Suite"));
    EXPECT_EQ(cfg_get_install_dir(folder, MAX_PATH), 8);
    EXPECT_EQ(std::u16string(folder), u"D:\\Suite");
    // D:\Suite has 8 characters and needs 9 elements, so this buffer is one too small.
    WCHAR small[8];
    EXPECT_EQ(cfg_get_install_dir(small, 8), -1);
    EXPECT_EQ(cfg_get_install_dir(nullptr, 8), -1);
}

// Eight threads write ten different names each. If a change were made from a stale copy of the
// store, it would drop another thread's name, and one of the 80 lookups at the end would come back
// empty.
TEST(UtilsSettings, ConcurrentChangesAreAllKept) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        // The number is captured by value, because the loop variable moves on while the thread
        // runs.
        writers.emplace_back([i] {
            for (int j = 0; j < 10; ++j) {
                EXPECT_TRUE(standin::utilsdll::WriteSetting("t" + std::to_string(i) + "." + std::to_string(j), "v"));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 10; ++j) {
            EXPECT_TRUE(standin::utilsdll::ReadSetting("t" + std::to_string(i) + "." + std::to_string(j)).has_value());
        }
    }
}

TEST(UtilsSettings, RefusesLineBreaksInValues) {
    // A line break in a value and an equals sign in a name are both refused, and the refused write
    // leaves nothing to read under that name.
    EXPECT_FALSE(standin::utilsdll::WriteSetting("name", "two\nlines"));
    EXPECT_FALSE(standin::utilsdll::WriteSetting("na=me", "v"));
    EXPECT_FALSE(standin::utilsdll::ReadSetting("name").has_value());
}

TEST(UtilsVersionInfo, ReadsTheVersionTableCaseBlind) {
    const std::u16string exe = u"C:\\Program Files\\Talmora\\KesvaClient\\KesvaSSLVPNclient.exe";
    VS_FIXEDFILEINFO info{};
    // A marker that is not the real signature, so a write by the failing call would show.
    info.dwSignature = 7;
    EXPECT_EQ(GetExeFileVersionInfo(exe.c_str(), &info), FALSE);
    EXPECT_EQ(info.dwSignature, 7u) << "left untouched on failure";

    ASSERT_TRUE(standin::utilsdll::SetFileVersion(exe, 4, 0, 2047, 3));
    // Differs from the stored path only in case and must find the same entry.
    const std::u16string otherCase = u"c:\\program files\\talmora\\kesvaclient\\KESVASSLVPNCLIENT.EXE";
    ASSERT_NE(GetExeFileVersionInfo(otherCase.c_str(), &info), FALSE);
    EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
    // The high half holds the first number and the low half the second: 4 and 0 give 0x00040000.
    // In the same way 2047 and 3 give 0x07FF0003 in the other field.
    EXPECT_EQ(info.dwFileVersionMS, 0x00040000u);
    EXPECT_EQ(info.dwFileVersionLS, (2047u << 16) | 3u);

    // Once the entry is gone the lookup fails again, as it does for a null path.
    ASSERT_TRUE(standin::utilsdll::RemoveFileVersion(exe));
    EXPECT_EQ(GetExeFileVersionInfo(exe.c_str(), &info), FALSE);
    EXPECT_EQ(GetExeFileVersionInfo(nullptr, &info), FALSE);
}

}  // namespace
