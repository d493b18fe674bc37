// The prompt record and its JSON copy: what the GUI reads, byte for byte.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <string>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/tray/tray_dialog_json.h"
#include "common/tessolink/tray/tray_dialog_request.h"

namespace tessolink::tray {
namespace {

// Pins the byte layout of the prompt record and the exact text of its JSON copy. The helpers read
// the record by raw offset, not by field name, so a moved or resized field fails here even though
// the code still compiles. Most tests fill a set of inputs, let BuildTrayDialogRequest turn it
// into a record for a dialog id, then check that record or pass it on to TrayDialogRequestJson.
// Text cutting and message clean-up are also tested without a record.
uint32_t U32At(const TrayDialogRequest& record, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, 4);
    return value;
}

std::u16string TextAt(const TrayDialogRequest& record, size_t offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record) + offset;
    std::u16string text;
    // A field spans 260 units of two bytes, low byte first. Without a terminator all 260 come
    // back, one more than the longest text a field may hold.
    for (size_t i = 0; i < 260; ++i) {
        char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

bool ZeroFrom(const TrayDialogRequest& record, size_t from, size_t to) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = from; i < to; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Each flag and text is set, so a zero or an empty text in a record shows that the builder left
// that input out for the id.
TrayDialogInputs AllInputs() {
    TrayDialogInputs inputs;
    inputs.vpnType = 7;
    inputs.certPrompt = 1;
    inputs.authPrompt = 1;
    inputs.rememberPwd = 1;
    inputs.needToken = 1;
    inputs.policyServer = 1;
    inputs.connectionName = u"VPN1";
    inputs.username = u"DOM\\user";
    inputs.certificate = u"CN=client";
    inputs.message = u"Enter the code";
    inputs.callerText = u"KVT_PUSH_ENABLED";
    return inputs;
}

TEST(TrayDialogRequest, EachIdFillsItsFieldsAtTheirOffsets) {
    struct Case {
        DWORD id;
        bool login;
        uint32_t needToken;
        bool callerText;
    };
    // Id 99 expects the same record as id 1, which pins the fallback for an id outside 1 to 6. Ids
    // 2 and 3 both ask for a token, but only 2 carries the caller text.
    const Case cases[] = {{1, true, 0, false},  {2, false, 1, true},  {3, false, 1, false}, {4, false, 0, false},
                          {5, false, 0, false}, {6, false, 0, false}, {99, true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TrayDialogRequest record;
        // With this fill, a byte the builder does not write shows up in the zero checks below.
        std::memset(&record, 0xAB, sizeof record);
        BuildTrayDialogRequest(c.id, AllInputs(), record);
        EXPECT_EQ(U32At(record, 0), 7u);
        EXPECT_EQ(U32At(record, 4), c.login ? 1u : 0u);
        EXPECT_EQ(U32At(record, 8), c.login ? 1u : 0u);
        EXPECT_EQ(U32At(record, 12), c.login ? 1u : 0u);
        EXPECT_EQ(U32At(record, 16), c.needToken);
        EXPECT_EQ(U32At(record, 20), c.login ? 0u : 1u);
        EXPECT_EQ(TextAt(record, 24), u"VPN1");
        EXPECT_EQ(TextAt(record, 544), c.login ? u"DOM\\\\user" : u"");
        EXPECT_EQ(TextAt(record, 1584), c.login ? u"CN=client" : u"");
        EXPECT_EQ(TextAt(record, 2104), c.login ? u"" : u"Enter the code");
        EXPECT_EQ(TextAt(record, 2624), c.callerText ? u"KVT_PUSH_ENABLED" : u"");
        // Texts start 520 bytes apart: 544 + 520 = 1064 and 1064 + 520 = 1584. The slot between
        // the user name and the certificate stays zero for each id.
        EXPECT_TRUE(ZeroFrom(record, 1064, 1584));
        EXPECT_TRUE(ZeroFrom(record, 3144, sizeof record));
        // Every text field ends in zeros after its text.
        EXPECT_TRUE(ZeroFrom(record, 24 + 2 * 4, 544));
    }
}

TEST(TrayDialogRequest, AnUnsetTypeIsSentAsItsUnsignedForm) {
    TrayDialogInputs inputs = AllInputs();
    inputs.vpnType = 0xFFFFFFFEu;  // no Init yet
    TrayDialogRequest record;
    BuildTrayDialogRequest(6, inputs, record);
    EXPECT_EQ(U32At(record, 0), 4294967294u);
    // Written as a signed number this value would read -2. 0x67B is 1659, the message number of
    // dialog 6.
    EXPECT_NE(TrayDialogRequestJson(0x67B, record).find("\"dwVpnType\":4294967294"), std::string::npos);
}

TEST(TrayDialogRequest, TextsAreCutAt259UnitsWithoutSplittingAPair) {
    const std::u16string pair = u"\U0001F600";  // two units
    struct Case {
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {std::u16string(300, u'a'), std::u16string(259, u'a')},
        {std::u16string(259, u'b'), std::u16string(259, u'b')},
        // The pair would straddle the cut (units 258 and 259): it goes whole.
        {std::u16string(258, u'c') + pair + u"x", std::u16string(258, u'c')},
        // The pair ends exactly at the cut: it stays.
        {std::u16string(257, u'd') + pair + u"x", std::u16string(257, u'd') + pair},
        // A text stops at a NUL inside it.
        {std::u16string(u"ab\0cd", 5), u"ab"},
    };
    for (const Case& c : cases) {
        char16_t field[kTrayDialogTextUnits];
        // The filler proves that CopyRecordText clears the whole tail of the field and does not
        // stop after one terminator.
        std::fill(std::begin(field), std::end(field), u'Z');
        CopyRecordText(c.text, field);
        EXPECT_EQ(RecordText(field), c.expected);
        for (size_t i = c.expected.size(); i < kTrayDialogTextUnits; ++i) ASSERT_EQ(field[i], 0) << i;
    }
    // The doubled backslashes of a long user name count against the cut.
    TrayDialogInputs inputs = AllInputs();
    // Doubling comes before the cut: 200 backslashes become 400, of which 259 fit, so the last
    // doubled pair is split.
    std::u16string user(200, u'\\');
    inputs.username = user;
    TrayDialogRequest record;
    BuildTrayDialogRequest(1, inputs, record);
    EXPECT_EQ(RecordText(record.szUsername), std::u16string(259, u'\\'));
}

TEST(TrayDialogRequest, TheMessageCleanUpTurnsBreaksAndQuotesIntoOneLine) {
    // Each character is replaced by exactly one other, so \r\n leaves two spaces and the final \n
    // leaves a trailing one.
    std::u16string message = u"Line one\r\nsays \"hi\"\n";
    CleanPromptMessage(message);
    EXPECT_EQ(message, u"Line one  says 'hi' ");
}

TEST(TrayDialogJson, TheProxyPromptCopyIsExact) {
    TrayDialogInputs inputs;
    inputs.connectionName = u"VPN1";
    inputs.message = u"Connection to proxy server: proxy1:3128";
    inputs.needToken = 1;  // the proxy prompt never asks for a token
    TrayDialogRequest record;
    BuildTrayDialogRequest(6, inputs, record);
    EXPECT_EQ(TrayDialogRequestJson(TrayDialogKindOf(6).message, record),
              "{\"dwMsg\":1659,\"bAuthPrompt\":false,\"bCertPrompt\":false,\"bNeedToken\":false,"
              "\"bPolicyServer\":false,\"bSavePwd\":false,\"dwVpnType\":0,\"szCertificate\":\"\","
              "\"szConnectionName\":\"VPN1\",\"szMessage\":\"Connection to proxy server: proxy1:3128\"}");

    inputs.message = u"Enter the code";
    // The same record is built again for another id, so nothing of the proxy prompt may survive;
    // the token flag that dialog 6 dropped now comes through.
    BuildTrayDialogRequest(2, inputs, record);
    std::string token = TrayDialogRequestJson(TrayDialogKindOf(2).message, record);
    EXPECT_NE(token.find("\"dwMsg\":1653"), std::string::npos);
    EXPECT_NE(token.find("\"bNeedToken\":true"), std::string::npos);
}

TEST(TrayDialogJson, ParsedBackItHoldsTheRecordTextsAndNoSecrets) {
    TrayDialogInputs inputs = AllInputs();
    std::u16string name = u"Quote\" back\\ tab\t bell\x07 \U0001F600 " + std::u16string(300, u'n');
    inputs.connectionName = name;
    inputs.certificate = u"CN=\"x\"\\y";
    inputs.username = u"secret-user";
    inputs.callerText = u"secret-caller";
    // Id 1 puts the user name into its record and id 2 the caller text, so each of the two secrets
    // is really in a record when the JSON is searched for it.
    for (DWORD id : {1u, 2u}) {
        TrayDialogRequest record;
        BuildTrayDialogRequest(id, inputs, record);
        std::string json = TrayDialogRequestJson(TrayDialogKindOf(id).message, record);
        EXPECT_EQ(json.find("secret"), std::string::npos);
        EXPECT_EQ(json.find('\n'), std::string::npos);
        rapidjson::Document parsed;
        parsed.Parse(json.c_str());
        ASSERT_FALSE(parsed.HasParseError());
        // The name is longer than a field, so the parsed text is compared with the cut text in the
        // record, not with the input.
        EXPECT_EQ(Utf8StringToWString(parsed["szConnectionName"].GetString()), RecordText(record.szConnectionName));
        EXPECT_EQ(Utf8StringToWString(parsed["szCertificate"].GetString()), RecordText(record.szCertificate));
        EXPECT_EQ(Utf8StringToWString(parsed["szMessage"].GetString()), RecordText(record.szMessage));
        const char* order[] = {"dwMsg",      "bAuthPrompt",   "bCertPrompt",      "bNeedToken", "bPolicyServer",
                               "bSavePwd",   "dwVpnType",     "szCertificate",    "szConnectionName",
                               "szMessage"};
        size_t index = 0;
        for (auto member = parsed.MemberBegin(); member != parsed.MemberEnd(); ++member, ++index) {
            // Stops an extra member from indexing past the expected names; the count after the
            // loop catches a missing one.
            ASSERT_LT(index, std::size(order));
            EXPECT_STREQ(member->name.GetString(), order[index]);
        }
        EXPECT_EQ(index, std::size(order));
    }
}

}  // namespace
}  // namespace tessolink::tray
