/*
 * Recognises the two change forms by literal pieces of their HTML and copies the prompt and hidden
 * inputs out of the page. Each reader resets the result, checks its markers, then runs the shared
 * field extraction.
 */
#include "common/tessolink/session/change_form_page.h"

#include "common/tessolink/session/login_page_text.h"

namespace tessolink::session {

namespace {

bool ReadCommonFields(const CString& page, ChangeFormPage& out) {
    // Stops at the first field that is missing, so after a false result `out` may be partly
    // filled.
    return ExtractBetweenW(page, markers::kPromptCellStart, markers::kPromptCellEnd, out.prompt) != 0 &&
           GetHiddenInputValue(page, u"magic", out.magic) != 0 &&
           GetHiddenInputValue(page, u"username", out.username) != 0 &&
           GetHiddenInputValue(page, u"reqid", out.reqid) != 0 && GetHiddenInputValue(page, u"grpid", out.grpid) != 0;
}

}  // namespace

bool ReadRsaNewPinPage(const CString& page, ChangeFormPage& out) {
    out = ChangeFormPage{};
    // This marker closes the tag right after the method, where the password form goes on with
    // onsubmit, so neither marker matches the other's form.
    if (page.Find(markers::kRsaPinForm) < 0 || !ReadCommonFields(page, out)) return false;
    // The result is ignored because a page without idx is still accepted.
    GetHiddenInputValue(page, u"idx", out.idx);
    return true;
}

bool ReadPasswordChangePage(const CString& page, ChangeFormPage& out) {
    out = ChangeFormPage{};
    if (page.Find(markers::kPasswordForm) < 0 || page.Find(markers::kPasswordInput) < 0 ||
        page.Find(markers::kPasswordInput2) < 0)
        return false;
    // The gateway puts the expiry note inside the page, never at its start.
    out.showSkip = page.GetLength() > 1 && page.Find(markers::kDaysToExpire, 1) >= 0;
    return ReadCommonFields(page, out);
}

}  // namespace tessolink::session
