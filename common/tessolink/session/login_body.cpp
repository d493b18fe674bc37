#include "common/tessolink/session/login_body.h"

#include <array>

#include "common/tessolink/runtime/url_encoding.h"
#include "common/tessolink/session/login_encoding.h"
#include "common/tessolink/session/memory_wipe.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/unicode.h"

namespace tessolink::session {

namespace {

// Encoding buffers hold credentials: zeroed when they go, on every road.
template <class Char, size_t N>
struct WipedBuffer {
    std::array<Char, N> data{};
    ~WipedBuffer() { standin::WipeMemory(data.data(), sizeof(data)); }
};

bool IsEmptyText(const char16_t* text) { return text == nullptr || *text == u'\0'; }

}  // namespace

CString EncodeRealm(const char16_t* realm) {
    if (IsEmptyText(realm)) return CString();
    WipedBuffer<char16_t, kRealmEncodingCapacity + 1> buffer;
    if (UrlEncodeW(realm, buffer.data.data(), kRealmEncodingCapacity) <= 0) return CString();
    return CString(buffer.data.data());
}

CString EncodeCredential(const char16_t* wide, const char* utf8, bool utf8Page) {
    if (utf8Page) {
        if (utf8 == nullptr) return CString();
        WipedBuffer<char, kCredentialEncodingCapacity + 1> buffer;
        if (UrlEncodeA(utf8, buffer.data.data(), kCredentialEncodingCapacity) <= 0) return CString();
        // The encoded text is ASCII, so its bytes are its characters.
        CString text;
        for (const char* c = buffer.data.data(); *c != '\0'; ++c) text.AppendChar(static_cast<char16_t>(*c));
        return text;
    }
    if (wide == nullptr) return CString();
    WipedBuffer<char16_t, kCredentialEncodingCapacity + 1> buffer;
    if (UrlEncodeW(wide, buffer.data.data(), kCredentialEncodingCapacity) <= 0) return CString();
    return CString(buffer.data.data());
}

CString BuildLoginBody(const LoginBodyInputs& inputs) {
    CString body;
    if (!IsEmptyText(inputs.realm)) {
        body += u"realm=";
        body += EncodeRealm(inputs.realm);
        body += u"&";
    }
    body += u"username=";
    body += EncodeCredential(inputs.user, inputs.userUtf8, inputs.utf8Page);
    body += u"&credential=";
    body += EncodeCredential(inputs.password, inputs.passwordUtf8, inputs.utf8Page);
    body += kLoginBodyTail;
    if (inputs.codeField) body += kAjaxField;
    return body;
}

void Utf8OfWide(std::u16string_view text, SecureString& out) {
    out.Wipe();
    std::string utf8 = standin::Utf16ToUtf8(text);
    out.assign(utf8);
    WipeStdString(utf8);
}

bool EncodeLoginBody(CSslvpnInfoXml& info, std::string_view body, SecureString& out) {
    out.Wipe();
    if (!info.IsEnabled()) return false;
    bool sha3 = (info.m_dwFlags & CSslvpnInfoXml::kFlagSha3Encoding) != 0;
    LoginEncodingForm form = sha3 ? LoginEncodingForm::Sha3_256 : LoginEncodingForm::Md5;
    // The encoded text must stay below the buffer's size less 2, so two bytes beyond the encoder's total.
    size_t size = EncodedLoginRequestSize(form, body.size()) + 2;
    out.assign(size, '\0');
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    int written = sha3 ? info.EncodeReqExView(buffer, static_cast<int>(size), body)
                       : info.EncodeReqView(buffer, static_cast<int>(size), body);
    size_t length = written > 0 ? std::char_traits<char>::length(out.c_str()) : 0;
    if (length == 0 || length >= size - 2) {
        out.Wipe();
        return false;
    }
    out.resize(length);
    return true;
}

}  // namespace tessolink::session
