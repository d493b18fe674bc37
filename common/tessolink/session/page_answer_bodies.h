// The bodies of the POSTs that answer the token, new-PIN and password-change pages.
//
// Values the gateway made up (reqid, grpid, grp, peer, idx) go back either form-encoded or as read,
// whichever the gateway expects for that page; a value sent as read keeps the bytes it came with. The
// user's own answers are always encoded, and an answer that does not fit its limit is refused rather
// than sent empty or cut.
#pragma once

#include <string_view>

#include "common/tessolink/session/change_form_page.h"
#include "common/tessolink/session/token_reply.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"

namespace tessolink::session {

// The longest new password the gateway takes, in UTF-16 units.
inline constexpr int kNewPasswordLimit = 255;

// `text` form-encoded into `out` through UrlEncodeW within the credential limit; false (out empty) when
// it does not fit. An empty text fits.
bool EncodeFormValue(const CString& text, CString& out);
// The same from narrow bytes: each byte is escaped as it is.
bool EncodeFormValueBytes(std::string_view bytes, CString& out);

// A value of a page read byte for byte, made ready to go back as read: the body leaves as UTF-8, so
// a value that is UTF-8 is decoded here and comes out as the same bytes. Other bytes stay as they are.
CString RawValueOfPageText(const CString& bytesAsText);
CString RawValueOfBytes(std::string_view bytes);

// "[realm=R&]magic=M&username=U&credential=PIN&reqid=Q&grpid=G[&idx=I]"; false when the PIN does not fit.
bool BuildRsaNewPinBody(const CString& realm, const ChangeFormPage& page, const CString& pin, CString& body);

// "[realm=R&]magic=M&username=U&reqid=Q&grpid=G" and the answer's fields.
CString BuildPasswordChangeHead(const CString& realm, const ChangeFormPage& page);
// "&credential=P&credential2=P&skip=1" with the old password encoded as the login sent it: `encodedOld`.
void AppendPasswordSkip(CString& body, const CString& encodedOld);
// "&credential=N&credential2=N" with the new password's UTF-8 form encoded; false when the password is
// longer than kNewPasswordLimit or its encoded form does not fit.
bool AppendNewPassword(CString& body, const CString& newPassword);

struct TokenBodyInputs {
    CString realm;
    CString encodedUser;  // already encoded as the login page wants it
    const TokenReplyFields* fields = nullptr;
    bool pushMode = false;     // the push thread's body: no codes
    bool pushClicked = false;  // the user chose the push over a code
    CString code;              // m_strTokenCode
    CString secondCode;
};

// "(realm=R&username=|username=|realm=&username=)U&reqid=..&polid=..&grp=G[&peer=P][&kvtpush=1]" and,
// outside push mode, "&code=C&code2=C2". False when a code does not fit.
bool BuildTokenBody(const TokenBodyInputs& inputs, CString& body);

}  // namespace tessolink::session
