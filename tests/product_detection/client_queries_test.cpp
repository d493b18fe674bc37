/*
 * Describes installed products through the fixture, then checks what the detection queries report
 * about folders, versions, features and product codes. Each Install call replaces the whole
 * product list, while files made with MakeFile stay on disk for later steps of the same test.
 * Several tests begin by expecting nothing installed, so they need a clean data file. The monitor
 * answer is kept for the process, so the two tests that ask for it can't share one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/tessolink/config/product_detection.h"
#include "platform/win32/known_folders.h"
#include "tests/product_detection/installer_fixture.h"

namespace {

using installer_fixture::Install;
using installer_fixture::MakeFile;
using installer_fixture::Product;

// The client queries look for products under U1, U2 and U3, the EDR folder under U4, and the
// monitor check under U5 together with U1.
constexpr const char* kU1 = "{3F5593C1-6B52-49D7-9C38-C390AD928BB0}";
constexpr const char* kU2 = "{5B965E1A-7161-439F-AD32-235831CF147A}";
constexpr const char* kU3 = "{0E930E9E-0831-492A-9D37-B289C82D4A83}";
constexpr const char* kU4 = "{E2F4C1E3-6CD5-4BD5-8CE6-9009F9097040}";
constexpr const char* kU5 = "{3D4862D9-4DF7-4DE1-9B5C-D34C960ECDAD}";
constexpr const char* kClientComponent = "{768fcdc7-a6e7-424a-bf92-93b5338c9d2f}";
constexpr const char* kClientExe = "C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.exe";
// The expected folder is kClientExe up to and including its last backslash.
constexpr char16_t kClientFolder[] = u"C:\\Program Files\\Talmora\\KesvaClient\\";

// State 3 is INSTALLSTATE_LOCAL for the component; the product's own state keeps the fixture's
// default, which counts as installed.
Product Client(const char* code, const char* upgrade, const char* path = kClientExe, int state = 3) {
    return {.code = code, .upgradeCode = upgrade, .version = "7.4.1", .componentId = kClientComponent,
            .componentPath = path, .componentState = state};
}

// The buffer is larger than the capacity passed on and filled with '#', so a missing terminator
// shows up as stray marks in the returned text. If the query writes nothing, the string's own
// terminator ends the read.
std::u16string Folder(DWORD capacity, int* result) {
    std::u16string buffer(capacity + 8, u'#');
    *result = GetClientInstallFolder(buffer.data(), capacity);
    return buffer.c_str();
}

TEST(ClientInstallFolder, CapacityMustHoldTheFolderAndItsTerminator) {
    MakeFile(kClientExe);
    ASSERT_TRUE(Install({Client("{11111111-1111-1111-1111-111111111111}", kU2)}));
    // The folder has 37 characters, so a capacity of 37 fails for want of room for the terminator
    // and 38 succeeds. Nothing is truncated here, unlike in the version text and the EDR folder.
    const DWORD length = static_cast<DWORD>(std::u16string(kClientFolder).size());
    int result = -1;
    Folder(length, &result);
    EXPECT_EQ(result, 0) << "capacity equal to the length";
    EXPECT_EQ(Folder(length + 1, &result), kClientFolder);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(GetClientInstallFolder(nullptr, 260), 0);
}

TEST(ClientInstallFolder, NeedsALocalComponentWhoseFileExists) {
    struct Case {
        const char* path;
        int state;
        bool makeFile;
    } cases[] = {{kClientExe, 3, false}, {kClientExe, 4, true}, {"KesvaTray.exe", 3, false}};
    for (const Case& c : cases) {
        if (c.makeFile) MakeFile(c.path);
        ASSERT_TRUE(Install({Client("{11111111-1111-1111-1111-111111111111}", kU1, c.path, c.state)}));
        int result = -1;
        Folder(260, &result);
        EXPECT_EQ(result, 0) << c.path << " state " << c.state;
    }
    // The last row is still installed here: a U1 product whose component is local but whose file
    // is missing.
    EXPECT_EQ(IsProductU1ComponentPresent(), 0);
}

TEST(ClientInstallFolder, TriesTheClientProductsInOrderAndSkipsMissingFiles) {
    MakeFile("D:\\Second\\bin\\client.exe");
    // Both components are local, but only the second file was made. The U1 product is therefore
    // passed over and the folder comes from U3's path, cut after its last backslash.
    ASSERT_TRUE(Install({Client("{11111111-1111-1111-1111-111111111111}", kU1, "D:\\First\\client.exe"),
                         Client("{33333333-3333-3333-3333-333333333333}", kU3, "D:\\Second\\bin\\client.exe")}));
    int result = -1;
    EXPECT_EQ(Folder(260, &result), u"D:\\Second\\bin\\");
    EXPECT_EQ(IsProductU1ComponentPresent(), 0);
    EXPECT_EQ(IsProductU3ComponentPresent(), 1);
}

// Missing numbers become 0 and a fifth one is dropped. A first number of 0 gives the result 0 even
// when text was parsed: "0.9" still fills in 0, 9, 0, 0. Text that doesn't start with a digit
// gives four zeros.
TEST(ClientVersion, FourNumbersFromTheVersionText) {
    struct Case {
        const char* text;
        DWORD parts[4];
        int result;
    } cases[] = {
        {"7.4.1", {7, 4, 1, 0}, 1},
        {"10.2.3.4567", {10, 2, 3, 4567}, 1},
        {"1.2.3.4.5", {1, 2, 3, 4}, 1},
        {"0.9", {0, 9, 0, 0}, 0},
        {"v7", {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Product p = Client("{22222222-2222-2222-2222-222222222222}", kU2);
        p.version = c.text;
        ASSERT_TRUE(Install({p}));
        // The 99s prove that all four outputs are written, including those for numbers the text
        // lacks and those of rows whose result is 0.
        DWORD parts[4] = {99, 99, 99, 99};
        EXPECT_EQ(GetClientVersion(&parts[0], &parts[1], &parts[2], &parts[3]), c.result) << c.text;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(parts[i], c.parts[i]) << c.text << " part " << i;
    }
    DWORD major = 0;
    EXPECT_EQ(GetClientVersion(&major, nullptr, nullptr, nullptr), 0) << "0.9 is still installed";
}

TEST(ClientVersion, NoClientGivesNoVersionAndTheTextIsTruncated) {
    DWORD major = 5;
    // This has to run before Install, since it relies on no client being present; null outputs are
    // accepted.
    EXPECT_EQ(GetClientVersion(&major, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(major, 5u) << "outputs are left alone without a version";
    ASSERT_TRUE(Install({Client("{22222222-2222-2222-2222-222222222222}", kU3)}));
    // Four units hold three characters and the terminator, so "7.4.1" comes back as "7.4" and the
    // call still reports success.
    WCHAR text[4];
    ASSERT_EQ(GetClientVersionString(text, 4), 1);
    EXPECT_EQ(std::u16string(text), u"7.4");
}

TEST(EdrInstallFolder, FromInstallLocationElseBelowProgramFiles) {
    WCHAR folder[64];
    EXPECT_EQ(GetEdrInstallFolder(folder, 64), 0) << "no EDR product";
    ASSERT_TRUE(Install({{.code = "{44444444-4444-4444-4444-444444444444}", .upgradeCode = kU4, .installLocation = "E:\\Edr\\"}}));
    ASSERT_EQ(GetEdrInstallFolder(folder, 64), 1);
    EXPECT_EQ(std::u16string(folder), u"E:\\Edr\\");
    // Capacity 4 leaves "E:\" and the terminator. A cut folder still counts as success, so a
    // caller can't learn of the truncation from the result.
    ASSERT_EQ(GetEdrInstallFolder(folder, 4), 1) << "truncated";
    EXPECT_EQ(std::u16string(folder), u"E:\\");
    EXPECT_EQ(GetEdrInstallFolder(nullptr, 64), 0);

    // An empty InstallLocation property and one left out altogether both lead to the fallback
    // below the Program Files folder.
    for (const char* location : {"", "-"}) {
        ASSERT_TRUE(Install({{.code = "{44444444-4444-4444-4444-444444444444}", .upgradeCode = kU4, .installLocation = location}}));
        ASSERT_EQ(GetEdrInstallFolder(folder, 64), 1);
        EXPECT_EQ(std::u16string(folder), u"C:\\Program Files\\Talmora\\KesvaEDR\\");
    }
    // The product from the last round is still installed without a location, so the new base
    // folder shows at once: the fallback path is worked out on each call.
    ASSERT_TRUE(standin::SetProgramFilesFolder(u"D:\\Apps"));
    ASSERT_EQ(GetEdrInstallFolder(folder, 64), 1);
    EXPECT_EQ(std::u16string(folder), u"D:\\Apps\\Talmora\\KesvaEDR\\");
    EXPECT_EQ(IsEdrInstalled(), 1);
}

TEST(MonitorFeature, NeedsU5AndTheFeatureLocalInU1sProductAndIsComputedOnce) {
    // The feature belongs to the U1 product, while the U5 product only has to be installed.
    ASSERT_TRUE(Install({{.code = "{55555555-5555-5555-5555-555555555555}", .upgradeCode = kU5},
                         {.code = "{11111111-1111-1111-1111-111111111111}", .upgradeCode = kU1,
                          .features = {{"Feature_KesvaMonitor", 3}}}}));
    EXPECT_EQ(IsMonitorFeatureInstalled(), 1);
    // With the data gone a fresh lookup would find nothing, so the second 1 can only come from the
    // kept answer.
    ASSERT_TRUE(standin::msi::control::ClearData());
    EXPECT_EQ(IsMonitorFeatureInstalled(), 1) << "kept for the process";
}

// A 1 kept by the test above would make this one fail, so it needs a process of its own. State 4
// means run from source, which doesn't count as local.
TEST(MonitorFeature, AbsentWithoutU1OrWithTheFeatureNotLocal) {
    ASSERT_TRUE(Install({{.code = "{55555555-5555-5555-5555-555555555555}", .upgradeCode = kU5},
                         {.code = "{11111111-1111-1111-1111-111111111111}", .upgradeCode = kU1,
                          .features = {{"Feature_KesvaMonitor", 4}}}}));
    EXPECT_EQ(IsMonitorFeatureInstalled(), 0);
}

// An installed edition 7 settles the answer: in the third row its feature is absent (state 2), and
// edition 6's local feature is not consulted. Edition 6 counts only when edition 7 is missing, as
// in the fourth row. The last row shows that feature names are matched with case.
TEST(AntivirusFeature, Edition7FirstThenEdition6) {
    struct Case {
        std::vector<Product> installed;
        int expected;
    } cases[] = {
        {{}, 0},
        {{{.code = "{B94FC42D-37A5-4a75-8B14-B18FF20C3492}", .features = {{"Feature_AntiVirus", 3}}}}, 1},
        {{{.code = "{B94FC42D-37A5-4a75-8B14-B18FF20C3492}", .features = {{"Feature_AntiVirus", 2}}},
          {.code = "{C93EEA4B-7FBB-4c81-B95E-01B83F34FFD8}", .features = {{"Feature_AntiVirus", 3}}}}, 0},
        {{{.code = "{C93EEA4B-7FBB-4c81-B95E-01B83F34FFD8}", .features = {{"Feature_AntiVirus", 3}}}}, 1},
        {{{.code = "{C93EEA4B-7FBB-4c81-B95E-01B83F34FFD8}", .features = {{"feature_antivirus", 3}}}}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The answer must follow each new product list, so this query can't keep its result as the
        // monitor query does.
        ASSERT_TRUE(Install(cases[i].installed));
        EXPECT_EQ(IsAntivirusFeatureInstalled(), cases[i].expected) << "case " << i;
    }
}

// On success the caller gets a copy that it must release with free before reusing the pointer.
// When nothing is found the pointer is null.
TEST(ProductCodes, CopiesOfTheFirstRelatedProducts) {
    WCHAR* code = nullptr;
    EXPECT_EQ(GetInstalledClientProductCode(&code), 0);
    EXPECT_EQ(code, nullptr);
    ASSERT_TRUE(Install({{.code = "{11111111-1111-1111-1111-111111111111}", .upgradeCode = kU1},
                         {.code = "{33333333-3333-3333-3333-333333333333}", .upgradeCode = kU3},
                         {.code = "{55555555-5555-5555-5555-555555555555}", .upgradeCode = kU5}}));
    ASSERT_EQ(GetInstalledClientProductCode(&code), 1);
    EXPECT_EQ(std::u16string(code), u"{33333333-3333-3333-3333-333333333333}") << "U3 is tried before U1";
    std::free(code);
    ASSERT_EQ(GetEdition5ProductCode(&code), 1);
    EXPECT_EQ(std::u16string(code), u"{55555555-5555-5555-5555-555555555555}");
    std::free(code);
    EXPECT_EQ(GetEdition5ProductCode(nullptr), 0);
    EXPECT_EQ(IsProductU6Installed(), 0);
}

TEST(ProductCodes, ComponentPathOfTheFirstInstalledTableProduct) {
    MakeFile("C:\\Monitor\\mon.exe");
    const char* otherComponent = "{7547D35D-57C9-40FD-AA15-FB810B9C945C}";
    ASSERT_TRUE(Install({{.code = "{C2FAE67B-9C91-4C88-91C6-37E4D5F50FE9}", .componentId = otherComponent,
                          .componentPath = "C:\\Monitor\\mon.exe"}}));
    // The pointer starts as a non-null dummy that must not be read or freed; the failed lookup has
    // to reset it to null.
    WCHAR* path = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(FindInstalledComponentPath(u"{768FCDC7-A6E7-424a-BF92-93B5338C9D2F}", &path), 0);
    EXPECT_EQ(path, nullptr);
    // Component codes are compared without case: the data has capitals and the query small
    // letters.
    ASSERT_EQ(FindInstalledComponentPath(u"{7547d35d-57c9-40fd-aa15-fb810b9c945c}", &path), 1);
    EXPECT_EQ(std::u16string(path), u"C:\\Monitor\\mon.exe");
    std::free(path);
    // A null output is allowed here and turns the call into a plain presence check, whereas
    // GetEdition5ProductCode returns 0 for one.
    EXPECT_EQ(FindInstalledComponentPath(u"{7547D35D-57C9-40FD-AA15-FB810B9C945C}", nullptr), 1);
    EXPECT_EQ(IsProductXInstalled(), 0);
    EXPECT_EQ(IsEdition6Installed(), 0);
}

}  // namespace
