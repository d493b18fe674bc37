// The two gateway pages that ask the user for a new secret before the login goes on: the RSA new-PIN
// page and the password-change page. Both carry the gateway's prompt in a bold table cell and hidden
// inputs that go back with the answer.
#pragma once

#include "platform/mfc/cstring.h"

namespace tessolink::session::markers {

inline constexpr const char16_t* kRsaPinForm = u"<FORM ACTION=\"/remote/logincheck\" method=\"POST\">";
inline constexpr const char16_t* kPasswordForm =
    u"<FORM ACTION=\"/remote/logincheck\" method=\"POST\" onsubmit='if (!form_check()) return false;'>";
inline constexpr const char16_t* kPasswordInput = u"<INPUT TYPE=\"password\" NAME=\"credential\">";
inline constexpr const char16_t* kPasswordInput2 = u"<INPUT TYPE=\"password\" NAME=\"credential2\">";
inline constexpr const char16_t* kDaysToExpire = u"<!--days-to-expire=";
inline constexpr const char16_t* kPromptCellStart = u"<TR align=center valign=middle><TD colspan=2><b>";
inline constexpr const char16_t* kPromptCellEnd = u"</b></TD></TR>";

}  // namespace tessolink::session::markers

namespace tessolink::session {

// What either page carries, as it stands in the page.
struct ChangeFormPage {
    CString prompt;
    CString magic;
    CString username;
    CString reqid;
    CString grpid;
    CString idx;            // RSA page only; may be empty
    bool showSkip = false;  // password page only: the password is only about to expire
};

// False when the page lacks its form marker, the prompt cell or one of the hidden inputs magic,
// username, reqid and grpid (each must be non-empty).
bool ReadRsaNewPinPage(const CString& page, ChangeFormPage& out);
bool ReadPasswordChangePage(const CString& page, ChangeFormPage& out);

}  // namespace tessolink::session
