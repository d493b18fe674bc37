// The login's POSTs: the body built from the credentials, then one pass per page the gateway answers
// with, each page analysed in a fixed order until none asks for more; then the session cookie.
#include "common/tessolink/config/login_pass_limit.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/gateway_error_comment.h"
#include "common/tessolink/session/login_body.h"
#include "common/tessolink/session/login_conversation.h"
#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"

using namespace tessolink::session;

namespace {

bool StartsWith(const char16_t* text, const char16_t* prefix) {
    return std::u16string_view(text).rfind(prefix, 0) == 0;
}

}  // namespace

// Returns 1 when state.reply holds a page for LoginAnalyseReply, whether it was just fetched or
// was already held, and 0 with error set when the login must stop. LoginPasses calls the two
// strictly in turn, since the analysis writes the body and path that the next call here posts.
int CSslvpnBase::LoginSendPass(LoginConversationState& state, int& error) {
    UpdateConnectingStatus(kStatusPassStarted);
    CString logLine(u"HttpSendRequest(): URL=/remote/logincheck, POST=****** -->");
    MaskCredentialsInLogText(logLine);
    SslvpnLogW(kSslvpnLogDebug, u"%s", logLine.GetString());

    Utf8OfWide(state.body.View(), m_strLoginBody);
    // The pointer picks which of two member buffers goes out, so the bytes stay alive through the
    // request. It moves to the encoded body only when EncodeLoginBody reports success.
    const SecureString* sent = &m_strLoginBody;
    if (m_infoXml.IsEnabled()) {
        bool sha3 = (m_infoXml.m_dwFlags & CSslvpnInfoXml::kFlagSha3Encoding) != 0;
        SslvpnLogW(kSslvpnLogDebug,
                   sha3 ? u"%ws %d call EncodeReqEx(SHA3_256) to generate shared key"
                        : u"%ws %d call EncodeReq(MD5) to generate shared key",
                   u"DoConnect", __LINE__);
        if (EncodeLoginBody(m_infoXml, m_strLoginBody, m_strEncodedBody)) sent = &m_strEncodedBody;
    }
    SslvpnLogW(kSslvpnLogDebug, u"%ws %d m_bResponseWaitingForProcess:%d", u"DoConnect", __LINE__,
               static_cast<int>(m_bResponseWaitingForProcess));

    // A held reply takes the place of one POST. The flag is set by LoginPasses for a
    // single-sign-on login and by LoginAnalyseReply after an approved push. It is cleared here, so
    // that it skips one request and no more, and state.reply and state.cookie stay as the setter
    // left them.
    if (m_bResponseWaitingForProcess != 0) {
        m_bResponseWaitingForProcess = 0;
        return 1;
    }
    if (!GetWebPageEx(m_hConnect, u"POST", state.nextPostPath, GetHttpRequestFlag(), sent->c_str(),
                      static_cast<DWORD>(sent->size()), state.reply, state.cookie, state.contentType,
                      state.cookie.empty() ? 1 : 0, nullptr, 0, nullptr)) {
        UpdateConnectingStatus(kStatusPassPostFailed);
        error = kLoginPassPostFailed;
        return 0;
    }
    // Only replies to the login check path are tested here. Once the host check has changed
    // nextPostPath, a denial text in the reply is left to the analysis.
    if (StartsWith(state.nextPostPath, paths::kLoginCheck) &&
        state.reply.find(markers::kPermissionDenied) != std::string::npos) {
        SslvpnLogW(kSslvpnLogError, u"%ws %d /remote/logincheck request returned permission denied", u"DoConnect",
                   __LINE__);
        error = kLoginPermissionDenied;
        return 0;
    }
    m_strPage = PageTextOfBytes(state.reply);
    return 1;
}

// Gives one of three verdicts: kReplyAnswered means state holds what the next pass needs,
// kReplyEnds means failure with the code in error, and kReplyLoginOver means that no step found
// anything to answer. The order matters: a page with both an error comment and a form ends the
// login instead of prompting the user.
int CSslvpnBase::LoginAnalyseReply(LoginConversationState& state, const LoginRequest& request, int& error) {
    UpdateConnectingStatus(kStatusAnalysingReply);
    SslvpnLog(kSslvpnLogDebug, "%s\n======\n", state.reply.c_str());

    // A held push reply returns from LoginSendPass before its denial test, so it is tested here.
    // The flag is then cleared, because it describes only the pass that directly follows a token
    // answer.
    if (state.tokenAnswered && !state.hostCheckPosted &&
        state.reply.find(markers::kPermissionDenied) != std::string::npos) {
        error = kLoginPermissionDenied;
        return kReplyEnds;
    }
    state.tokenAnswered = false;

    m_strKvgErrorText.Empty();
    std::string message;
    DWORD number = 0;
    if (ParseGatewayErrorComment(state.reply, message, &number) != 0) {
        // The number is kept even if the text turns out empty; in that case the page is still
        // analysed as a form. With a text the login ends, with -7006 after a host check was posted
        // and -455 before.
        m_dwKvgErrno = number;
        m_strKvgErrorText = GatewayErrorTextOfUtf8(message);
        if (!m_strKvgErrorText.IsEmpty()) {
            error = state.hostCheckPosted ? kLoginHostCheckRefused : kLoginGatewayMessage;
            return kReplyEnds;
        }
    }

    // The password step runs only if the PIN step returned 0. Both are given state.body to write
    // their answer to, and a nonzero result sends it with the next pass.
    if (DoInputNewPinIfPageIsRsaNewPinPage(m_strPage, state.reply, state.body, error, request.connection) != 0 ||
        DoChangePasswordIfNeeded(m_strPage, state.reply, state.body, error, request.connection,
                                 request.password) != 0) {
        UpdateConnectingStatus(kStatusPinOrPasswordAnswered);
        return kReplyAnswered;
    }
    if (error < 0) return kReplyEnds;  // the answer could not be sent as the user gave it

    // The push request gets a body of its own and is started before the code prompt below, whose
    // outcome is then read together with m_nVPN_KVT_AUTO_PUSH_State. The last argument, 1 here and
    // 0 at the prompt, tells the two calls apart.
    if (state.codeField && (m_infoXml.m_dwFlags & CSslvpnInfoXml::kFlagPushApproval) != 0) {
        CString pushBody;
        if (DoInputKesvaToken(request.user, request.userUtf8, state.reply, pushBody, error, request.connection, 1) !=
            0) {
            pushBody += u"&credential=";
            pushBody += EncodeCredential(request.password, request.passwordUtf8.c_str(), m_bUtf8Page != 0);
            if (state.codeField) pushBody += kAjaxField;
            // The body is kept in a member because the request outlives this block; the local copy
            // holds the credential and is wiped. From here on, a login without a cookie ends with
            // -7203 instead of -7200.
            m_strPushBody.assign(pushBody.GetString(), static_cast<size_t>(pushBody.GetLength()));
            WipeCString(pushBody);
            state.missingCookieError = kLoginNoCookieAfterPush;
            StartKvtPushRequest(request);
        }
    }

    if (state.codeField) {
        // Zero with a negative error ends the login. Zero without one means there was nothing to
        // answer, and the host check test follows.
        if (DoInputKesvaToken(request.user, request.userUtf8, state.reply, state.body, error, request.connection, 0) ==
            0) {
            if (error < 0) return kReplyEnds;
        } else {
            switch (m_nVPN_KVT_AUTO_PUSH_State) {
                case 0:
                    if (error < 0) {
                        m_bConnectingCanceled = 1;
                        return kReplyEnds;
                    }
                    UpdateConnectingStatus(kStatusTokenAnswered);
                    state.tokenAnswered = true;
                    return kReplyAnswered;
                case 1:
                    UpdateConnectingStatus(kStatusTokenAnswered);
                    // The push already brought a page and a cookie, so they are put where a POST
                    // would have left them. The flag makes the next LoginSendPass hand them to the
                    // analysis without posting state.body.
                    state.reply.assign(m_strPageA);
                    state.cookie.assign(m_strPushCookie);
                    m_bResponseWaitingForProcess = 1;
                    state.tokenAnswered = true;
                    return kReplyAnswered;
                default:
                    error = kLoginPermissionDenied;
                    return kReplyEnds;
            }
        }
    }

    if (ContainsAfterStart(m_strPage, markers::kHostCheckLink)) {
        UpdateConnectingStatus(kStatusHostCheckPage);
        state.nextPostPath = paths::kHostCheckValidate;
        size_t first = 0;
        size_t length = 0;
        // The text between the two markers becomes the next body. A link without its end marker
        // gives no usable span, so the login stops with -7005.
        if (ScanBetween(m_strPage.View(), markers::kHostCheckLink, markers::kHostCheckLinkEnd, first, length) !=
            MarkerScan::Found) {
            error = kLoginHostCheckNoEnd;
            return kReplyEnds;
        }
        state.body = CString(m_strPage.View().substr(first, length));
        m_strHostCheckQuery = state.body;
        UpdateConnectingStatus(kStatusHostCheckQueryTaken);
        CString hostCheck;
        CString extra;
        if (DoLogonHostCheck(CString(m_strPage), hostCheck, extra) == 0) {
            error = kLoginHostCheckFailed;
            return kReplyEnds;
        }
        AppendHostCheckQuery(state.body, hostCheck, extra);
        UpdateConnectingStatus(kStatusHostCheckPosting);
        state.hostCheckPosted = true;
        return kReplyAnswered;
    }
    // This does not yet mean success: LoginPasses decides that by the session cookie.
    return kReplyLoginOver;
}

// Returns 1 once the session cookie is there and, for a single-sign-on login, the user name was
// obtained. Each 0 return comes with a code in error.
int CSslvpnBase::LoginPasses(LoginConversationState& state, const LoginRequest& request, int& error) {
    UpdateConnectingStatus(kStatusLoginPageDone);
    UpdateConnectingStatus(kStatusBuildingBody);
    LoginBodyInputs inputs;
    inputs.realm = request.realm;
    inputs.user = request.user;
    inputs.userUtf8 = request.userUtf8.c_str();
    inputs.password = request.password;
    inputs.passwordUtf8 = request.passwordUtf8.c_str();
    inputs.utf8Page = m_bUtf8Page != 0;
    inputs.codeField = state.codeField;
    state.body = BuildLoginBody(inputs);

    m_strTokenCode.Empty();
    if (m_nRemoteAuthTimeout > 0) SetLoginReceiveTimeout(m_nRemoteAuthTimeout);
    state.nextPostPath = paths::kLoginCheck;
    // The default for a login without a cookie; starting a push replaces it.
    state.missingCookieError = kLoginNoCookie;
    state.tokenAnswered = false;
    if (m_dwVPNType != kesvavpn::SSL_USER_LOGIN) {
        // The single-sign-on page is at hand: the first pass looks at it with no reply of its own.
        m_bResponseWaitingForProcess = 1;
        state.reply.clear();
    }

    const DWORD limit = tessolink::config::LoginPassLimit();
    for (int verdict = kReplyAnswered; verdict == kReplyAnswered;) {
        // The count is compared before it is raised: with a limit of 3 and passes at 0, the passes
        // seen as 0, 1 and 2 run and the fourth attempt ends with -7210. Held replies count as
        // well, so a login that never posts is bounded too.
        if (static_cast<DWORD>(state.passes++) >= limit) {
            SslvpnLog(kSslvpnLogError, "%s() the gateway kept the login going for %u passes; giving up",
                      "CSslvpnBase::DoConnect", limit);
            error = kLoginPassLimit;
            return 0;
        }
        if (LoginSendPass(state, error) == 0) return 0;
        verdict = LoginAnalyseReply(state, request, error);
        if (verdict == kReplyEnds) return 0;
    }

    // A refused host check can show itself as a redirect to the logout page without an error
    // comment. That page asks for no answer, so it ends the loop like a finished login and has to
    // be caught here.
    if (state.hostCheckPosted && (ContainsAfterStart(m_strPage, markers::kLogoutRedirect) ||
                                  ContainsAfterStart(m_strPage, markers::kLogoutRealmRedirect))) {
        error = kLoginHostCheckRefused;
        return 0;
    }
    WipeCString(state.body);
    SslvpnLog(kSslvpnLogDebug, "Cookies length:%d\n", static_cast<int>(state.cookie.size()));
    // The cookie, not the page text, decides whether the login succeeded.
    if (state.cookie.empty()) {
        SslvpnLog(kSslvpnLogError, "%d InternetGetCookieEx failed. LastError=%d", __LINE__, GetLastError());
        error = state.missingCookieError;
        return 0;
    }
    UpdateConnectingStatus(kStatusLoggedIn);
    SslvpnLog(kSslvpnLogDebug, "Before GetUsernameForSAMLAuth, m_dwVPNType=%d", static_cast<int>(m_dwVPNType));
    if (m_dwVPNType != kesvavpn::SSL_USER_LOGIN) {
        int result = GetUsernameForSAMLAuth(state);
        if (result != 0) {
            error = result;
            return 0;
        }
    }
    return 1;
}
