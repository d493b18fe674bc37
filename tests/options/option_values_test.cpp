/*
 * Checks the getters and setters of COptionOp against the registry values behind them, in the
 * user's key, the machine's key and the named profiles. A test typically writes through one side
 * and looks at the other: Raw shows the text as stored, with the "EncCU " mark on protected
 * values, while Read gives the plain text. Setters return 1 when the value was accepted and 0 on
 * failure. The user's key has to exist first, which SetUp takes care of.
 */
#include "tests/options/options_fixture.h"

namespace {

using namespace options_fixture;

class OptionValues : public testing::Test {
protected:
    void SetUp() override {
        Key sslvpn(RegUtilCreateKey(HKEY_CURRENT_USER, layout::kSslvpnKey));
        ASSERT_TRUE(sslvpn);
    }
    // Built together with the fixture, so its constructor has already run when SetUp creates the
    // user's key.
    COptionOp options;
};

TEST_F(OptionValues, PlainSettersAndTheProtectedPasswordReadBack) {
    // Pairs each setter with its getter and registry value as member pointers, so that one loop
    // can test them all. Only the password is expected to be stored in protected form.
    struct Case {
        int (COptionOp::*set)(const CString&);
        int (COptionOp::*get)(CString&);
        const char16_t* value;
        bool stored_protected;
    } cases[] = {
        {&COptionOp::SetServerAddress, &COptionOp::GetServerAddress, u"ServerAddress", false},
        {&COptionOp::SetServerPort, &COptionOp::GetServerPort, u"ServerPort", false},
        {&COptionOp::SetUsernameEx, &COptionOp::GetUsernameEx, u"DATA1", false},
        {&COptionOp::SetPasswordEx, &COptionOp::GetPasswordEx, u"DATA2", true},
        {&COptionOp::SetClientCertEx, &COptionOp::GetClientCertEx, u"DATA5", false},
        {&COptionOp::SetLastProfileName, &COptionOp::GetLastProfileName, u"ConnectionName", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ((options.*c.set)(CString(u"wert-\u00e9")), 1) << testing::PrintToString(std::u16string(c.value));
        // Starts with other text so that a getter which returned 1 without writing would be
        // noticed.
        CString out(u"stale");
        EXPECT_EQ((options.*c.get)(out), 1);
        EXPECT_EQ(Text(out), u"wert-\u00e9");
        const std::u16string raw = Raw(HKEY_CURRENT_USER, layout::kSslvpnKey, c.value);
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix.
        EXPECT_EQ(raw.rfind(u"EncCU ", 0) == 0, c.stored_protected) << testing::PrintToString(raw);
    }
}

TEST_F(OptionValues, AMissingValueReadsEmptyAndAMissingKeyFails) {
    CString out(u"stale");
    EXPECT_EQ(options.GetServerAddress(out), 1);
    EXPECT_TRUE(out.IsEmpty());
    // A missing value counts as success with empty text, while a missing key gives 0. In both
    // cases the old content of the output must be gone.
    ASSERT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, layout::kSslvpnKey), ERROR_SUCCESS);
    out = u"stale";
    EXPECT_EQ(options.GetServerAddress(out), 0);
    EXPECT_TRUE(out.IsEmpty()) << "wiped first";
    EXPECT_EQ(options.SetServerAddress(CString(u"gw")), 0) << "the setters never create the key";
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, layout::kSslvpnKey, u"ServerAddress"), u"(missing)");
}

TEST_F(OptionValues, AFailedWriteIsReportedAsAFailure) {
    // The descriptor lets everyone read the key and gives full access to the system account alone.
    // The key can still be opened for reading, but a write by the test's user fails.
    LockKey(HKEY_CURRENT_USER, layout::kSslvpnKey, u"D:P(A;OICI;KR;;;WD)(A;OICI;GA;;;SY)");
    EXPECT_EQ(options.SetServerAddress(CString(u"gw")), 0);
    EXPECT_EQ(options.SetPasswordEx(CString(u"secret")), 0);
    EXPECT_EQ(options.SetKeepConnectionAlive(1), 0);
}

TEST_F(OptionValues, KeepAliveIsAlwaysOffAndOnlyRecorded) {
    EXPECT_EQ(options.SetKeepConnectionAlive(0), 1);
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, layout::kSslvpnKey, u"KeepConnectionAlive"), u"(missing)");
    // A nonzero argument is stored as "1" whatever its size, while the 0 before it succeeded
    // without writing anything. The getter below gives 0 even though "1" is now stored.
    EXPECT_EQ(options.SetKeepConnectionAlive(7), 1);
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, layout::kSslvpnKey, u"KeepConnectionAlive"), u"1");
    EXPECT_EQ(options.GetKeepConnectionAlive(), 0);
}

TEST_F(OptionValues, DisableSavePasswordFromTheMachineDword) {
    EXPECT_EQ(options.GetDisableSavePassword(), 0);
    // Any nonzero DWORD is meant to count, so 2 is used here rather than 1.
    SetMachineDword(layout::kSslvpnKey, u"InstOpt1", 2);
    EXPECT_EQ(options.GetDisableSavePassword(), 1);
    SetMachineDword(layout::kSslvpnKey, u"InstOpt1", 0);
    EXPECT_EQ(options.GetDisableSavePassword(), 0);
    {
        // The block ends the lifetime of both objects before the getter runs again, so the value
        // is read without them.
        ActAs admin(kAdminSid, Role::Administrator);
        Key key(RegUtilOpenKey(HKEY_LOCAL_MACHINE, layout::kSslvpnKey));
        RegUtilSetString(key.Get(), u"InstOpt1", u"1");
    }
    EXPECT_EQ(options.GetDisableSavePassword(), 0) << "a text is not a DWORD";
    EXPECT_EQ(options.SetDisableSavePassword(1), 1);
    EXPECT_EQ(options.GetDisableSavePassword(), 0) << "the setter changes nothing";
}

TEST_F(OptionValues, ProxyCredentialsFromTheMachine) {
    {
        ActAs admin(kAdminSid, Role::Administrator);
        WriteValues(HKEY_LOCAL_MACHINE, std::u16string(layout::kProxyKey) + u"\\corp", {{u"DATA1", u"lm:proxyuser"}, {u"DATA2", u"lm:proxypass"}});
        // The parent key gets a DATA1 of its own as a trap. If a name such as "corp\\.." or "\\"
        // led back to this key, the getter would return "parent" instead of failing.
        WriteValues(HKEY_LOCAL_MACHINE, layout::kProxyKey, {{u"DATA1", u"parent"}});
    }
    CString out(u"stale");
    // The key was written as "corp", so this also shows that the proxy's name is matched without
    // regard to case.
    ASSERT_EQ(options.GetProxyUsrEx(CString(u"CORP"), out), 1);
    EXPECT_EQ(Text(out), u"proxyuser");
    ASSERT_EQ(options.GetProxyPswEx(CString(u"corp"), out), 1);
    EXPECT_EQ(Text(out), u"proxypass");
    EXPECT_EQ(options.GetProxyUsrEx(CString(u"other"), out), 0);
    // The output held "proxypass" from the call before, so a failed lookup has to clear it.
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(options.GetProxyUsrEx(CString(u"corp\\.."), out), 0) << "a backslash would address another key";
    EXPECT_EQ(options.GetProxyUsrEx(CString(u"\\"), out), 0);
}

TEST_F(OptionValues, SetProfileWritesTheUsersCopy) {
    CSslvpnProfile profile;
    profile.m_strName = u"Office";
    profile.m_strDescription = u"The office";
    profile.m_strServer = u"gw.example:10443";
    profile.m_strUsername = u"alice";
    profile.m_strPassword = u"s3cret";
    profile.m_strCertificate = u"cert";
    profile.m_bNoWarnInvalidCert = 1;
    ASSERT_EQ(options.SetProfile(profile), 1);
    const std::u16string path = ProfilePath(u"Office");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, path, u"Description"), u"The office");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, path, u"Server"), u"gw.example:10443");
    // Inside a profile the user name and the certificate are protected as well, unlike the plain
    // setters above. The certificate is in DATA3 here, not in DATA5.
    for (const char16_t* name : {u"DATA1", u"DATA2", u"DATA3"})
        EXPECT_EQ(Raw(HKEY_CURRENT_USER, path, name).rfind(u"EncCU ", 0), 0u) << "protected";
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"DATA2"), u"s3cret");
    // ServerCert holds the opposite of m_bNoWarnInvalidCert: 1 is stored as "0", and the 0 set
    // below as "1".
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, path, u"ServerCert"), u"0");
    profile.m_bNoWarnInvalidCert = 0;
    // With saving disabled, the second SetProfile still succeeds and replaces the stored "s3cret"
    // by a protected empty text. DATA2 therefore keeps its "EncCU " mark but reads back empty.
    SetMachineDword(layout::kSslvpnKey, u"InstOpt1", 1);
    ASSERT_EQ(options.SetProfile(profile), 1);
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, path, u"ServerCert"), u"1");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, path, u"DATA2").rfind(u"EncCU ", 0), 0u);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"DATA2"), u"") << "saving passwords is disabled";
}

TEST_F(OptionValues, SetProfileRefusesBadNamesAndReportsFailedWrites) {
    CSslvpnProfile profile;
    EXPECT_EQ(options.SetProfile(profile), 0) << "empty name";
    profile.m_strName = u"a\\b";
    EXPECT_EQ(options.SetProfile(profile), 0);
    // With the backslash taken as a separator, "b" would be a key below "a". Nothing may be left
    // under "a" after the refusal.
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, ProfilePath(u"a"), u"Server"), u"(missing)");
    profile.m_strName = u"Locked";
    // The first save has to succeed so that the profile's key exists and can be locked for the
    // second.
    ASSERT_EQ(options.SetProfile(profile), 1);
    LockKey(HKEY_CURRENT_USER, ProfilePath(u"Locked").c_str(), u"D:P(A;OICI;KR;;;WD)(A;OICI;GA;;;SY)");
    EXPECT_EQ(options.SetProfile(profile), 0);
}

TEST_F(OptionValues, CloudVpnByTheMachineProfilesTypeInAnyCase) {
    ProvisionMachineProfile(u"Cloud", {{u"vpn_type", u"cloudvpn"}});
    ProvisionMachineProfile(u"Cloud2", {{u"vpn_type", u"lm:CloudVPN2"}});
    ProvisionMachineProfile(u"Protected", {{u"vpn_type", u"lm:CLOUDVPN"}});
    EXPECT_EQ(options.IsCloudVPNConnection(u"Cloud"), 1);
    // The whole value is compared, so "CloudVPN2" does not match although it begins with the right
    // word. A missing profile and a null name below also give 0.
    EXPECT_EQ(options.IsCloudVPNConnection(u"Cloud2"), 0);
    EXPECT_EQ(options.IsCloudVPNConnection(u"Protected"), 1);
    EXPECT_EQ(options.IsCloudVPNConnection(u"Missing"), 0);
    EXPECT_EQ(options.IsCloudVPNConnection(nullptr), 0);
}

}  // namespace
