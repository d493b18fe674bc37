// The Windows version tests and the WOW64 answers over the facts' "os" member.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/hostcheck/wow64.h"
#include "tests/hostcheck/machine_profile.h"

namespace {

TEST(Wow64, TheLibraryRunsNativelySoNothingIsRedirected) {
    // The entry points are asserted first, so the answer below is not judged while one of them is
    // unresolved.
    ASSERT_NE(g_pfnIsWow64Process, nullptr);
    ASSERT_NE(g_pfnGetNativeSystemInfo, nullptr);
    ASSERT_NE(g_pfnWow64DisableWow64FsRedirection, nullptr);
    ASSERT_NE(g_pfnWow64RevertWow64FsRedirection, nullptr);
    EXPECT_EQ(IsWow64(), 0);
    const tessolink::hostcheck::FsRedirectionOff off;  // a no-op outside WOW64
}

// Each row replaces the facts file and then asks every function again within one process, so the
// answers have to follow the file and not an earlier row.
TEST(WindowsVersion, Table) {
    struct Case {
        const char* os;
        // The third part is the build for major 10 but the service pack in the older rows: build
        // 7601 with service pack 1 gives 6.1.1, and build 9200 without one gives 6.2.0.
        const char* text;
        int nt4, w2000, xpSp2, phCheck, amd64;
        // A higher minor version outweighs the service pack: 6.2 without one is true, while 6.1
        // without one is false.
        bool atLeast6_1Sp1;
    };
    const Case cases[] = {
        {R"({"major": 10, "minor": 0, "build": 22631, "architecture": 9})", "10.0.22631", 0, 0, 0, 0, 1, true},
        {R"({"major": 6, "minor": 2, "build": 9200, "architecture": 12})", "6.2.0", 0, 0, 0, 1, 0, true},
        {R"({"major": 6, "minor": 1, "build": 7601, "servicePackMajor": 1, "architecture": 9})", "6.1.1", 0, 0, 0, 0, 1,
         true},
        {R"({"major": 6, "minor": 1, "build": 7600, "architecture": 0})", "6.1.0", 0, 0, 0, 1, 0, false},
        {R"({"major": 5, "minor": 1, "build": 2600, "servicePackMajor": 2, "architecture": 0})", "5.1.2", 0, 0, 1, 1, 0,
         false},
        {R"({"major": 5, "minor": 0, "build": 2195, "architecture": 0})", "5.0.0", 0, 1, 0, 0, 0, false},
        {R"({"major": 4, "minor": 0, "build": 1381, "architecture": 0})", "4.0.0", 1, 0, 0, 0, 0, false},
        {R"({"platformId": 1, "major": 4, "minor": 10, "architecture": 0})", "4.10.0", 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        hostchecktest::WriteMachineProfile(std::string(R"({"os": )") + c.os + "}");
        char text[64] = {};
        // ASSERT ends the whole table here because the text would be meaningless; the later EXPECT
        // lines let the remaining rows run.
        ASSERT_EQ(GetOsVersionStringA(text), 1) << c.os;
        EXPECT_STREQ(text, c.text) << c.os;
        EXPECT_EQ(IsWindowsNt4OrOlder(), c.nt4) << c.os;
        EXPECT_EQ(IsWindows2000(), c.w2000) << c.os;
        EXPECT_EQ(IsWindowsXpSp2(), c.xpSp2) << c.os;
        EXPECT_EQ(NeedsPhModuleCheck(), c.phCheck) << c.os;
        EXPECT_EQ(IsNativeAmd64(), c.amd64) << c.os;
        EXPECT_EQ(IsWindowsVersionAtLeast(6, 1, 1) != FALSE, c.atLeast6_1Sp1) << c.os;
    }
}

// No profile is written, so this holds only while no facts file exists.
TEST(WindowsVersion, WithoutFactsTheMachineIsWindows10OnItsOwnArchitecture) {
    char text[64] = {};
    ASSERT_EQ(GetOsVersionStringA(text), 1);
    EXPECT_STREQ(text, "10.0.19045");
    EXPECT_EQ(NeedsPhModuleCheck(), 0);
#if defined(__x86_64__)
    // The default architecture is the host's own, so a fixed answer can be expected only in an
    // x86-64 build.
    EXPECT_EQ(IsNativeAmd64(), 1);
#endif
}

}  // namespace
