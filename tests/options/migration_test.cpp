/*
 * Checks how constructing COptionOp moves a user's single old connection into a profile named
 * Connection1. Each test writes the old values first, settles the machine rights, and then builds
 * the object, whose constructor does the work. The machine's Tunnels key serves as the marker: the
 * move takes place when the constructor can create that key, and is skipped when the key is
 * already there.
 */
#include "tests/options/options_fixture.h"

namespace {

using namespace options_fixture;

struct MigrationCase {
    const char16_t* address;
    const char16_t* port;  // null: no value
    const char16_t* server;  // null: nothing migrated
};

void WriteOldProfile(const MigrationCase& c) {
    Values values{{u"ServerAddress", c.address}, {u"DATA1", u"olduser"}, {u"DATA2", u"cu:oldpass"}, {u"DATA5", u"oldcert"}};
    // A missing port and an empty one are separate cases in the table, so null writes no value at
    // all.
    if (c.port != nullptr) values.emplace_back(u"ServerPort", c.port);
    WriteValues(HKEY_CURRENT_USER, layout::kSslvpnKey, values);
}

class Migration : public testing::TestWithParam<MigrationCase> {};

TEST_P(Migration, TheFirstRunMovesTheOldProfileIntoConnection1) {
    WriteOldProfile(GetParam());
    // The right has to be granted before the object is built, because the constructor creates the
    // Tunnels key under HKEY_LOCAL_MACHINE.
    GrantMachineWrite();
    COptionOp options;
    const std::u16string path = ProfilePath(u"Connection1");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, layout::kTunnelsKey, u"x"), u"(missing)") << "the Tunnels key exists now";
    // With an empty old address the Tunnels key is still created, but no profile is written and no
    // connection name recorded.
    if (GetParam().server == nullptr) {
        EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"Server"), u"(no key)");
        EXPECT_EQ(Read(HKEY_CURRENT_USER, layout::kSslvpnKey, u"ConnectionName"), u"(missing)");
        return;
    }
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"Server"), GetParam().server);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"DATA1"), u"olduser");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"DATA2"), u"oldpass");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"DATA3"), u"oldcert") << "the old DATA5";
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, layout::kSslvpnKey, u"ConnectionName"), u"Connection1");

    // The migrated profile is removed so that a second migration would show up as a new Server
    // value.
    ASSERT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
    COptionOp again;
    EXPECT_EQ(Read(HKEY_CURRENT_USER, path, u"Server"), u"(no key)") << "a second construction never migrates";
}

// The port is joined to the address with a colon unless it is missing, empty or the text "443".
// The comparison is on the text and not the number, so "0443" is kept and gives "gw.example:0443".
INSTANTIATE_TEST_SUITE_P(Table, Migration,
                         testing::Values(MigrationCase{u"gw.example", u"10443", u"gw.example:10443"},
                                         MigrationCase{u"gw.example", u"443", u"gw.example"},
                                         MigrationCase{u"gw.example", u"", u"gw.example"},
                                         MigrationCase{u"gw.example", nullptr, u"gw.example"},
                                         MigrationCase{u"gw.example", u"0443", u"gw.example:0443"},
                                         MigrationCase{u"", u"10443", nullptr}),
                         [](const testing::TestParamInfo<MigrationCase>& param) {
                             return "Case" + std::to_string(param.index);
                         });

TEST(MigrationRights, WithoutHklmWriteAccessNothingIsCreatedOrMigrated) {
    // WriteOldProfile does not read the third field, so null has no meaning here.
    WriteOldProfile({u"gw.example", u"10443", nullptr});
    COptionOp options;  // as the plain process user
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, layout::kTunnelsKey, u"x"), u"(no key)");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, ProfilePath(u"Connection1"), u"Server"), u"(no key)");
    CString out;
    EXPECT_EQ(options.GetServerAddress(out), 1) << "the object stays usable";
    EXPECT_EQ(Text(out), u"gw.example");
}

TEST(MigrationRights, AnExistingTunnelsKeyMeansNoMigration) {
    WriteOldProfile({u"gw.example", u"10443", nullptr});
    GrantMachineWrite();
    { Key tunnels(RegUtilCreateKey(HKEY_LOCAL_MACHINE, layout::kTunnelsKey)); }
    // The old profile is complete and the write right is granted, so the existing key, even
    // without values, is what stops the move.
    COptionOp options;
    EXPECT_EQ(Read(HKEY_CURRENT_USER, ProfilePath(u"Connection1"), u"Server"), u"(no key)");
}

}  // namespace
