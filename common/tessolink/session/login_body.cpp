/*
 * Builds the form text of a login request and, if the gateway wants it, the encoded form of that
 * text. BuildLoginBody joins the fields, taking each value from EncodeRealm or EncodeCredential,
 * which work in stack buffers that are zeroed on return. EncodeLoginBody takes a body as bytes and
 * leaves either the complete encoded text or nothing in its output. Utf8OfWide converts wide text
 * to bytes without an intermediate string.
 */
#include "common/tessolink/session/login_body.h"

#include <array>

#include "common/tessolink/runtime/url_encoding.h"
#include "common/tessolink/session/login_encoding.h"
#include "common/tessolink/session/memory_wipe.h"
#include "platform/crt/wipe_memory.h"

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
    // The array has one zeroed element more than the capacity given to the encoder. A result of 0
    // or less counts as no value.
    if (UrlEncodeW(realm, buffer.data.data(), kRealmEncodingCapacity) <= 0) return CString();
    return CString(buffer.data.data());
}

CString EncodeCredential(const char16_t* wide, const char* utf8, bool utf8Page) {
    if (utf8Page) {
        // On a UTF-8 page a missing UTF-8 form gives an empty value; the wide text is not used in
        // its place.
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
    // Without a realm the whole field is left out, but a realm that does not fit still sends
    // "realm=&". Realm "a", user "bob" and password "x" start the body
    // "realm=a&username=bob&credential=x".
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

// Written straight into the wiping string: a converter that returns a plain string would leave the
// password in the buffers it outgrows.
void Utf8OfWide(std::u16string_view text, SecureString& out) {
    out.Wipe();
    // Three bytes per UTF-16 unit is the worst case, since a surrogate pair makes four bytes from
    // two units. Reserving that much up front keeps the string from growing, and so from moving
    // the text, inside the loop.
    out.reserve(text.size() * 3 + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600, written below as F0 9F 98 80. The extra step of i keeps the low half from
            // being read again as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

bool EncodeLoginBody(CSslvpnInfoXml& info, std::string_view body, SecureString& out) {
    out.Wipe();
    if (!info.IsEnabled()) return false;
    bool sha3 = (info.m_dwFlags & CSslvpnInfoXml::kFlagSha3Encoding) != 0;
    // The form must match the encoder called below, because the buffer size is computed from it.
    LoginEncodingForm form = sha3 ? LoginEncodingForm::Sha3_256 : LoginEncodingForm::Md5;
    // The encoded text must stay below the buffer's size less 2, so two bytes beyond the encoder's total.
    size_t size = EncodedLoginRequestSize(form, body.size()) + 2;
    out.assign(size, '\0');
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    int written = sha3 ? info.EncodeReqExView(buffer, static_cast<int>(size), body)
                       : info.EncodeReqView(buffer, static_cast<int>(size), body);
    // The length is taken from the text itself, as the encoder's count includes the terminator.
    // With a total of 77 the buffer is 79 bytes and the text 76, just under the limit of 77 tested
    // next.
    size_t length = written > 0 ? std::char_traits<char>::length(out.c_str()) : 0;
    if (length == 0 || length >= size - 2) {
        out.Wipe();
        return false;
    }
    out.resize(length);
    return true;
}

}  // namespace tessolink::session
