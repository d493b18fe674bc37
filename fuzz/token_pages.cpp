// The token reply and the new-PIN and password-change pages on any bytes: every value read is a part of
// the input, the required ones are there, the expiry note counts only after the first character, and
// the answer bodies built from what was read come out whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/tessolink/session/change_form_page.h"
#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/page_answer_bodies.h"
#include "common/tessolink/session/token_reply.h"

using namespace tessolink::session;

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// An empty value passes, as it stands for a field that was not found; callers that need a field
// test for emptiness themselves.
bool IsPartOf(std::string_view text, const std::string& value) {
    return value.empty() || text.find(value) != std::string_view::npos;
}

bool IsPartOf(const CString& page, const CString& value) {
    return value.IsEmpty() || page.View().find(value.View()) != std::u16string_view::npos;
}

// Both page kinds share these rules: the four hidden inputs must be filled and come from the page,
// while the prompt and idx may be empty.
void CheckForm(const CString& page, const ChangeFormPage& fields) {
    for (const CString* value : {&fields.magic, &fields.username, &fields.reqid, &fields.grpid})
        Require(!value->IsEmpty() && IsPartOf(page, *value), "a hidden input not read from the page");
    Require(IsPartOf(page, fields.prompt) && IsPartOf(page, fields.idx), "a field not read from the page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TokenReplyFields reply;
    // A refused reply is a valid outcome and skips the checks; the same bytes then go on to the
    // page readers.
    if (ParseTokenReply(bytes, reply)) {
        Require(!reply.ret.empty(), "an empty ret");
        for (const std::string* value : {&reply.reqid, &reply.polid, &reply.tokeninfo, &reply.grp, &reply.peer,
                                         &reply.chalMsg})
            Require(IsPartOf(bytes, *value) && value->find(',') == std::string::npos, "a field not read from the reply");
        // A ret of "0" is accepted even when the reply holds no such text; any other value must
        // occur in it.
        Require(reply.ret == "0" || IsPartOf(bytes, reply.ret), "ret not read from the reply");
        TokenBodyInputs inputs;
        inputs.fields = &reply;
        // A fixed code gives the body check a known text to look for. The "&code2=" right behind
        // it shows that nothing was cut from or added to the code.
        inputs.code = u"123456";
        CString body;
        Require(BuildTokenBody(inputs, body) && body.Find(u"&code=123456&code2=") >= 0, "a token body without its code");
    }

    const CString page = PageTextOfBytes(bytes);
    ChangeFormPage fields;
    if (ReadRsaNewPinPage(page, fields)) {
        CheckForm(page, fields);
        CString body;
        // The "&" after 1234 proves that the PIN ends there and that another field follows.
        Require(BuildRsaNewPinBody(CString(u"realm"), fields, CString(u"1234"), body) &&
                    body.Find(u"&credential=1234&") >= 0,
                "a PIN body without its PIN");
    }
    if (ReadPasswordChangePage(page, fields)) {
        CheckForm(page, fields);
        // The search starts at index 1, so a note at the very start of the page doesn't justify
        // the skip offer.
        Require(!fields.showSkip || page.Find(markers::kDaysToExpire, 1) >= 0, "skip offered without the note");
        CString body = BuildPasswordChangeHead(CString(), fields);
        // The new password has to appear twice in a row, as credential and credential2, after the
        // head built from the page's fields.
        Require(AppendNewPassword(body, CString(u"n3w")) && body.Find(u"&credential=n3w&credential2=n3w") >= 0,
                "a password body without its password");
    }
    return 0;
}
