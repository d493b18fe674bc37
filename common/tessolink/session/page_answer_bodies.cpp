/*
 * Builds the form bodies that answer a gateway page asking for a new PIN, a changed password or a
 * token code. What the user typed must encode completely, or the builder returns false; a gateway
 * value that fails to encode goes out empty. Some gateway values are sent raw, after their bytes
 * have been turned back into text. A password change is built in two steps: the head first, then
 * either the skip fields or the new password.
 */
#include "common/tessolink/session/page_answer_bodies.h"

#include <array>

#include "common/tessolink/runtime/url_encoding.h"
#include "common/tessolink/session/login_body.h"
#include "common/tessolink/session/secret_utf8.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/codepage.h"

namespace tessolink::session {

namespace {

template <class Char>
struct WipedArray {
    // The extra element leaves room for the terminator, and the zero fill makes an unused buffer
    // read as an empty string, which AppendNewPassword relies on for an empty password. The
    // destructor clears the encoded secret on every way out.
    std::array<Char, kCredentialEncodingCapacity + 1> data{};
    ~WipedArray() { standin::WipeMemory(data.data(), sizeof(data)); }
};

// "realm=R&" + `first`, or `first` alone without a realm; a realm that does not fit goes out empty.
void StartWithRealm(CString& body, const CString& realm, const char16_t* first) {
    if (!realm.IsEmpty()) {
        CString encoded;
        EncodeFormValue(realm, encoded);
        body += u"realm=";
        body += encoded;
        body += u"&";
    }
    body += first;
}

void AppendEncoded(CString& body, const char16_t* name, const CString& value) {
    CString encoded;
    EncodeFormValue(value, encoded);  // a gateway value that does not fit goes out empty
    body += name;
    body += encoded;
}

}  // namespace

// False means the text could not be encoded within the buffer, and out is then empty. An empty
// text is a success, so callers must look at the result to tell the two apart.
bool EncodeFormValue(const CString& text, CString& out) {
    out.Empty();
    if (text.IsEmpty()) return true;
    WipedArray<char16_t> buffer;
    if (UrlEncodeW(text.GetString(), buffer.data.data(), kCredentialEncodingCapacity) <= 0) return false;
    out = buffer.data.data();
    return true;
}

bool EncodeFormValueBytes(std::string_view bytes, CString& out) {
    out.Empty();
    if (bytes.empty()) return true;
    // A view need not end in a zero, but the encoder takes a terminated string.
    const std::string text(bytes);
    WipedArray<char16_t> buffer;
    if (UrlEncodeAToW(text.c_str(), buffer.data.data(), kCredentialEncodingCapacity) <= 0) return false;
    out = buffer.data.data();
    return true;
}

CString RawValueOfBytes(std::string_view bytes) {
    CString text;
    const int length = static_cast<int>(bytes.size());
    // The first call only measures. The strict flag makes it return 0 for bytes that are not valid
    // UTF-8, which leads to the fallback below: C3 A9 is decoded to the single character U+00E9,
    // while a lone E9 is invalid and is widened to U+00E9.
    const int needed = length == 0 ? 0
                                   : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length,
                                                         nullptr, 0);
    if (needed > 0) {
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, text.GetBufferSetLength(needed),
                            needed);
        text.ReleaseBuffer(needed);
        return text;
    }
    // The unsigned cast prevents sign extension, which could turn E9 into U+FFE9.
    for (char c : bytes) text.AppendChar(static_cast<unsigned char>(c));
    return text;
}

// Undoes a page reading that made one character of each byte: the characters C3 and A9 become two
// bytes again and are then decoded together as U+00E9.
CString RawValueOfPageText(const CString& bytesAsText) {
    std::string bytes;
    for (char16_t c : bytesAsText.View()) {
        if (c > 0xFF) return bytesAsText;  // not a page read byte for byte
        bytes.push_back(static_cast<char>(c));
    }
    return RawValueOfBytes(bytes);
}

bool BuildRsaNewPinBody(const CString& realm, const ChangeFormPage& page, const CString& pin, CString& body) {
    CString encodedPin;
    // The PIN is encoded before the body is emptied, so a refusal leaves the caller's body as it
    // was.
    if (!EncodeFormValue(pin, encodedPin)) return false;
    body.Empty();
    StartWithRealm(body, realm, u"magic=");
    AppendEncoded(body, u"", page.magic);
    AppendEncoded(body, u"&username=", page.username);
    body += u"&credential=";
    body += encodedPin;
    AppendEncoded(body, u"&reqid=", page.reqid);
    body += u"&grpid=";
    body += RawValueOfPageText(page.grpid);
    if (!page.idx.IsEmpty()) {
        body += u"&idx=";
        body += RawValueOfPageText(page.idx);
    }
    return true;
}

// Stops before the credential fields, which AppendPasswordSkip or AppendNewPassword puts behind
// it.
CString BuildPasswordChangeHead(const CString& realm, const ChangeFormPage& page) {
    CString body;
    StartWithRealm(body, realm, u"magic=");
    AppendEncoded(body, u"", page.magic);
    AppendEncoded(body, u"&username=", page.username);
    body += u"&reqid=";
    body += RawValueOfPageText(page.reqid);
    body += u"&grpid=";
    body += RawValueOfPageText(page.grpid);
    return body;
}

// The old password must come already encoded; it is appended as it is, in both fields.
void AppendPasswordSkip(CString& body, const CString& encodedOld) {
    body += u"&credential=";
    body += encodedOld;
    body += u"&credential2=";
    body += encodedOld;
    body += u"&skip=1";
}

bool AppendNewPassword(CString& body, const CString& newPassword) {
    // The limit counts UTF-16 units before encoding. Both checks come before the first append, so
    // false leaves the body unchanged.
    if (newPassword.GetLength() > kNewPasswordLimit) return false;
    const SecureString utf8 = SecretToUtf8(newPassword);
    WipedArray<char> encoded;
    if (!utf8.empty() && UrlEncodeA(utf8.c_str(), encoded.data.data(), kCredentialEncodingCapacity) <= 0) return false;
    body += u"&credential=";
    for (const char* c = encoded.data.data(); *c != '\0'; ++c) body.AppendChar(static_cast<char16_t>(*c));
    body += u"&credential2=";
    for (const char* c = encoded.data.data(); *c != '\0'; ++c) body.AppendChar(static_cast<char16_t>(*c));
    return true;
}

bool BuildTokenBody(const TokenBodyInputs& inputs, CString& body) {
    const TokenReplyFields& fields = *inputs.fields;
    CString code;
    CString secondCode;
    // In push mode the codes are neither encoded nor sent, so they cannot make the call fail.
    if (!inputs.pushMode && (!EncodeFormValue(inputs.code, code) || !EncodeFormValue(inputs.secondCode, secondCode)))
        return false;
    body.Empty();
    if (!inputs.realm.IsEmpty()) {
        StartWithRealm(body, inputs.realm, u"username=");
    } else {
        // Without a realm the push thread still names an empty one; the prompt's answer does not.
        body += inputs.pushMode ? u"realm=&username=" : u"username=";
    }
    body += inputs.encodedUser;
    CString encoded;
    // The result is ignored on purpose: the function empties its output first, so a value that
    // fails goes out empty and the reqid cannot slip into the polid field.
    EncodeFormValueBytes(fields.reqid, encoded);
    body += u"&reqid=";
    body += encoded;
    EncodeFormValueBytes(fields.polid, encoded);
    body += u"&polid=";
    body += encoded;
    body += u"&grp=";
    body += RawValueOfBytes(fields.grp);
    if (!fields.peer.empty()) {
        body += u"&peer=";
        body += RawValueOfBytes(fields.peer);
    }
    // Push mode ends the body with kvtpush=1, behind which LoginAnalyseReply puts the credential.
    // A push chosen at the prompt sends the same field but keeps code and code2 after it, even
    // when they are empty.
    if (inputs.pushClicked || inputs.pushMode) body += u"&kvtpush=1";
    if (!inputs.pushMode) {
        body += u"&code=";
        body += code;
        body += u"&code2=";
        body += secondCode;
    }
    return true;
}

}  // namespace tessolink::session
