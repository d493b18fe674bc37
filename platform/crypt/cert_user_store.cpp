/*
 * Finds a client certificate, with its key where there is one, in a folder belonging to the
 * current user. The search text is parsed into a Selector, either from a JSON object or from a
 * bare thumbprint or name. The files are then tried in name order: each is loaded into a
 * Candidate, wrapped in a context and compared, and the first match is returned. Files that cannot
 * be loaded are passed over silently.
 */
#include "platform/crypt/cert_user_store.h"

#include <dirent.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/win32/identity.h"
#include "platform/win32/root.h"

namespace standin::crypt {
namespace {

struct Selector {
    std::string thumbprint;  // lower-case hex
    std::string subject;
    std::string file;
};

// Brings the usual ways of writing a thumbprint to one form: "AB:CD 0F" becomes "abcd0f". Other
// characters are kept, so IsHex40 can still tell a name from a thumbprint.
std::string NormalHex(std::string_view text) {
    std::string hex;
    for (char c : text) {
        if (c == ' ' || c == ':') continue;
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex;
}

bool IsHex40(const std::string& text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool ParseSelector(std::string_view text, Selector& selector) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    if (text[start] == '{') {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError() || !document.IsObject()) return false;
        auto take = [&](const char* name, std::string& out) {
            if (document.HasMember(name) && document[name].IsString()) out = document[name].GetString();
        };
        take("thumbprint", selector.thumbprint);
        take("subject", selector.subject);
        take("file", selector.file);
        selector.thumbprint = NormalHex(selector.thumbprint);
        // An object that names no criterion is refused; with nothing to compare, Matches would
        // accept the first certificate in the folder.
        return !selector.thumbprint.empty() || !selector.subject.empty() || !selector.file.empty();
    }
    std::string plain(text.substr(start));
    while (!plain.empty() && std::isspace(static_cast<unsigned char>(plain.back()))) plain.pop_back();
    std::string hex = NormalHex(plain);
    // Exactly 40 hex digits after normalising count as a SHA-1 thumbprint, so a file or common
    // name of that form cannot be looked up as bare text.
    if (IsHex40(hex)) {
        selector.thumbprint = hex;
    } else {
        selector.file = plain;  // or a common name: either may match
        selector.subject = plain;
    }
    return true;
}

// Owns both OpenSSL objects and is therefore handed around by reference; a copy would free them
// twice.
struct Candidate {
    std::string file;
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ~Candidate() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

bool EndsWith(const std::string& text, const char* suffix) {
    std::string s(suffix);
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the suffix. Case counts, so ".PEM" is not ".pem".
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

EVP_PKEY* ReadKey(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}

bool Load(const std::string& folder, const std::string& name, Candidate& candidate) {
    std::string path = folder + "/" + name;
    candidate.file = name;
    if (EndsWith(name, ".p12") || EndsWith(name, ".pfx")) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return false;
        PKCS12* bundle = d2i_PKCS12_fp(file, nullptr);
        std::fclose(file);
        if (bundle == nullptr) return false;
        bool ok = PKCS12_parse(bundle, "", &candidate.key, &candidate.certificate, nullptr) == 1 ||
                  PKCS12_parse(bundle, nullptr, &candidate.key, &candidate.certificate, nullptr) == 1;
        PKCS12_free(bundle);
        return ok && candidate.certificate != nullptr;
    }
    // Other extensions are turned down here, so a separate .key file in the folder is never a
    // candidate itself.
    if (!EndsWith(name, ".pem") && !EndsWith(name, ".crt")) return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    candidate.certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (candidate.certificate == nullptr) return false;
    // The file is opened afresh for the key, so it may stand before or after the certificate.
    // Failing that, the key is sought next door: client1.crt leads to client1.key. Without either,
    // the certificate still loads, with a null key.
    candidate.key = ReadKey(path);
    if (candidate.key == nullptr) candidate.key = ReadKey(path.substr(0, path.rfind('.')) + ".key");
    return true;
}

std::string CommonName(X509* certificate) {
    // Zero-filled, so a subject without a common name gives an empty string. A name longer than
    // 255 bytes is cut to fit.
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
    return name;
}

bool Matches(const Selector& selector, const Candidate& candidate, PCCERT_CONTEXT context) {
    // ParseSelector puts a bare name into both fields, and then one hit is enough: "client1.pem"
    // matches by file name even if the common name differs. Otherwise each criterion that is set
    // has to hold.
    bool plain = !selector.file.empty() && selector.file == selector.subject;
    if (plain) return candidate.file == selector.file || CommonName(candidate.certificate) == selector.subject;
    if (!selector.thumbprint.empty() && ContextSha1Hex(context) != selector.thumbprint) return false;
    if (!selector.subject.empty() && CommonName(candidate.certificate) != selector.subject) return false;
    if (!selector.file.empty() && candidate.file != selector.file) return false;
    return true;
}

}  // namespace

std::string UserCertificateFolder() {
    std::string sid = identity::ThreadSid();
    // Each user SID has its own folder; without a SID the shared "default" folder is used.
    return RootPath("certificates/" + (sid.empty() ? std::string("default") : sid));
}

PCCERT_CONTEXT FindUserCertificate(std::string_view text) {
    Selector selector;
    if (!ParseSelector(text, selector)) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return nullptr;
    }
    std::string folder = UserCertificateFolder();
    std::vector<std::string> names;
    // A folder that cannot be opened leaves the list empty, and the search ends as not found.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // Makes the choice repeatable when several files match: a.pem wins over b.pem whatever order
    // the directory lists them in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Candidate candidate;
        if (!Load(folder, name, candidate)) continue;
        // Built before the comparison because the thumbprint is taken from the context's DER
        // bytes. It holds its own references, so it outlives the candidate, and the caller has to
        // free the one returned.
        PCCERT_CONTEXT context = CreateContext(candidate.certificate, candidate.key);
        if (context == nullptr) continue;
        if (Matches(selector, candidate, context)) return context;
        CertFreeCertificateContext(context);
    }
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
}

}  // namespace standin::crypt
