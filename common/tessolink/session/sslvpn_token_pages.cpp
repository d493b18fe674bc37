// The pages that ask the user for more than the password: a new RSA PIN, a new password, a token code
// or a push approval. Each handler recognises its page, asks through the engine's prompt slot and builds
// the next POST's body; a page that is not its own leaves everything as it was.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/change_form_page.h"
#include "common/tessolink/session/login_body.h"
#include "common/tessolink/session/login_status.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/page_answer_bodies.h"
#include "common/tessolink/session/secret_utf8.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/session/token_reply.h"

using namespace tessolink::session;

namespace {

constexpr const char16_t* kPushOffered = u"KVT_PUSH_ENABLED";
constexpr const char16_t* kPushClicked = u"KVT_PUSH_CLICKED";

constexpr UINT kTokenByEmail = 16972;
constexpr UINT kTokenBySms = 16973;
constexpr UINT kTokenClockDrift = 16974;
constexpr UINT kTokenRequired = 16988;

// The prompt's text for a token reply of `ret`.
CString TokenPromptMessage(const TokenReplyFields& fields, const CString& lastCode) {
    CString message;
    CString format;
    if (fields.ret == "2") {
        message = RawValueOfBytes(fields.chalMsg);
        if (message.IsEmpty()) message.LoadString(kTokenRequired);
    } else if (fields.ret == "3" || fields.ret == "4") {
        format.LoadString(fields.ret == "3" ? kTokenByEmail : kTokenBySms);
        message.Format(format.GetString(), RawValueOfBytes(fields.tokeninfo).GetString());
    } else if (fields.ret == "5") {
        format.LoadString(kTokenClockDrift);
        message.Format(format.GetString(), lastCode.GetString());
    }
    return message;
}

}  // namespace

int CSslvpnBase::DoInputNewPinIfPageIsRsaNewPinPage(const CString& page, const std::string&, CString& body,
                                                     int& errorCode, const CString& connection) {
    ChangeFormPage fields;
    if (!ReadRsaNewPinPage(page, fields)) return 0;
    CString pin;
    const int answered = GetRSANewPin(fields.prompt, pin, connection);
    m_bPinDlgVisible = 0;
    if (answered == 0 || pin.IsEmpty()) {
        WipeCString(pin);
        return 0;
    }
    const bool built = BuildRsaNewPinBody(m_strRealm, fields, pin, body);
    WipeCString(pin);
    if (!built) {
        SslvpnLog(kSslvpnLogError, "%s() the new PIN is longer than the gateway takes",
                  "CSslvpnBase::DoInputNewPinIfPageIsRsaNewPinPage");
        errorCode = kLoginRsaPinRefused;
        return 0;
    }
    return 1;
}

int CSslvpnBase::DoChangePasswordIfNeeded(const CString& page, const std::string&, CString& body, int& errorCode,
                                          const CString& connection, const CString& password) {
    ChangeFormPage fields;
    if (!ReadPasswordChangePage(page, fields)) return 0;
    CString newPassword;
    int skipped = 0;
    const int answered = GetNewPin(fields.prompt, newPassword, connection, fields.showSkip ? 1 : 0, &skipped);
    m_bPinDlgVisible = 0;
    if (answered == 0 || (skipped != 1 && newPassword.IsEmpty())) {
        WipeCString(newPassword);
        return 0;
    }
    SslvpnLog(kSslvpnLogDebug, "%s %d m_dwRequestSource=%lu\n", "CSslvpnBase::DoChangePasswordIfNeeded", __LINE__,
              static_cast<DWORD>(m_dwRequestSource));

    CString next = BuildPasswordChangeHead(m_strRealm, fields);
    if (skipped == 1) {
        // The old password goes out exactly as the login sent it.
        const SecureString utf8 = SecretToUtf8(password);
        CString encoded = EncodeCredential(password.GetString(), utf8.c_str(), m_bUtf8Page != 0);
        AppendPasswordSkip(next, encoded);
        WipeCString(encoded);
    } else if (AppendNewPassword(next, newPassword)) {
        // Saved only once the gateway has accepted it (SaveChangedPassword).
        m_strChangedPassword.assign(newPassword.GetString(), static_cast<size_t>(newPassword.GetLength()));
    } else {
        SslvpnLog(kSslvpnLogError, "%s() the new password is longer than the gateway takes",
                  "CSslvpnBase::DoChangePasswordIfNeeded");
        WipeCString(newPassword);
        WipeCString(next);
        errorCode = kLoginNewPasswordRefused;
        return 0;
    }
    WipeCString(newPassword);
    WipeCString(body);
    body = next;
    WipeCString(next);
    return 1;
}

int CSslvpnBase::DoInputKesvaToken(const CString& user, const SecureString& userUtf8, const std::string& reply,
                                   CString& body, int& errorCode, const CString& connection, int pushMode) {
    errorCode = 0;
    TokenReplyFields fields;
    if (!ParseTokenReply(reply, fields)) return 0;
    // These answers need no prompt, and offer nothing to push.
    if (fields.ret == "0" || fields.ret == "1") {
        if (pushMode != 0) return 0;
        if (fields.ret == "0") errorCode = kLoginTokenPageEnded;
        return 1;
    }
    const bool isPush = fields.tokeninfo == "kvt_push";
    const bool autoPush = (m_infoXml.m_dwFlags & CSslvpnInfoXml::kFlagPushApproval) != 0;

    TokenBodyInputs inputs;
    inputs.realm = m_strRealm;
    inputs.encodedUser = EncodeCredential(user.GetString(), userUtf8.c_str(), m_bUtf8Page != 0);
    inputs.fields = &fields;

    if (pushMode != 0) {
        if (!isPush) return 0;
        m_bTokenRequested = 1;
        inputs.pushMode = true;
        BuildTokenBody(inputs, body);
        // The prompt this push belongs to takes its generation now, before the push thread starts.
        ++m_dwKvtPushGeneration;
        m_bKvtPushGenerationTaken = true;
        return 1;
    }

    CString code = m_strTokenCode;
    if (isPush && !autoPush) {
        code = kPushOffered;  // the prompt offers a push button
    } else if (code == kPushOffered) {
        code.Empty();
        m_strTokenCode.Empty();
    }
    const CString message = TokenPromptMessage(fields, m_strTokenCode);
    if (!m_bKvtPushGenerationTaken) ++m_dwKvtPushGeneration;
    m_bKvtPushGenerationTaken = false;
    // A prompt without a push of its own does not inherit an earlier push's approval, which would
    // replay that push's reply instead of sending the answer.
    if (!m_pPushRun) m_nVPN_KVT_AUTO_PUSH_State = 0;
    DWORD button = 1;
    const int answered = GetTokenCode(message, code, &button, connection);
    // From here on no push thread runs: a pending push is cancelled and whatever it brings dropped.
    const int pushState = SettleKvtPushRequest();
    m_bTokenRequested = 1;

    if (pushState == 1) {
        // Approved: the push reply is the next page, and whatever the prompt held is not needed.
        WipeCString(code);
        return 1;
    }
    if (answered == 0) {
        // What the prompt was given is still in the field, perhaps the push marker: never send it.
        WipeCString(code);
        if (button == 2) {
            errorCode = kLoginPermissionDenied;
            return 0;
        }
        errorCode = kLoginTokenPromptLeft;
        return 1;
    }
    const bool pushClicked = code == kPushClicked;
    if (pushClicked) {
        code.Empty();
        m_strTokenCode.Empty();
    } else if (code.IsEmpty()) {
        errorCode = kLoginTokenPromptLeft;
        return 1;
    }
    if (fields.ret == "5") {
        inputs.secondCode = code;
    } else {
        WipeCString(m_strTokenCode);
        m_strTokenCode = code;
    }
    inputs.code = m_strTokenCode;
    inputs.pushClicked = pushClicked;
    const bool built = BuildTokenBody(inputs, body);
    WipeCString(code);
    WipeCString(inputs.code);
    WipeCString(inputs.secondCode);
    if (!built) {
        SslvpnLog(kSslvpnLogError, "%s() the token code is longer than the gateway takes",
                  "CSslvpnBase::DoInputKesvaToken");
        errorCode = kLoginTokenCodeRefused;
        return 0;
    }
    return 1;
}
