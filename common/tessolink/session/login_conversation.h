// The state that the steps of one login conversation hand on to each other. Whatever may hold a
// credential or a session secret is wiped when the conversation ends, on every road.
#pragma once

#include <array>
#include <string>

#include "common/tessolink/session/login_page_markers.h"
#include "common/tessolink/session/login_status.h"
#include "common/tessolink/session/tunnel_page.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"
#include "platform/win32/types.h"

namespace tessolink::session {

// The longest run of POSTs one login may take; a gateway that never ends the conversation is cut off.
inline constexpr int kDefaultLoginPassLimit = 32;

// What a pass's analysis of a reply decided.
enum LoginReplyVerdict {
    kReplyAnswered,   // the page was answered: another pass follows
    kReplyEnds,       // the login ends here with the code set
    kReplyLoginOver,  // nothing more to answer: the login's result decides
};

struct LoginConversationState {
    std::string cookie;       // SVPNCOOKIE as the request engine captured it
    std::string reply;        // the body of the last request
    std::string contentType;  // its Content-Type line
    CString body;             // the next POST's body, form-encoded
    const char16_t* nextPostPath = paths::kLoginCheck;
    bool hostCheckPosted = false;
    bool tokenAnswered = false;
    bool codeField = false;
    int missingCookieError = kLoginNoCookie;
    int infoAuthTimeout = 0;  // the information's remote-authentication time-out, as given
    int passes = 0;
    DWORD optionBits = 0;
    TunnelPageFields tunnel;
    std::array<BYTE, 20> fingerprint{};
    std::string tunnelXmlPath;

    LoginConversationState() = default;
    LoginConversationState(const LoginConversationState&) = delete;
    LoginConversationState& operator=(const LoginConversationState&) = delete;
    ~LoginConversationState();
};

}  // namespace tessolink::session
