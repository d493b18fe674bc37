/*
 * Checks the suite's identifier generators, its records of alerts, tray notifications and locale
 * calls, and its string hash. The tests call a library function and then judge it by the caller's
 * buffer, the return value, or the accessors in standin::utilsdll and standin::libcfg. The
 * recorder test compares exact counts, so it needs records that are empty when it starts.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/suite/libcfg/libcfg.h"
#include "platform/suite/utilsdll/ids.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/suite/utilsdll/test_control.h"

namespace {

bool IsUpperHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

TEST(UtilsIds, ClientGuidIsStableAndWellFormed) {
    WCHAR first[64] = {};
    WCHAR second[64] = {};
    // 38 is two braces, 32 hex digits and four hyphens; the terminator is not counted.
    ASSERT_EQ(cfg_get_kesvaclient_guid(first, 64), 38);
    ASSERT_EQ(cfg_get_kesvaclient_guid(second, 64), 38);
    EXPECT_EQ(std::u16string(first), std::u16string(second));
    const std::u16string guid = first;
    EXPECT_EQ(guid.front(), u'{');
    EXPECT_EQ(guid.back(), u'}');
    for (size_t i = 1; i < 37; ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits after the opening brace put the hyphens at 9, 14, 19
        // and 24.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            EXPECT_EQ(guid[i], u'-');
        } else {
            EXPECT_TRUE(IsUpperHex(guid[i])) << i;
        }
    }
    // Room for the 38 characters but not for the terminator, so the call must refuse.
    WCHAR small[38];
    EXPECT_EQ(cfg_get_kesvaclient_guid(small, 38), -1);
}

TEST(UtilsIds, EveryUniqueIdIsNew) {
    std::set<std::u16string> seen;
    for (int i = 0; i < 200; ++i) {
        WCHAR id[32] = {};
        ASSERT_EQ(GenerateUIDW(id, 32), 30);
        EXPECT_TRUE(seen.insert(id).second);
    }
    // The same limit as for the GUID: 30 characters need 31 elements.
    WCHAR small[30];
    EXPECT_EQ(GenerateUIDW(small, 30), -1);
}

TEST(UtilsRecorders, RecordAlertsNotificationsAndLocaleCalls) {
    EXPECT_EQ(log_Alert(16, u"Connection failed [5]", 1), 0);
    EXPECT_EQ(ShowTrayIconNotification(u"Connected", 0), 0);
    // Null text is refused and leaves no record, which is why one alert is expected below.
    EXPECT_EQ(log_Alert(16, nullptr, 1), -1);
    setThreadLocale();
    setThreadLocale();
    const auto alerts = standin::utilsdll::Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].kind, 16);
    EXPECT_EQ(alerts[0].text, u"Connection failed [5]");
    EXPECT_EQ(alerts[0].flags, 1);
    ASSERT_EQ(standin::utilsdll::TrayNotifications().size(), 1u);
    EXPECT_EQ(standin::utilsdll::TrayNotifications()[0].text, u"Connected");
    EXPECT_EQ(standin::utilsdll::ThreadLocaleCalls(), 2);
}

TEST(LibCfg, NarrowAndWideFormsHashAlike) {
    struct Case {
        const char* narrow;
        const char16_t* wide;
    };
    const Case cases[] = {
        {"", u""},
        {"a", u"a"},
        {"p\xC3\xA4ss", u"p\u00E4ss"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x94\x91", u"\U0001F511"},
    };
    // The narrow texts are UTF-8, so the wide form has to hash as its UTF-8 bytes would: U+20AC as
    // E2 82 AC, and the surrogate pair of the last case as four bytes.
    for (const Case& c : cases) EXPECT_EQ(cfg_hash_string(c.narrow), cfg_hash_stringW(c.wide)) << c.narrow;
    // Empty input leaves the 32-bit FNV-1a offset basis unchanged.
    EXPECT_EQ(cfg_hash_string(""), 2166136261u);
    EXPECT_EQ(cfg_hash_string("a"), 0xE40C292Cu);  // the published FNV-1a value of "a"
    EXPECT_NE(cfg_hash_string("a"), cfg_hash_string("b"));
    EXPECT_EQ(cfg_hash_string(nullptr), cfg_hash_string(""));
    // Sixteen hash calls come before this line, ten from the table and six after it.
    EXPECT_GE(standin::libcfg::HashCalls(), 12);
}

}  // namespace
