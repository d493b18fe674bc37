// The client executable's version check over the suite library's version table.
#include <gtest/gtest.h>

#include <cstring>

#include "common/tessolink/tunnel/sslvpn_daemon_client.h"
#include "platform/suite/utilsdll/test_control.h"

namespace {

// Puts version numbers for one executable path into the suite library's table and checks the
// verdicts of CheckClientExeVersion and HasSupportedClientExe. The install folder is set first,
// because the expected path lies under it. Acceptance hands back the path and the version record;
// refusal clears both.
const std::u16string kFolder = u"C:\\Suite\\Kesva";
const std::u16string kExe = kFolder + u"\\KesvaSSLVPNclient.exe";

TEST(ClientExeVersion, From4_0_2047_0On) {
    ASSERT_TRUE(standin::utilsdll::SetInstallDir(kFolder));
    struct Case {
        WORD major, minor, build, revision;
        int accepted;
    };
    const Case cases[] = {
        {4, 0, 2046, 0, 0}, {4, 0, 2046, 65535, 0}, {4, 0, 2047, 0, 1}, {4, 0, 2048, 1, 1},
        {4, 1, 0, 0, 1},    {3, 9, 9999, 0, 0},     {5, 0, 0, 0, 1},    {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(standin::utilsdll::SetFileVersion(kExe, c.major, c.minor, c.build, c.revision));
        std::u16string path = u"old";
        VS_FIXEDFILEINFO info{};
        const int accepted = CheckClientExeVersion(path, &info);
        EXPECT_EQ(accepted, c.accepted) << c.major << "." << c.minor << "." << c.build << "." << c.revision;
        EXPECT_EQ(HasSupportedClientExe(), c.accepted);
        if (accepted) {
            EXPECT_EQ(path, kExe);
            // Two 16-bit parts share each word: 4.0.2047.0 gives 0x00040000 here and 0x07FF0000
            // below.
            EXPECT_EQ(info.dwFileVersionMS, (DWORD{c.major} << 16) | c.minor);
            EXPECT_EQ(info.dwFileVersionLS, (DWORD{c.build} << 16) | c.revision);
        } else {
            EXPECT_EQ(path, u"");
            EXPECT_EQ(info.dwSignature, 0u) << "cleared";
        }
    }
    std::u16string path;
    EXPECT_EQ(CheckClientExeVersion(path, nullptr), 0) << "4.0.0.0";
}

TEST(ClientExeVersion, AnExecutableWithoutVersionInformationIsRefused) {
    ASSERT_TRUE(standin::utilsdll::SetInstallDir(kFolder));
    ASSERT_TRUE(standin::utilsdll::SetFileVersion(kFolder + u"\\Other.exe", 9, 0, 0, 0));
    std::u16string path = u"old";
    VS_FIXEDFILEINFO info;
    // The filler makes it visible that a refusal really clears the record.
    std::memset(&info, 0xAA, sizeof info);
    EXPECT_EQ(CheckClientExeVersion(path, &info), 0);
    EXPECT_EQ(path, u"");
    EXPECT_EQ(info.dwFileVersionMS, 0u);
    EXPECT_EQ(HasSupportedClientExe(), 0);
}

}  // namespace
