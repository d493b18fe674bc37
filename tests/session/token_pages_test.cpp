// The readers of the token reply and the new-PIN and password-change pages, the answers' bodies with
// their limits, and the token handler's decisions around its prompt.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/session/change_form_page.h"
#include "common/tessolink/session/login_status.h"
#include "common/tessolink/session/page_answer_bodies.h"
#include "common/tessolink/session/token_reply.h"
#include "platform/win32/unicode.h"
#include "tests/session/support/recording_engine.h"

namespace {

using namespace tessolink::session;

// The view of a body as UTF-8 bytes, so that expected values can be written as plain byte strings.
std::string Narrow(const CString& text) { return standin::Utf16ToUtf8(text.View()); }

// The field strings default to empty so that a refused reply can stop at token = false; the test
// never compares them for such a case.
struct ReplyCase {
    const char* name;
    std::string reply;
    bool token;
    std::string ret = "", reqid = "", polid = "", tokeninfo = "", grp = "", peer = "", chalMsg = "";
};

// googletest finds this overload by argument-dependent lookup. The suites are instantiated without
// a name generator, so tests are numbered and this name is what tells a failing case apart.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class TokenReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(TokenReplyTest, ReadsTheFieldsOrRefusesTheReply) {
    const ReplyCase& c = GetParam();
    TokenReplyFields fields;
    // An assertion rather than an expectation: after a wrong verdict the fields mean nothing, and
    // comparing them would only add noise.
    ASSERT_EQ(ParseTokenReply(c.reply, fields), c.token);
    if (!c.token) return;
    EXPECT_EQ(fields.ret, c.ret);
    EXPECT_EQ(fields.reqid, c.reqid);
    EXPECT_EQ(fields.polid, c.polid);
    EXPECT_EQ(fields.tokeninfo, c.tokeninfo);
    EXPECT_EQ(fields.grp, c.grp);
    EXPECT_EQ(fields.peer, c.peer);
    EXPECT_EQ(fields.chalMsg, c.chalMsg);
}

// The first "ret=" counts wherever it stands, while the other fields need a comma before their
// name. So "x,grp=aret=5,ret=2" yields ret 5 and grp "aret=5", but ",xreqid=7" gives no reqid and
// the reply is refused. ret, reqid, polid and grp are required; tokeninfo, peer and chal_msg may
// be absent, and chal_msg stays empty unless ret is 2.
INSTANTIATE_TEST_SUITE_P(
    Replies, TokenReplyTest,
    testing::Values(
        ReplyCase{"challenge", "ret=2,reqid=7,polid=3,grp=g1,chal_msg=Enter code", true, "2", "7", "3", "", "g1", "",
                  "Enter code"},
        ReplyCase{"all fields in another order", "ret=3,grp=g,peer=p,tokeninfo=a@b,polid=1,reqid=2", true, "3", "2", "1",
                  "a@b", "g", "p", ""},
        ReplyCase{"empty ret counts as 0", "ret=,reqid=7,polid=3,grp=g1", true, "0", "7", "3", "", "g1", "", ""},
        ReplyCase{"challenge only read for ret 2", "ret=4,reqid=7,polid=3,grp=g1,chal_msg=x", true, "4", "7", "3", "",
                  "g1", "", ""},
        ReplyCase{"first ret wins", "ret=1,reqid=7,polid=3,grp=g1,ret=0", true, "1", "7", "3", "", "g1", "", ""},
        ReplyCase{"the first ret may sit inside another field", "x,grp=aret=5,ret=2,reqid=7,polid=3", true, "5", "7",
                  "3", "", "aret=5", "", ""},
        ReplyCase{"a field name needs its comma", "ret=2,xreqid=7,polid=3,grp=g1", false},
        ReplyCase{"values run to the end without a comma", "ret=2,reqid=7,polid=3,grp=g1", true, "2", "7", "3", "",
                  "g1", "", ""},
        ReplyCase{"no grp", "ret=2,reqid=7,polid=3", false},
        ReplyCase{"no polid", "ret=2,reqid=7,grp=g1", false},
        ReplyCase{"no reqid", "ret=2,polid=3,grp=g1", false},
        ReplyCase{"no ret", "reqid=7,polid=3,grp=g1", false},
        ReplyCase{"a page", "<html>ret=2 reqid=7</html>", false}));

// The row both page kinds share; the text inside the bold tag is what the RSA test expects as the
// prompt.
const std::u16string kCell = u"<TR align=center valign=middle><TD colspan=2><b>Prompt</b></TD></TR>";
// All four hidden fields with non-empty values. The "empty magic" case spells them out again
// because it blanks just one of them.
const std::u16string kHidden =
    u"<INPUT TYPE=\"hidden\" NAME=\"magic\" VALUE=\"m\"><INPUT TYPE=\"hidden\" NAME=\"username\" VALUE=\"u\">"
    u"<INPUT TYPE=\"hidden\" NAME=\"reqid\" VALUE=\"r\"><INPUT TYPE=\"hidden\" NAME=\"grpid\" VALUE=\"g\">";
const std::u16string kRsaForm = u"<FORM ACTION=\"/remote/logincheck\" method=\"POST\">";
// Differs from the RSA form by the onsubmit check and the two password inputs. One case repeats
// this text without credential2, so a change here has to be made there as well.
const std::u16string kPasswordForm =
    u"<FORM ACTION=\"/remote/logincheck\" method=\"POST\" onsubmit='if (!form_check()) return false;'>"
    u"<INPUT TYPE=\"password\" NAME=\"credential\"><INPUT TYPE=\"password\" NAME=\"credential2\">";

// No page expects both rsa and password to be true. showSkip is compared only for a page accepted
// as a password page.
struct FormCase {
    const char* name;
    std::u16string page;
    bool rsa;
    bool password;
    bool showSkip;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class ChangeFormTest : public testing::TestWithParam<FormCase> {};

// Both readers run on every page, so each case also proves that a page of one kind is refused by
// the reader of the other. They share one fields object, which is why the prompt is checked before
// the second reader runs.
TEST_P(ChangeFormTest, RecognisesOnlyCompletePages) {
    const FormCase& c = GetParam();
    ChangeFormPage fields;
    EXPECT_EQ(ReadRsaNewPinPage(CString(c.page), fields), c.rsa);
    if (c.rsa) {
        EXPECT_EQ(std::u16string(fields.prompt.View()), u"Prompt");
    }
    EXPECT_EQ(ReadPasswordChangePage(CString(c.page), fields), c.password);
    if (c.password) {
        EXPECT_EQ(fields.showSkip, c.showSkip);
    }
}

// The expiry note sets showSkip when it follows the form but not at offset 0 of the page. The
// unterminated cell comes last, after the complete hidden fields, so that the missing end of the
// prompt is the only reason left to refuse that page.
INSTANTIATE_TEST_SUITE_P(
    Pages, ChangeFormTest,
    testing::Values(
        FormCase{"RSA page", u"<html>" + kRsaForm + kCell + kHidden, true, false, false},
        FormCase{"password page", u"<html>" + kPasswordForm + kCell + kHidden, false, true, false},
        FormCase{"password page about to expire", u"<html>" + kPasswordForm + u"<!--days-to-expire=2-->" + kCell + kHidden,
                 false, true, true},
        FormCase{"expiry note at the very start does not count",
                 u"<!--days-to-expire=2-->" + kPasswordForm + kCell + kHidden, false, true, false},
        FormCase{"no prompt cell", u"<html>" + kRsaForm + kHidden, false, false, false},
        FormCase{"unterminated prompt cell",
                 u"<html>" + kRsaForm + kHidden + u"<TR align=center valign=middle><TD colspan=2><b>Prompt", false,
                 false, false},
        FormCase{"empty magic",
                 u"<html>" + kRsaForm + kCell +
                     u"<INPUT TYPE=\"hidden\" NAME=\"magic\" VALUE=\"\"><INPUT TYPE=\"hidden\" NAME=\"username\" "
                     u"VALUE=\"u\"><INPUT TYPE=\"hidden\" NAME=\"reqid\" VALUE=\"r\"><INPUT TYPE=\"hidden\" "
                     u"NAME=\"grpid\" VALUE=\"g\">",
                 false, false, false},
        FormCase{"password page without its second field",
                 u"<html><FORM ACTION=\"/remote/logincheck\" method=\"POST\" onsubmit='if (!form_check()) return "
                 u"false;'><INPUT TYPE=\"password\" NAME=\"credential\">" + kCell + kHidden,
                 false, false, false}));

// Values are percent-encoded, yet the comma in grpid goes out as it is. The refused PIN at the end
// has 171 percent signs, which grow to 513 characters once each becomes %25.
TEST(AnswerBodies, RsaPinBodyWithAndWithoutRealmAndIndex) {
    ChangeFormPage page;
    page.magic = u"m 1";
    page.username = u"al&ce";
    page.reqid = u"r/1";
    page.grpid = u"g,1";
    CString body;
    ASSERT_TRUE(BuildRsaNewPinBody(CString(), page, CString(u"12 34"), body));
    EXPECT_EQ(Narrow(body), "magic=m%201&username=al%26ce&credential=12%2034&reqid=r%2F1&grpid=g,1");
    // realm leads the body and idx ends it, each only when it has a value; the first body, built
    // with both empty, names neither.
    page.idx = u"5";
    ASSERT_TRUE(BuildRsaNewPinBody(CString(u"corp"), page, CString(u"1"), body));
    EXPECT_EQ(Narrow(body), "realm=corp&magic=m%201&username=al%26ce&credential=1&reqid=r%2F1&grpid=g,1&idx=5");
    // A PIN that does not fit is refused, never sent empty.
    EXPECT_FALSE(BuildRsaNewPinBody(CString(), page, CString(std::u16string(171, u'%')), body));
}

// The same inputs object goes through all the modes, so each step changes only what its mode needs
// and inherits the rest. reqid and code are encoded, while grp keeps its space.
TEST(AnswerBodies, TokenBodiesOfEachMode) {
    TokenReplyFields fields;
    ASSERT_TRUE(ParseTokenReply("ret=2,reqid=7 7,polid=3,grp=g 1,peer=p", fields));
    TokenBodyInputs inputs;
    inputs.encodedUser = u"alice";
    // The inputs hold a pointer, so fields has to outlive every BuildTokenBody call below.
    inputs.fields = &fields;
    inputs.code = u"12 3";
    CString body;
    ASSERT_TRUE(BuildTokenBody(inputs, body));
    EXPECT_EQ(Narrow(body), "username=alice&reqid=7%207&polid=3&grp=g 1&peer=p&code=12%203&code2=");
    // The code is deliberately still set: a push-mode body leaves out code and code2 altogether.
    // It also carries realm= when the realm is empty, which the plain body above drops.
    inputs.pushMode = true;
    ASSERT_TRUE(BuildTokenBody(inputs, body));
    EXPECT_EQ(Narrow(body), "realm=&username=alice&reqid=7%207&polid=3&grp=g 1&peer=p&kvtpush=1");
    inputs.pushMode = false;
    // A clicked push sends kvtpush=1 together with code= and code2=, both present though empty.
    inputs.pushClicked = true;
    inputs.code.Empty();
    inputs.realm = u"r&d";
    ASSERT_TRUE(BuildTokenBody(inputs, body));
    EXPECT_EQ(Narrow(body), "realm=r%26d&username=alice&reqid=7%207&polid=3&grp=g 1&peer=p&kvtpush=1&code=&code2=");
    // 200 ampersands become 600 characters as %26, and the body is refused instead of being cut.
    inputs.code = CString(std::u16string(200, u'&'));
    EXPECT_FALSE(BuildTokenBody(inputs, body));
}

TEST(AnswerBodies, RawGatewayValuesGoBackAsTheBytesTheyCameAs) {
    TokenReplyFields fields;
    // grp is valid UTF-8, peer is not: a lone E9 byte can only be read as Latin-1. A hex escape
    // takes in every hex digit after it, so the comma and the "t" are what end the escapes here.
    ASSERT_TRUE(ParseTokenReply("ret=2,reqid=1,polid=1,grp=caf\xC3\xA9,peer=\xE9t\xE9", fields));
    TokenBodyInputs inputs;
    inputs.fields = &fields;
    CString body;
    ASSERT_TRUE(BuildTokenBody(inputs, body));
    // The body leaves as UTF-8: the UTF-8 group name keeps its bytes; Latin-1 bytes stay characters.
    EXPECT_NE(body.Find(u"grp=caf\u00e9&"), -1);
    // Page text here holds one character per byte, so the two bytes of an e-acute arrive as U+00C3
    // U+00A9. They must be joined into one character first; narrowed directly they would give C3
    // 83 C2 A9.
    EXPECT_EQ(Narrow(RawValueOfPageText(CString(u"caf\u00c3\u00a9"))), "caf\xC3\xA9");
}

struct PasswordCase {
    const char* name;
    std::u16string password;
    bool accepted;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

class NewPasswordTest : public testing::TestWithParam<PasswordCase> {};

// The expected encoding is worked out here independently of the code under test, so the two must
// agree byte for byte.
TEST_P(NewPasswordTest, IsSentWholeOrRefused) {
    const PasswordCase& c = GetParam();
    CString body;
    ASSERT_EQ(AppendNewPassword(body, CString(c.password)), c.accepted);
    if (!c.accepted) {
        EXPECT_TRUE(body.IsEmpty()) << "nothing of a refused password is sent";
        return;
    }
    std::string sent = standin::Utf16ToUtf8(c.password);
    std::string encoded;
    // The unsigned type matters: a negative char is undefined for isalnum, and sign extension
    // would make %02X print more than two digits.
    for (unsigned char ch : sent) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_') {
            encoded += static_cast<char>(ch);
        } else {
            // Room for the percent sign, two digits and the terminating zero. The euro sign, for
            // example, takes three rounds and becomes %E2%82%AC.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", ch);
            encoded += escape;
        }
    }
    EXPECT_EQ(Narrow(body), "&credential=" + encoded + "&credential2=" + encoded);
}

// The limit is 255 UTF-16 units, and a pair counts as two: 253 + 2 fits, 254 + 2 does not and is
// refused rather than split. The encoded length is limited too: 200 e-acutes are 400 UTF-8 bytes
// and 1200 characters once encoded.
INSTANTIATE_TEST_SUITE_P(
    Lengths, NewPasswordTest,
    testing::Values(PasswordCase{"254 units", std::u16string(254, u'a'), true},
                    PasswordCase{"255 units", std::u16string(255, u'a'), true},
                    PasswordCase{"256 units", std::u16string(256, u'a'), false},
                    PasswordCase{"a surrogate pair in units 254 and 255", std::u16string(253, u'a') + u"\U0001F600", true},
                    PasswordCase{"a surrogate pair across the 255th unit", std::u16string(254, u'a') + u"\U0001F600",
                                 false},
                    PasswordCase{"fits in units but not once encoded", std::u16string(200, u'\u00e9'), false},
                    PasswordCase{"non-ASCII that fits", u"N\u00e9w-\u20ac!", true}));

// The token handler with its prompt answered by the test engine, without a gateway.
class TokenHandlerTest : public testing::Test {
protected:
    // body and error belong to the caller, so a test can preset them and see what the handler
    // leaves there. The return value tells whether the handler dealt with the reply.
    int Run(const std::string& reply, CString& body, int& error, int pushMode = 0) {
        return engine_.DoInputKesvaToken(CString(u"alice"), SecureString("alice"), reply, body, error,
                                         CString(u"conn"), pushMode);
    }
    // googletest builds a new fixture for each test, so prompts and push generations start afresh
    // there. Within one test they add up, which is why the loops look at the last prompt call.
    sessiontest::RecordingEngine engine_;
};

TEST_F(TokenHandlerTest, APromptLeftWithoutACodeNeverSendsWhatItWasGiven) {
    // The kvt_push token info makes the handler offer the prompt the marker KVT_PUSH_ENABLED as
    // its code. That marker must not come back as if the user had typed it.
    const std::string reply = "ret=2,reqid=7,polid=3,tokeninfo=kvt_push,grp=g1";
    struct Case {
        int result;
        DWORD button;
        int handled;
        int error;
    };
    // Button 2 is a refusal: not handled, permission denied. Button 1 without a code counts as
    // handled with the prompt-left error, whichever result the prompt returns.
    for (const Case& c : {Case{0, 1, 1, kLoginTokenPromptLeft}, Case{0, 2, 0, kLoginPermissionDenied},
                          Case{1, 1, 1, kLoginTokenPromptLeft}}) {
        sessiontest::PromptAnswer answer;
        answer.result = c.result;
        answer.button = c.button;
        engine_.Answer(sessiontest::Prompt::TokenCode, answer);
        CString body(u"previous");
        int error = 0;
        EXPECT_EQ(Run(reply, body, error), c.handled);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(body.Find(u"KVT_PUSH"), -1);
        EXPECT_EQ(engine_.m_bTokenRequested, 1);
    }
    EXPECT_EQ(engine_.PromptCalls().back().code, u"KVT_PUSH_ENABLED");
}

TEST_F(TokenHandlerTest, PromptMessagesComeFromTheReplyOrTheStringTable) {
    struct Case {
        std::string reply;
        std::u16string message;
    };
    // Set once before the loop: the clock-drift message quotes this code, so the case for ret=5
    // also relies on the two earlier prompts leaving it unchanged.
    engine_.m_strTokenCode = u"424242";
    for (const Case& c :
         {Case{"ret=2,reqid=1,polid=1,grp=g", u"A KesvaToken code is required for SSL-VPN login authentication."},
          Case{"ret=3,reqid=1,polid=1,tokeninfo=a@b.c,grp=g",
               u"An email message containing a Token Code will be sent to <a@b.c> in a moment."},
          Case{"ret=5,reqid=1,polid=1,grp=g",
               u"KesvaToken clock drift detected (code: 424242). Please input the next code and continue."},
          Case{"ret=9,reqid=1,polid=1,grp=g", u""}}) {
        CString body;
        int error = 0;
        // The outcome is ignored, since only the prompt's text matters here. An unlisted ret such
        // as 9 still prompts, with an empty message.
        Run(c.reply, body, error);
        EXPECT_EQ(engine_.PromptCalls().back().message, c.message) << c.reply;
    }
}

TEST_F(TokenHandlerTest, AnEarlierApprovalDoesNotAnswerALaterPrompt) {
    engine_.m_nVPN_KVT_AUTO_PUSH_State = 1;  // a push of an earlier page was approved
    sessiontest::PromptAnswer answer;
    answer.first = u"777";
    engine_.Answer(sessiontest::Prompt::TokenCode, answer);
    CString body;
    int error = 0;
    EXPECT_EQ(Run("ret=2,reqid=1,polid=1,grp=g", body, error), 1);
    // The old approval is cleared, and the body below carries the typed code with no kvtpush
    // field.
    EXPECT_EQ(engine_.m_nVPN_KVT_AUTO_PUSH_State, 0);
    EXPECT_EQ(Narrow(body), "username=alice&reqid=1&polid=1&grp=g&code=777&code2=");
}

TEST_F(TokenHandlerTest, PushModeBuildsABodyOnlyForAPushToken) {
    CString body;
    int error = 0;
    EXPECT_EQ(Run("ret=2,reqid=1,polid=1,grp=g", body, error, 1), 0);
    EXPECT_EQ(Run("ret=0,reqid=1,polid=1,tokeninfo=kvt_push,grp=g", body, error, 1), 0) << "nothing to push";
    // Read after the two refused replies, so the check below covers the accepted push alone.
    const DWORD before = engine_.GetKvtPushGeneration();
    EXPECT_EQ(Run("ret=2,reqid=1,polid=1,tokeninfo=kvt_push,grp=g", body, error, 1), 1);
    EXPECT_EQ(Narrow(body), "realm=&username=alice&reqid=1&polid=1&grp=g&kvtpush=1");
    EXPECT_EQ(engine_.GetKvtPushGeneration(), before + 1) << "taken before the push thread starts";
    // Covers all three runs: push mode does not prompt, even when it refuses the reply.
    EXPECT_TRUE(engine_.PromptCalls().empty());
}

}  // namespace
