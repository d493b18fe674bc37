// A tunnel's saved credentials through the stand-alone client, over the registry and per-user store
// stand-ins.
#include "common/tessolink/config/option_op_password.h"
#include "common/tessolink/tunnel/sslvpn_daemon_client.h"
#include "tests/options/options_fixture.h"

namespace {

using namespace options_fixture;

// Checks how saved passwords are found and moved, and when a tunnel counts as having saved
// credentials. A password found in the per-user store is written to DATA2 in the user's profile,
// and the store entry goes only if that write succeeds. HasTunnelSavedCredentials needs a machine
// profile plus either a server and a password, or DATA3 from the user or the machine. Session 1 is
// registered before each test.
class SavedCredentials : public testing::Test {
protected:
    void SetUp() override { control::AddSession(1, kSelfSid, true); }
};

std::u16string Saved(const char16_t* tunnel) { return std::u16string(GetTunnelSavedPassword(tunnel).c_str()); }

TEST_F(SavedCredentials, TheFirstReadMovesTheStorePasswordAndTheSecondFindsItInData2) {
    ASSERT_EQ(PutStoreEntry(u"Office", u"from-store"), 0);
    EXPECT_EQ(Saved(u"Office"), u"from-store");
    EXPECT_FALSE(HasStoreEntry(u"Office"));
    EXPECT_EQ(UserRead(ProfilePath(u"Office"), u"DATA2"), u"from-store");
    EXPECT_EQ(Saved(u"Office"), u"from-store");
    EXPECT_EQ(Saved(u"Elsewhere"), u"");
}

TEST_F(SavedCredentials, AFailedWriteKeepsTheStoreEntry) {
    // The key has to exist before its access list can be replaced.
    WriteValues(HKEY_CURRENT_USER, layout::kTunnelsKey, {});
    // Everyone may read and only SYSTEM has full access, inherited by subkeys, so the user can
    // look for DATA2 but not write it.
    LockKey(HKEY_CURRENT_USER, layout::kTunnelsKey, u"D:P(A;OICI;KR;;;WD)(A;OICI;GA;;;SY)");
    ASSERT_EQ(PutStoreEntry(u"Office", u"keep-me"), 0);
    EXPECT_EQ(Saved(u"Office"), u"keep-me");
    EXPECT_TRUE(HasStoreEntry(u"Office")) << "the only copy of the password";
    EXPECT_EQ(Saved(u"Office"), u"keep-me");
}

TEST_F(SavedCredentials, ServerAndPasswordTogetherOrData3) {
    struct Case {
        const char* what;
        Values machine;  // nothing: no machine profile
        bool provision;
        Values user;
        const char16_t* password;  // the user's saved one, or null
        int expected;
    };
    // A server that is only the "lm:" prefix counts as empty, and DATA3 suffices without a server
    // or password.
    const Case cases[] = {
        {"no machine profile", {}, false, {{u"DATA3", u"cert"}}, u"pw", 0},
        {"server and password", {{u"Server", u"lm:gw.example:443"}}, true, {}, u"pw", 1},
        {"server only", {{u"Server", u"lm:gw.example:443"}}, true, {}, nullptr, 0},
        {"empty server", {{u"Server", u"lm:"}}, true, {}, u"pw", 0},
        {"password only", {{u"Description", u"x"}}, true, {}, u"pw", 0},
        {"the user's DATA3", {{u"Description", u"x"}}, true, {{u"DATA3", u"cert"}}, nullptr, 1},
        {"the machine's DATA3", {{u"DATA3", u"cert"}}, true, {}, nullptr, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own profile, ProfileA, ProfileB and so on, so nothing carries over
        // from the one before.
        const std::u16string name = u"Profile" + std::u16string(1, static_cast<char16_t>(u'A' + index++));
        if (c.provision) ProvisionMachineProfile(name, c.machine);
        if (!c.user.empty()) WriteUserCopy(name, c.user);
        if (c.password != nullptr) {
            ASSERT_EQ(SetUserTunnelPassword(name.c_str(), c.password), 0);
        }
        EXPECT_EQ(HasTunnelSavedCredentials(name), c.expected) << c.what;
    }
}

TEST_F(SavedCredentials, NamesThatAddressNoProfileOfTheirOwnHaveNone) {
    ProvisionMachineProfile(u"Office", {{u"Server", u"lm:gw"}, {u"DATA3", u"cert"}});
    ASSERT_EQ(SetUserTunnelPassword(u"Office", u"pw"), 0);
    // Establishes that Office does have credentials, so the zeros below can only come from the
    // names.
    ASSERT_EQ(HasTunnelSavedCredentials(u"Office"), 1);
    EXPECT_EQ(HasTunnelSavedCredentials(u""), 0);
    // The explicit length keeps the embedded null and the x; cut at the null, the name would read
    // as Office.
    EXPECT_EQ(HasTunnelSavedCredentials(std::u16string(u"Office\0x", 8)), 0);
    // Outer has to exist, so that the path below would lead to Office if ".." were followed.
    ProvisionMachineProfile(u"Outer", {});
    EXPECT_EQ(HasTunnelSavedCredentials(u"Outer\\..\\Office"), 0);
    EXPECT_EQ(Saved(u"Outer\\..\\Office"), u"");
}

}  // namespace
