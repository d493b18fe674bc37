/*
 * Turns the gateway's two XML replies into the fields of CSslvpnInfoXml and encodes login requests
 * with the salt found there. Both parsers first put their own group of fields back to defaults,
 * then go through one bounded parse and read attributes from the root's direct children. ParseXml
 * fills the login parameters and ParseXmlEx the session options, and neither touches the other's
 * group. The four encode methods end in one helper that gathers salt, digest, fixed text and a
 * nonce for each call, so ParseXml has to run before them.
 */
#include "common/tessolink/session/sslvpn_info_xml.h"

#include <openssl/crypto.h>
#include <tinyxml.h>

#include <cstring>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/info_xml_guard.h"
#include "common/tessolink/session/login_encoding.h"
#include "common/tessolink/session/login_encoding_nonce.h"
#include "platform/crt/string_functions.h"

namespace {

using namespace tessolink::session;

// TinyXML 1 can step a few bytes past a multi-byte lead byte at the very end of its text; the copy it
// parses is padded with terminators so that such a step still lands inside the buffer.
constexpr size_t kTerminatorPadding = 4;

// Parses `xml` into `document` when it keeps the size and depth limits; false (with a log line) otherwise.
bool ParseBounded(const char* xml, TiXmlDocument& document) {
    // Looking one byte past the limit tells a text of exactly the maximum size, which passes, from
    // a longer one, without scanning the rest of an oversized reply.
    size_t size = strnlen(xml, kInfoXmlMaxSize + 1);
    if (size > kInfoXmlMaxSize) {
        SslvpnLog(kSslvpnLogWarning, "gateway XML refused: more than %u bytes",
                  static_cast<unsigned>(kInfoXmlMaxSize));
        return false;
    }
    // Checked before parsing because TinyXML descends into nested elements by recursion, so deep
    // nesting would use up the stack.
    if (int depth = InfoXmlNestingBound(xml, size); depth > kInfoXmlMaxDepth) {
        SslvpnLog(kSslvpnLogWarning, "gateway XML refused: elements nested %d deep, more than %d", depth,
                  kInfoXmlMaxDepth);
        return false;
    }
    std::string padded(xml, size);
    padded.append(kTerminatorPadding, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // True means only that the limits were kept; callers find out from the root element whether
    // there is anything to read.
    return true;
}

// An absent attribute keeps the current value, so defaults and values from earlier elements
// survive.
int IntAttribute(const TiXmlElement& element, const char* name, int current) {
    const char* text = element.Attribute(name);
    return text != nullptr ? crt::atoi(text) : current;
}

int EncodeWith(LoginEncodingForm form, const char* salt, unsigned char* out, int outSize,
               std::string_view request) {
    LoginEncodingFixedText fixedText{};
    std::string problem;
    bool haveFixedText = LoadLoginEncodingFixedText(fixedText, &problem);
    const LoginEncodingDigests& digests = LoginEncodingDigests::Process();
    bool haveDigest = digests.Get(form) != nullptr;
    // A missing digest or fixed text goes in as a null pointer and the encoder is still called: it
    // reports the failure and leaves the output empty. The key only points at fixedText, which
    // must therefore stay intact until the encoder returns.
    LoginEncodingKey key{form, haveDigest ? &digests : nullptr, salt, NextEncodeNonce(),
                         haveFixedText ? &fixedText : nullptr};
    int result = EncodeLoginRequest(key, out, outSize, request);
    // Wiped on success and failure alike; OPENSSL_cleanse is used because a plain memset before
    // the end of scope may be optimised away.
    OPENSSL_cleanse(fixedText.data(), fixedText.size());
    if (result == kEncodeNoKeystream) {
        const char* digestName = form == LoginEncodingForm::Md5 ? "MD5" : "SHA3-256";
        // When both are missing, only the fixed text is logged.
        if (!haveFixedText) {
            SslvpnLog(kSslvpnLogError, "login request not encoded: %s", problem.c_str());
        } else {
            SslvpnLog(kSslvpnLogError, "login request not encoded: the %s digest is not available",
                      digestName);
        }
    }
    return result;
}

}  // namespace

CSslvpnInfoXml::CSslvpnInfoXml() {
    // The two resets together give every data member its first value; a new member needs a line in
    // one of them.
    Reset();
    ResetAuthInfo();
}

CSslvpnInfoXml::~CSslvpnInfoXml() = default;

void CSslvpnInfoXml::Reset() {
    m_nEncMethod = 0;
    m_nRemoteAuthTimeout = 0;
    std::memset(m_szSalt, 0, sizeof m_szSalt);
    m_dwFlags = 0;
    m_bEnabled = false;
}

void CSslvpnInfoXml::ResetAuthInfo() {
    m_dwSessionTimeout = 30;
    m_nConnectWithoutReauth = 0;
    m_nCheckSrcIp = 1;
}

int CSslvpnInfoXml::ParseXml(const char* xml) {
    // Resetting before any check means that a failed parse cannot leave an earlier reply's salt or
    // flags in use.
    Reset();
    if (xml == nullptr) return kParseNoText;
    TiXmlDocument document;
    if (!ParseBounded(xml, document)) return kParseNoRoot;
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr) return kParseNoRoot;
    if (std::strcmp(root->Value(), "info") != 0) return kParseWrongRoot;

    // With several "api" elements the later one wins attribute by attribute: a second one carrying
    // only "f" replaces the flags and keeps the first one's salt.
    for (const TiXmlElement* api = root->FirstChildElement(); api != nullptr;
         api = api->NextSiblingElement()) {
        if (std::strcmp(api->Value(), "api") != 0) continue;
        m_nEncMethod = IntAttribute(*api, "encmethod", m_nEncMethod);
        // A salt of 31 characters still fits with its terminator; one of 32 is skipped whole
        // rather than cut, and an earlier salt stays.
        if (const char* salt = api->Attribute("salt");
            salt != nullptr && std::strlen(salt) < sizeof m_szSalt) {
            std::memset(m_szSalt, 0, sizeof m_szSalt);
            std::memcpy(m_szSalt, salt, std::strlen(salt));
        }
        m_nRemoteAuthTimeout = IntAttribute(*api, "remoteauthtimeout", m_nRemoteAuthTimeout);
        // Read as the gateway writes it: a hexadecimal number up to the first other character, its
        // 32-bit value kept as the flag word.
        if (const char* flags = api->Attribute("f"); flags != nullptr)
            m_dwFlags = static_cast<DWORD>(crt::strtol(flags, nullptr, 16));
    }
    // The flags and time-out already read stay available to the caller, but m_bEnabled remains
    // false.
    if (m_szSalt[0] == '\0') return kParseNoSalt;
    m_bEnabled = true;
    return kParseOk;
}

// Unlike ParseXml this accepts a root of any name, and a reply without "auth-ses" still succeeds
// with the defaults in place.
int CSslvpnInfoXml::ParseXmlEx(const char* xml) {
    ResetAuthInfo();
    if (xml == nullptr) return kParseNoText;
    TiXmlDocument document;
    if (!ParseBounded(xml, document)) return kParseNoRoot;
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr) return kParseNoRoot;

    for (const TiXmlElement* ses = root->FirstChildElement(); ses != nullptr;
         ses = ses->NextSiblingElement()) {
        if (std::strcmp(ses->Value(), "auth-ses") != 0) continue;
        if (const char* timeout = ses->Attribute("tun-user-ses-timeout"); timeout != nullptr) {
            // A negative time-out means none, not four billion seconds.
            int seconds = crt::atoi(timeout);
            m_dwSessionTimeout = seconds > 0 ? static_cast<DWORD>(seconds) : 0;
        }
        m_nConnectWithoutReauth = IntAttribute(*ses, "tun-connect-without-reauth", m_nConnectWithoutReauth);
        m_nCheckSrcIp = IntAttribute(*ses, "check-src-ip", m_nCheckSrcIp);
    }
    return kParseOk;
}

int CSslvpnInfoXml::EncodeReq(unsigned char* out, int outSize, const std::string& request) {
    return EncodeReqView(out, outSize, request);
}

int CSslvpnInfoXml::EncodeReqEx(unsigned char* out, int outSize, const std::string& request) {
    return EncodeReqExView(out, outSize, request);
}

// The caller picks the form: neither view method looks at kFlagSha3Encoding or m_bEnabled.
int CSslvpnInfoXml::EncodeReqView(unsigned char* out, int outSize, std::string_view request) {
    return EncodeWith(LoginEncodingForm::Md5, m_szSalt, out, outSize, request);
}

int CSslvpnInfoXml::EncodeReqExView(unsigned char* out, int outSize, std::string_view request) {
    return EncodeWith(LoginEncodingForm::Sha3_256, m_szSalt, out, outSize, request);
}
