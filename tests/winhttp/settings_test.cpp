/*
 * Checks what CurrentSettings yields when no test override is installed: the values of a settings
 * file the test writes, or empty values when it writes none.
 */
#include "platform/winhttp/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32/root.h"

namespace {

TEST(WinHttpSettings, FileIsReadWhenNoOverrideIsInstalled) {
    standin::RootPath("winhttp/settings.conf", true);
    // Spaces around the equals sign are dropped, repeated crl lines add up in file order, and an
    // unknown key does not stop the reading. ParseSettings reports such a key by name through its
    // second argument.
    std::ofstream(standin::winhttp::SettingsFilePath())
        << "# stand-in settings\nproxy = http://127.0.0.1:3128\ntrust_anchors=/etc/ssl/test.pem\n"
        << "crl=/a.pem\ncrl=/b.pem\nunknown=1\n";
    standin::winhttp::Settings settings = standin::winhttp::CurrentSettings();
    EXPECT_EQ(settings.proxy, "http://127.0.0.1:3128");
    EXPECT_EQ(settings.trustAnchors, "/etc/ssl/test.pem");
    EXPECT_EQ(settings.crlFiles, (std::vector<std::string>{"/a.pem", "/b.pem"}));
    std::vector<std::string> unknown;
    standin::winhttp::ParseSettings("unknown=1\n", &unknown);
    EXPECT_EQ(unknown, std::vector<std::string>{"unknown"});
}

TEST(WinHttpSettings, NoFileMeansNoProxyAndTheSystemTrustAnchors) {
    standin::winhttp::Settings settings = standin::winhttp::CurrentSettings();
    EXPECT_TRUE(settings.proxy.empty());
    EXPECT_TRUE(settings.trustAnchors.empty());
    EXPECT_TRUE(settings.crlFiles.empty());
}

}  // namespace
