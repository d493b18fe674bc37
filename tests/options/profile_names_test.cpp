/*
 * Checks how the option store treats profile names: length limits, backslashes, empty and null
 * names, letter case and the name listing. The fixture prepares a session for the process user and
 * an empty tunnels key. Tests then provision machine profiles as an administrator, fall back to
 * the process user and call the store. The delete tests also read the registry afterwards, since
 * the return value alone does not show what was left in place.
 */
#include "tests/options/options_fixture.h"

namespace {

using namespace options_fixture;

class ProfileNames : public testing::Test {
protected:
    void SetUp() override {
        control::AddSession(1, kSelfSid, true);
        SetMachineDword(layout::kSslvpnKey, u"no_warn_invalid_cert", 0);
        ActAs admin(kAdminSid, Role::Administrator);
        // Created without subkeys, so the list test can tell an empty tunnels key from a missing
        // one.
        Key tunnels(RegUtilCreateKey(HKEY_LOCAL_MACHINE, layout::kTunnelsKey));
    }
    COptionOp options;
};

// Builds a name of exactly `length` characters: Name(u'N', 5) gives "Nxxxx". The length must be at
// least 1, since 0 would wrap `length - 1` around.
std::u16string Name(char16_t first, size_t length) { return std::u16string(1, first) + std::u16string(length - 1, u'x'); }

TEST_F(ProfileNames, GetProfileTakesUpToThirtyOneCharacters) {
    // The profile is provisioned under both lengths, so the 0 for 32 characters comes from the
    // length limit and not from an absent key.
    for (size_t length : {31u, 32u}) {
        const std::u16string name = Name(u'N', length);
        ProvisionMachineProfile(name, {{u"Description", u"d"}, {u"Server", u"gw"}});
        CSslvpnProfile profile;
        // The old server text must be gone after the refused call too, so a caller that ignores
        // the result does not keep another profile's data.
        profile.m_strServer = u"stale";
        const int result = options.GetProfile(1, profile, name.c_str(), 0);
        EXPECT_EQ(result, length == 31 ? 1 : 0) << length;
        EXPECT_EQ(Text(profile.m_strName), length == 31 ? name : u"") << length;
        EXPECT_EQ(Text(profile.m_strServer), length == 31 ? u"gw" : u"") << "reset first";
    }
    CSslvpnProfile profile;
    EXPECT_EQ(options.GetProfile(1, profile, nullptr, 0), 0);
}

TEST_F(ProfileNames, ABackslashNeverAddressesAnotherKey) {
    ProvisionMachineProfile(u"Office", {{u"Server", u"gw"}});
    CSslvpnProfile profile;
    // The four names are a trailing separator, a separator alone, a path with a parent step and a
    // subkey. Office exists, so a name that was trimmed or resolved to it would make GetProfile
    // answer 1.
    for (const char16_t* name : {u"Office\\", u"\\", u"x\\..\\Office", u"Office\\Sub"}) {
        EXPECT_EQ(options.GetProfile(1, profile, name, 0), 0) << testing::PrintToString(std::u16string(name));
        EXPECT_EQ(options.DeleteProfile(name), 0);
        EXPECT_EQ(options.DeleteProfilePassword(name), 0);
        EXPECT_EQ(options.IsCloudVPNConnection(name), 0);
    }
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ProfilePath(u"Office"), u"Server"), u"gw") << "nothing was deleted";
}

TEST_F(ProfileNames, TheEmptyNameReadsTheTunnelsKeyButDeletesNothing) {
    ProvisionMachineProfile(u"Office", {{u"Server", u"gw"}});
    {
        ActAs admin(kAdminSid, Role::Administrator);
        WriteValues(HKEY_LOCAL_MACHINE, layout::kTunnelsKey, {{u"Description", u"the list itself"}});
    }
    CSslvpnProfile profile;
    EXPECT_EQ(options.GetProfile(1, profile, u"", 1), 1);
    EXPECT_EQ(Text(profile.m_strDescription), u"the list itself");
    // Joined to the tunnels path, an empty name means the key that holds all profiles, so deleting
    // by it has to be refused although reading by it works.
    EXPECT_EQ(options.DeleteProfile(u""), 0);
    EXPECT_EQ(options.DeleteProfilePassword(u""), 0);
    EXPECT_EQ(options.DeleteProfile(nullptr), 0);
    EXPECT_EQ(options.DeleteProfile(Name(u'L', 32).c_str()), 0);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ProfilePath(u"Office"), u"Server"), u"gw");
}

TEST_F(ProfileNames, NonAsciiNamesMatchWithoutCase) {
    // One name in three spellings: mixed case for the machine, lower case for the user's copy,
    // upper case in the request. The umlaut and the Cyrillic letters would not match if only ASCII
    // were folded.
    ProvisionMachineProfile(u"B\u00fcro-\u041e\u0444\u0438\u0441", {{u"Server", u"gw.b\u00fcro"}, {u"DATA1", u"machine"}});
    {
        ActAs self(kSelfSid, Role::User);
        WriteUserCopy(u"b\u00fcro-\u043e\u0444\u0438\u0441", {{u"DATA1", u"cu:mine"}});
    }
    CSslvpnProfile profile;
    ASSERT_EQ(options.GetProfile(1, profile, u"B\u00dcRO-\u041e\u0424\u0418\u0421", 0), 1);
    EXPECT_EQ(Text(profile.m_strName), u"B\u00dcRO-\u041e\u0424\u0418\u0421") << "the name as asked";
    EXPECT_EQ(Text(profile.m_strServer), u"gw.b\u00fcro");
    EXPECT_EQ(Text(profile.m_strUsername), u"mine") << "the user's copy matched without case too";
}

TEST_F(ProfileNames, TheNameListStopsAtANameOfThirtyEightCharacters) {
    // The 37-character name is listed, the 38-character one ends the walk, and the short name
    // after it is lost although it would fit. The result is still 1. Names of 32 to 37 characters
    // can thus be listed, yet are too long for GetProfile.
    ProvisionMachineProfile(Name(u'A', 37), {});
    ProvisionMachineProfile(Name(u'B', 38), {});
    ProvisionMachineProfile(Name(u'C', 5), {});
    std::vector<std::u16string> names{u"stale"};
    EXPECT_EQ(options.GetProfileNameList(names), 1);
    EXPECT_EQ(names, std::vector<std::u16string>{Name(u'A', 37)});
}

TEST_F(ProfileNames, TheNameListOfAnEmptyOrMissingTunnelsKey) {
    std::vector<std::u16string> names{u"stale"};
    EXPECT_EQ(options.GetProfileNameList(names), 1);
    EXPECT_TRUE(names.empty());
    {
        ActAs admin(kAdminSid, Role::Administrator);
        ASSERT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, layout::kTunnelsKey), ERROR_SUCCESS);
    }
    // Refilled so that the failing call, too, is seen to clear the list.
    names = {u"stale"};
    EXPECT_EQ(options.GetProfileNameList(names), 0);
    EXPECT_TRUE(names.empty());
}

TEST_F(ProfileNames, DeleteProfileRemovesTheUsersCopyAndKeepsReturningOne) {
    ProvisionMachineProfile(u"Office", {{u"Server", u"gw"}, {u"DATA2", u"lm:machine"}});
    {
        ActAs self(kSelfSid, Role::User);
        WriteUserCopy(u"Office", {{u"DATA2", u"cu:mine"}});
    }
    EXPECT_EQ(options.DeleteProfilePassword(u"Office"), 1) << "a user process cannot delete HKLM values";
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ProfilePath(u"Office"), u"DATA2"), u"machine");
    // "(missing)" rather than "(no key)": deleting the password removes the value and leaves the
    // user's profile key, while DeleteProfile below removes the key itself.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, ProfilePath(u"Office"), u"DATA2"), u"(missing)");
    EXPECT_EQ(options.DeleteProfile(u"Office"), 1);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, ProfilePath(u"Office"), u"Server"), u"(no key)");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, ProfilePath(u"Office"), u"Server"), u"gw");
}

}  // namespace
