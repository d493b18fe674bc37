// A service process (the system account) reading profiles for the users of two sessions.
#include "common/tessolink/config/option_op_password.h"
#include "tests/options/options_fixture.h"

namespace {

using namespace options_fixture;

// Has a session but no copy of the profile, so reads for this user show the machine's values until
// a test writes a copy.
constexpr const char* kCarolSid = "S-1-5-21-1000-1000-1000-1004";

// Sets up one machine profile and three sessions whose users differ in what they override: alice
// has DATA1 to DATA3, bob DATA1 and DATA2, carol nothing. The texts are distinct, so each field of
// a result tells which source it came from. DATA1 is read as the user name, DATA2 as the password
// and DATA3 as the certificate.
class ProfileOverlay : public testing::Test {
protected:
    void SetUp() override {
        control::AddUser(kAliceSid, "alice", Role::User);
        control::AddUser(kBobSid, "bob", Role::User);
        control::AddUser(kCarolSid, "carol", Role::User);
        control::AddSession(1, kAliceSid, true);
        control::AddSession(2, kBobSid, false);
        control::AddSession(3, kCarolSid, false);
        ProvisionMachineProfile(u"Office", {{u"Description", u"The office"},
                                            {u"Server", u"gw.example"},
                                            {u"DATA1", u"lm:machine-user"},
                                            {u"DATA2", u"lm:machine-pass"},
                                            {u"DATA3", u"machine-cert"}});
        SetMachineDword(layout::kSslvpnKey, u"no_warn_invalid_cert", 1);
        {
            // WriteUserCopy opens the hive of the user the thread acts as, so each copy has to be
            // written under its owner's identity.
            ActAs alice(kAliceSid, Role::User);
            WriteUserCopy(u"Office", {{u"DATA1", u"cu:alice"}, {u"DATA2", u"cu:alice-pass"}, {u"DATA3", u"cu:alice-cert"}});
        }
        {
            ActAs bob(kBobSid, Role::User);
            WriteUserCopy(u"Office", {{u"DATA1", u"cu:bob"}, {u"DATA2", u"cu:bob-pass"}});
        }
    }
    // Reads Office for a session. It uses EXPECT_EQ because the ASSERT macros return without a
    // value and so do not compile here; after a failure the test goes on with whatever the profile
    // holds.
    CSslvpnProfile Get(UINT session, int descriptionOnly = 0) {
        CSslvpnProfile profile;
        EXPECT_EQ(options.GetProfile(session, profile, u"Office", descriptionOnly), 1);
        return profile;
    }
    COptionOp options;
};

TEST_F(ProfileOverlay, EachSessionGetsItsOwnUsersCopy) {
    const CSslvpnProfile alice = Get(1);
    EXPECT_EQ(Text(alice.m_strUsername), u"alice");
    EXPECT_EQ(Text(alice.m_strPassword), u"alice-pass");
    EXPECT_EQ(Text(alice.m_strCertificate), u"alice-cert");
    EXPECT_EQ(Text(alice.m_strServer), u"gw.example");
    // Comes from the machine's own key and not from the profile, so no user copy takes part in it.
    EXPECT_EQ(alice.m_bNoWarnInvalidCert, 1);

    const CSslvpnProfile bob = Get(2);
    EXPECT_EQ(Text(bob.m_strUsername), u"bob");
    EXPECT_EQ(Text(bob.m_strPassword), u"bob-pass") << "not the console user's password";
    EXPECT_EQ(Text(bob.m_strCertificate), u"machine-cert") << "bob's copy has no DATA3";
    // A thread left acting as bob would do its next work with bob's rights.
    EXPECT_FALSE(standin::identity::ThreadIsImpersonating());
}

TEST_F(ProfileOverlay, AMissingUserKeyKeepsTheMachineValues) {
    const CSslvpnProfile carol = Get(3);
    EXPECT_EQ(Text(carol.m_strUsername), u"machine-user");
    EXPECT_EQ(Text(carol.m_strPassword), u"machine-pass");
    EXPECT_EQ(Text(carol.m_strCertificate), u"machine-cert");
    // Session 77 was not added. Get still expects a result of 1, so an unknown session is no error
    // and simply gets no user copy.
    const CSslvpnProfile nobody = Get(77);
    EXPECT_EQ(Text(nobody.m_strPassword), u"machine-pass") << "no such session";
}

TEST_F(ProfileOverlay, AUserCopyWithoutData2EmptiesThePassword) {
    {
        ActAs carol(kCarolSid, Role::User);
        // With only a description in the copy, each field follows its own rule: a missing DATA1
        // keeps "machine-user", a missing DATA2 replaces "machine-pass" by nothing, and the copy's
        // description is ignored.
        WriteUserCopy(u"Office", {{u"Description", u"mine"}});
    }
    const CSslvpnProfile carol = Get(3);
    EXPECT_EQ(Text(carol.m_strPassword), u"") << "the user's copy wins, also when empty";
    EXPECT_EQ(Text(carol.m_strUsername), u"machine-user");
    EXPECT_EQ(Text(carol.m_strDescription), u"The office") << "the description is the machine's";
}

TEST_F(ProfileOverlay, DescriptionOnlyFillsTheNameAndDescription) {
    // Session 1 has a text for every field in a full read, so the empty ones below result from the
    // description-only argument.
    const CSslvpnProfile profile = Get(1, 1);
    EXPECT_EQ(Text(profile.m_strName), u"Office");
    EXPECT_EQ(Text(profile.m_strDescription), u"The office");
    for (const CString* field : {&profile.m_strServer, &profile.m_strUsername, &profile.m_strPassword, &profile.m_strCertificate})
        EXPECT_TRUE(field->IsEmpty());
    // The fixture set the machine's flag to 1, so 0 shows that it is not filled in here.
    EXPECT_EQ(profile.m_bNoWarnInvalidCert, 0);
}

TEST_F(ProfileOverlay, TheConsoleUsersStoreEntryIsNotHandedToAnotherSession) {
    {
        ActAs bob(kBobSid, Role::User);
        WriteUserCopy(u"Office", {{u"DATA1", u"cu:bob"}});
        HKEY hive = nullptr;
        ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &hive), ERROR_SUCCESS);
        Key owned(hive);
        ASSERT_EQ(SHDeleteValueW(hive, ProfilePath(u"Office").c_str(), u"DATA2"), ERROR_SUCCESS);
    }
    ASSERT_EQ(PutStoreEntry(u"Office", u"alice-old"), 0);  // the store is the interactive user's
    // Bob is read before alice on purpose: her read takes the entry out of the store, and after it
    // an empty password for bob would prove nothing.
    EXPECT_EQ(Text(Get(2).m_strPassword), u"") << "bob never receives alice's password";
    EXPECT_TRUE(HasStoreEntry(u"Office"));
    {
        ActAs alice(kAliceSid, Role::User);
        HKEY hive = nullptr;
        ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &hive), ERROR_SUCCESS);
        Key owned(hive);
        // Without DATA2 alice's read has to fall back to the store, which also moves the entry
        // into her registry copy.
        ASSERT_EQ(SHDeleteValueW(hive, ProfilePath(u"Office").c_str(), u"DATA2"), ERROR_SUCCESS);
    }
    EXPECT_EQ(Text(Get(1).m_strPassword), u"alice-old") << "the store's own user takes it";
    EXPECT_FALSE(HasStoreEntry(u"Office"));
    {
        ActAs alice(kAliceSid, Role::User);
        EXPECT_EQ(UserRead(ProfilePath(u"Office"), u"DATA2"), u"alice-old") << "moved into alice's DATA2";
    }
}

TEST_F(ProfileOverlay, ACallersImpersonationSurvivesGetProfile) {
    ActAs bob(kBobSid, Role::User);
    // The session argument decides whose copy is read, not the identity of the calling thread.
    // Afterwards the thread must be bob again; merely reverting would leave it as the process
    // user.
    EXPECT_EQ(Text(Get(1).m_strPassword), u"alice-pass");
    EXPECT_EQ(standin::identity::ThreadSid(), kBobSid);
}

}  // namespace
