/*
 * Follows a user's tunnel password through its two homes, the DATA2 value of the user's profile
 * key and an entry in the older per-user store. A read moves a store entry into DATA2 if that can
 * be written, and a delete has to clear both, or the next read would bring the old password back.
 * The tests reach this through the password functions and through COptionOp.
 */
#include "common/tessolink/config/option_op_password.h"
#include "tests/options/options_fixture.h"

namespace {

using namespace options_fixture;

class TunnelPassword : public testing::Test {
protected:
    void SetUp() override { control::AddSession(1, kSelfSid, true); }
    const std::u16string path = ProfilePath(u"Office");
};

// The returned temporary lives until the end of the full expression, so its text is still valid
// while it is copied.
std::u16string Saved(const char16_t* profile) { return std::u16string(GetUserTunnelPassword(profile).c_str()); }

TEST_F(TunnelPassword, AStoreEntryMovesIntoData2Once) {
    ASSERT_EQ(PutStoreEntry(u"Office", u"from-store"), 0);
    EXPECT_EQ(Saved(u"Office"), u"from-store");
    EXPECT_FALSE(HasStoreEntry(u"Office")) << "moved out of the store";
    // rfind from position 0 can match only at the start, so this shows that DATA2 holds the
    // protected form and not the plain password.
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, path, u"DATA2").rfind(u"EncCU ", 0), 0u);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"DATA2"), u"from-store");
    EXPECT_EQ(Saved(u"Office"), u"from-store") << "the second read comes from DATA2";
}

TEST_F(TunnelPassword, TheStoreEntryStaysWhenData2CannotBeWritten) {
    WriteValues(HKEY_CURRENT_USER, layout::kTunnelsKey, {});
    // Everyone may read and only the system account may write, so the process user cannot create
    // the profile's key below.
    LockKey(HKEY_CURRENT_USER, layout::kTunnelsKey, u"D:P(A;OICI;KR;;;WD)(A;OICI;GA;;;SY)");
    ASSERT_EQ(PutStoreEntry(u"Office", u"keep-me"), 0);
    EXPECT_EQ(Saved(u"Office"), u"keep-me");
    EXPECT_TRUE(HasStoreEntry(u"Office")) << "the only copy of the password";
}

TEST_F(TunnelPassword, SetAndDeleteWithTheirResults) {
    EXPECT_EQ(SetUserTunnelPassword(u"Office", u"pw1"), 0);
    EXPECT_EQ(Saved(u"Office"), u"pw1");
    ASSERT_EQ(PutStoreEntry(u"Office", u"old"), 0);
    // The result is -1 although both homes are empty afterwards, so it does not mean that nothing
    // was deleted.
    EXPECT_EQ(DeleteUserTunnelPassword(u"Office"), -1);
    EXPECT_FALSE(HasStoreEntry(u"Office")) << "the older home goes too";
    EXPECT_EQ(Saved(u"Office"), u"") << "a deleted password does not come back";
    EXPECT_EQ(SetUserTunnelPassword(u"Office", u""), -1);
    EXPECT_EQ(SetUserTunnelPassword(u"Of\\fice", u"pw"), -1);
    EXPECT_EQ(Saved(u"Of\\fice"), u"");
    EXPECT_EQ(SetUserTunnelPassword(u"", u"pw"), -1) << "the Tunnels key itself is no profile";
    EXPECT_EQ(UseDpapiPerUserStore(), 1);
}

TEST_F(TunnelPassword, DeletingThroughTheOptionStoreRemovesTheStoreEntry) {
    COptionOp options;
    for (int (COptionOp::*remove)(const WCHAR*) : {&COptionOp::DeleteProfilePassword, &COptionOp::DeleteProfile}) {
        ASSERT_EQ(SetUserTunnelPassword(u"Office", u"pw"), 0);
        ASSERT_EQ(PutStoreEntry(u"Office", u"old"), 0);
        // The option store answers 1 for the same deletion. The loop sets up both homes again for
        // each of the two methods.
        EXPECT_EQ((options.*remove)(u"Office"), 1);
        EXPECT_FALSE(HasStoreEntry(u"Office"));
        EXPECT_EQ(Saved(u"Office"), u"");
    }
}

TEST_F(TunnelPassword, ClearAllDeletesEveryListedProfilesPassword) {
    // The names come from the machine's profile list, so both need a machine key, even one without
    // values; the passwords themselves are the user's.
    ProvisionMachineProfile(u"One", {});
    ProvisionMachineProfile(u"Two", {});
    for (const char16_t* name : {u"One", u"Two"}) ASSERT_EQ(SetUserTunnelPassword(name, u"pw"), 0);
    ASSERT_EQ(PutStoreEntry(u"Two", u"old"), 0);
    COptionOp().ClearAllProfilePassword();
    EXPECT_EQ(Saved(u"One"), u"");
    EXPECT_EQ(Saved(u"Two"), u"");
}

TEST_F(TunnelPassword, TheCallersOwnImpersonationIsGivenBack) {
    ASSERT_EQ(SetUserTunnelPassword(u"Office", u"pw"), 0);
    control::AddUser(kAliceSid, "alice", Role::User);
    ActAs alice(kAliceSid, Role::User);
    EXPECT_EQ(Saved(u"Office"), u"pw") << "read as the logged-on user";
    EXPECT_EQ(standin::identity::ThreadSid(), kAliceSid);
    EXPECT_EQ(SetUserTunnelPassword(u"Office", u"pw2"), 0);
    EXPECT_EQ(standin::identity::ThreadSid(), kAliceSid);
    // Reading again as the process user shows that "pw2" went to the logged-on user's copy and not
    // to alice's.
    RevertToSelf();
    EXPECT_EQ(Saved(u"Office"), u"pw2");
    EXPECT_FALSE(standin::identity::ThreadIsImpersonating()) << "no impersonation is left behind";
}

}  // namespace
