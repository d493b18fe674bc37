// The extra headers' texts, presence rules and serial-number choice, and the guard against a value that
// would make more than one header.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/tessolink/session/extra_headers.h"

namespace tessolink::session {
namespace {

TEST(ExtraHeaders, TextsAndWhenEachIsSent) {
    // HeaderText joins name, colon, space and value and adds no line end. Only the hostname text
    // below carries one, and its value is passed in already percent-encoded.
    EXPECT_EQ(HeaderText(kQorSerialHeader, u"QOR123"), u"KSV_QOR_SN: QOR123");
    EXPECT_EQ(HeaderText(kTenantHeader, u"t-1"), u"QORSN_tenant: t-1");
    EXPECT_EQ(HeaderText(kPublicIpHeader, u"203.0.113.9"), u"KSV_PUBLIC_IP: 203.0.113.9");
    EXPECT_EQ(HeaderText(kAuthorizationHeader, u"Bearer x y"), u"Authorization: Bearer x y");
    EXPECT_EQ(HostnameHeaderText(u"B%C3%9CRO"), u"KSV_HOSTNAME: B%C3%9CRO\n") << "a single LF ends it";

    // 0xFF sets every bit below 0x100, which shows that this one bit is tested and not merely a
    // nonzero value.
    EXPECT_FALSE(NeedsQorSerialHeader(0xFF));
    EXPECT_TRUE(NeedsQorSerialHeader(0x100));
    // The query after the page name must not prevent the match.
    EXPECT_TRUE(NeedsHostnameHeader(u"/remote/kesvasslvpn_xml?dual_stack=1"));
    EXPECT_FALSE(NeedsHostnameHeader(u"/remote/info"));
    // Two conditions must hold together: the 0x100 bit is set and the edition is not 2. Edition 1
    // fails here only because its flags are 0.
    EXPECT_TRUE(NeedsTenantHeader(0, 0x100));
    EXPECT_FALSE(NeedsTenantHeader(2, 0x100)) << "edition 2 sends no tenant";
    EXPECT_FALSE(NeedsTenantHeader(1, 0));
}

TEST(ExtraHeaders, SerialRegisteredForThisClient) {
    const std::u16string guid = u"{11111111-2222-3333-4444-555555555555}";
    // The rows with a wrong GUID are near misses: one differs in the last digit, one is cut to its
    // first ten characters, "{11111111-", so a matching prefix is not enough. The 5000-character
    // serial must come back whole, without being cut to a buffer size.
    const struct {
        std::u16string value;
        std::optional<std::u16string> serial;
    } cases[] = {
        {guid + u";QOR-77", u"QOR-77"},
        {guid + u";;QOR-77;rest", u"QOR-77"},  // empty pieces are skipped, the second piece is the serial
        {guid, std::nullopt},                   // no ';'
        {guid + u";", std::nullopt},            // empty serial
        {u";QOR-77", std::nullopt},             // empty GUID: "QOR-77" is taken as the GUID
        {u"{11111111-2222-3333-4444-555555555556};QOR-77", std::nullopt},
        {guid.substr(0, 10) + u";QOR", std::nullopt},
        {u"{11111111-2222-3333-4444-55555555555a};QOR", std::nullopt},
        {guid + u";" + std::u16string(5000, u'Q'), std::u16string(5000, u'Q')},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialForClient(c.value, guid), c.serial);
    EXPECT_EQ(SerialForClient(u"{AB};S", u"{ab}"), std::nullopt) << "the GUID is compared with case";
}

TEST(ExtraHeaders, QorSerialChoice) {
    // The value to send is the primary if it has "QOR", else the secondary if that has it. The
    // other serial is one without "QOR", again with the primary first: for "KVC800X" and "S-2"
    // nothing is sent, "KVC800X" is reported and "S-2" is dropped.
    const struct {
        std::u16string primary;
        std::optional<std::u16string> secondary;
        std::optional<std::u16string> qor;
        std::optional<std::u16string> other;
    } cases[] = {
        {u"QOR-A", std::nullopt, u"QOR-A", std::nullopt},
        {u"QOR-A", u"S-2", u"QOR-A", u"S-2"},
        {u"QOR-A", u"QOR-B", u"QOR-A", std::nullopt},  // both: the primary is sent
        {u"KVC800X", u"QOR-B", u"QOR-B", u"KVC800X"},
        {u"KVC800X", u"S-2", std::nullopt, u"KVC800X"},
        {u"KVC800X", std::nullopt, std::nullopt, u"KVC800X"},
        {u"qor-a", std::nullopt, std::nullopt, u"qor-a"},  // "QOR" with case
    };
    for (const auto& c : cases) {
        QorSerials chosen = ChooseQorSerials(c.primary, c.secondary);
        EXPECT_EQ(chosen.qor, c.qor);
        EXPECT_EQ(chosen.other, c.other);
    }
}

TEST(ExtraHeaders, AValueWithALineBreakOrNulNeverReachesTheRequest) {
    // The explicit length 3 keeps the NUL and the "b" after it; without it the string would end at
    // "a" and be a valid value.
    for (std::u16string value : {std::u16string(u"a\r\nX-Injected: 1"), std::u16string(u"a\nb"),
                                 std::u16string(u"a\rb"), std::u16string(u"a\0b", 3)}) {
        EXPECT_FALSE(IsSingleLineHeaderValue(value));
        // Clears the code left by the previous pass, so the one read below must come from this
        // call.
        SetLastError(0);
        // A null request would fail with ERROR_INVALID_HANDLE if the text reached WinHTTP.
        EXPECT_FALSE(AddExtraHeader(nullptr, HeaderText(kTenantHeader, value)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_HEADER));
    }
    // The LF that ends a hostname text does not excuse another one inside the value. "HOST" has
    // only the final LF, so it passes the check and fails later, on the null handle.
    EXPECT_FALSE(AddExtraHeader(nullptr, HostnameHeaderText(u"A\nB")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_HEADER));
    EXPECT_FALSE(AddExtraHeader(nullptr, HostnameHeaderText(u"HOST")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "one trailing LF is the line's end";
}

}  // namespace
}  // namespace tessolink::session
