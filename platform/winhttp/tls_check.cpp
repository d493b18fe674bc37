/*
 * Separates finding certificate errors from judging them. For each new connection
 * SslContextCallback attaches a ConnectionTrust to the SSL_CTX, and the OpenSSL callbacks fill it
 * during the handshake. CheckBeforeRequest later reads that record back from the connection
 * carrying the request, sorts the errors into classes and weighs them against the profile's ignore
 * bits. When the handshake fails there is no such connection to ask, so the HandshakeReport shared
 * with TlsSetup tells whether a client certificate was requested.
 */
#include "platform/winhttp/tls_check.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/crypt/cert_chain.h"
#include "platform/crypt/cert_trust_store.h"

namespace standin::winhttp {

// Shared by a transfer and the connections it opens, for the failures libcurl reports itself.
struct HandshakeReport {
    std::atomic<bool> clientCertRequested{false};
};

namespace {

// Kept with the connection (ex_data of its SSL_CTX, which libcurl makes per connection).
struct ConnectionTrust {
    std::mutex mutex;
    std::vector<int> errors;
    bool clientCertRequested = false;
    // Shared ownership, because a pooled connection can outlive the TlsSetup that opened it.
    std::shared_ptr<HandshakeReport> report;
};

// OpenSSL runs this when an SSL_CTX is freed, also for one that never got a record; data is then
// null and the delete does nothing.
void FreeConnectionTrust(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<ConnectionTrust*>(data);
}

int TrustIndex() {
    // The static makes the registration happen once, even with several threads arriving together;
    // a second index would not find records stored under the first.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeConnectionTrust);
    return index;
}

// Null when the connection's SSL_CTX was not set up by SslContextCallback. CheckBeforeRequest
// treats that as a failure, since nothing was recorded to judge.
ConnectionTrust* TrustOf(const SSL* ssl) {
    if (ssl == nullptr) return nullptr;
    return static_cast<ConnectionTrust*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), TrustIndex()));
}

int RecordVerifyError(int, X509_STORE_CTX* context) {
    int error = standin::crypt::VerifyError(context);
    if (error == X509_V_OK) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ConnectionTrust* trust = TrustOf(ssl)) {
        std::lock_guard<std::mutex> lock(trust->mutex);
        // Each code is kept once: two certificates in the chain that report the same error leave
        // one entry.
        if (std::find(trust->errors.begin(), trust->errors.end(), error) == trust->errors.end()) {
            trust->errors.push_back(error);
        }
    }
    return 1;  // the decision is taken before the request, with the request's ignore bits
}

// Writes the request down twice. The copy in the connection's record still answers for later
// requests that reuse the connection, while the copy in the report serves the transfer whose
// handshake fails.
int RecordCertificateRequest(SSL* ssl, X509**, EVP_PKEY**) {
    if (ConnectionTrust* trust = TrustOf(ssl)) {
        std::lock_guard<std::mutex> lock(trust->mutex);
        trust->clientCertRequested = true;
        if (trust->report) trust->report->clientCertRequested.store(true);
    }
    return 0;  // no certificate: the request decides what that means
}

// Brackets make inet_pton fail, so an IPv6 host has to come without them; otherwise it would be
// checked as a DNS name.
bool IsIpLiteral(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// None has no row in kRules, so an error of that class sets no flag and cannot fail a request.
enum class FailureClass { None, UnknownCa, Name, Date, Revoked, RevocationUnusable, WrongUsage, Other };

FailureClass Classify(int error) {
    switch (error) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return FailureClass::UnknownCa;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return FailureClass::Name;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return FailureClass::Date;
        case X509_V_ERR_CERT_REVOKED:
            return FailureClass::Revoked;
        case X509_V_ERR_UNABLE_TO_GET_CRL:
            return FailureClass::None;  // no CRL for this issuer: no revocation source, no flag
        case standin::crypt::kVerifyErrorCrlUnreadable:
            return FailureClass::RevocationUnusable;
        case X509_V_ERR_INVALID_PURPOSE:
            return FailureClass::WrongUsage;
        default:
            // The bits must equal this one status exactly; a result with further bits counts as
            // Other. Neither class has an ignore bit, so an error code not listed above fails the
            // request whatever it ignores.
            return standin::crypt::TrustErrorBits(error) == CERT_TRUST_REVOCATION_STATUS_UNKNOWN
                       ? FailureClass::RevocationUnusable
                       : FailureClass::Other;
    }
}

struct ClassRule {
    FailureClass failure;
    DWORD flag;
    DWORD ignoredBy;  // 0: no ignore bit covers it
};

// WrongUsage and Other raise the same flag, but only WrongUsage can be ignored. With both present
// and wrong usage ignored, the flag still comes from Other.
constexpr ClassRule kRules[] = {
    {FailureClass::UnknownCa, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, SECURITY_FLAG_IGNORE_UNKNOWN_CA},
    {FailureClass::Name, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, SECURITY_FLAG_IGNORE_CERT_CN_INVALID},
    {FailureClass::Date, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, SECURITY_FLAG_IGNORE_CERT_DATE_INVALID},
    {FailureClass::Revoked, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, 0},
    {FailureClass::RevocationUnusable, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, 0},
    {FailureClass::WrongUsage, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE},
    {FailureClass::Other, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, 0},
};

// For an expired certificate with the wrong name and only the date ignored, applyIgnore leaves
// CERT_CN_INVALID; without applyIgnore both flags come back. CheckBeforeRequest takes the
// difference, here CERT_DATE_INVALID, as the ignored flags.
DWORD Flags(const std::vector<int>& verifyErrors, DWORD ignoreFlags, bool applyIgnore) {
    DWORD flags = 0;
    for (int error : verifyErrors) {
        FailureClass failure = Classify(error);
        for (const ClassRule& rule : kRules) {
            if (rule.failure != failure) continue;
            if (applyIgnore && rule.ignoredBy != 0 && (ignoreFlags & rule.ignoredBy) != 0) continue;
            flags |= rule.flag;
        }
    }
    return flags;
}

}  // namespace

DWORD SecureFailureFlags(const std::vector<int>& verifyErrors) { return Flags(verifyErrors, 0, false); }

DWORD UncoveredFlags(const std::vector<int>& verifyErrors, DWORD ignoreFlags) {
    return Flags(verifyErrors, ignoreFlags, true);
}

// Settings are held by reference and must outlive this object; the profile is copied and the
// client certificate gets a reference of its own, released in the destructor.
TlsSetup::TlsSetup(const Settings& settings, const RequestSetup& setup, std::string host)
    : settings_(settings),
      profile_(setup.profile),
      clientCert_(setup.clientCert != nullptr ? CertDuplicateCertificateContext(setup.clientCert) : nullptr),
      host_(std::move(host)),
      report_(std::make_shared<HandshakeReport>()) {}

TlsSetup::~TlsSetup() {
    if (clientCert_ != nullptr) CertFreeCertificateContext(clientCert_);
}

void TlsSetup::SetHost(std::string host) { host_ = std::move(host); }

bool TlsSetup::Configure(CURL* easy, DWORD* error) {
    // Checked up front, so that a certificate without a usable key fails before any connection is
    // made.
    if (profile_.clientCert == ClientCertChoice::Certificate &&
        (standin::crypt::ContextCertificate(clientCert_) == nullptr || standin::crypt::ContextKey(clientCert_) == nullptr)) {
        *error = ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY;
        return false;
    }
    // A resumed session skips the certificate exchange; every connection verifies its server afresh.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // With these checks on, libcurl would end the handshake at the first bad certificate, before
    // the request's ignore bits could be applied. The callback installed below puts OpenSSL's
    // verification back in place.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TlsSetup::SslContextCallback);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    return true;
}

// libcurl calls this after applying its own TLS options, so what is set here wins. It runs for
// each new connection and reads host_ at that moment, which is how a redirect's SetHost takes
// effect.
CURLcode TlsSetup::SslContextCallback(CURL*, void* sslContext, void* user) {
    auto* self = static_cast<TlsSetup*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    X509_STORE* store = standin::crypt::TrustStore(self->settings_, self->profile_.revocation);
    // MapResult sends this code through HandshakeFailure, so a trust store that cannot be built
    // fails the request instead of going on without anchors.
    if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(context, store);  // takes our reference

    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    // A certificate lists IP addresses apart from DNS names, so a literal needs the address check
    // to match.
    if (IsIpLiteral(self->host_)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, self->host_.c_str());
    } else {
        X509_VERIFY_PARAM_set1_host(param, self->host_.c_str(), 0);
    }
    if (self->profile_.revocation && standin::crypt::HasRevocationSource(self->settings_)) {
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_CRL_CHECK);
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, RecordVerifyError);
    // A renegotiation could bring another certificate or a certificate request after
    // CheckBeforeRequest has given its verdict.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);

    auto* trust = new ConnectionTrust;
    trust->report = self->report_;
    // Once stored, the record belongs to the SSL_CTX, which frees it through FreeConnectionTrust.
    // Only a failed store deletes it here; the later error returns must not.
    if (SSL_CTX_set_ex_data(context, TrustIndex(), trust) != 1) {
        delete trust;
        return CURLE_OUT_OF_MEMORY;
    }
    if (self->profile_.clientCert == ClientCertChoice::Certificate) {
        if (SSL_CTX_use_certificate(context, standin::crypt::ContextCertificate(self->clientCert_)) != 1 ||
            SSL_CTX_use_PrivateKey(context, standin::crypt::ContextKey(self->clientCert_)) != 1 ||
            SSL_CTX_check_private_key(context) != 1) {
            return CURLE_SSL_CERTPROBLEM;
        }
    } else {
        SSL_CTX_set_client_cert_cb(context, RecordCertificateRequest);
    }
    return CURLE_OK;
}

TlsSetup::Verdict TlsSetup::CheckBeforeRequest(CURL* easy) const {
    Verdict verdict;
    curl_tlssessioninfo* info = nullptr;
    // Without the OpenSSL connection there is no record to read, so the request is refused as a
    // channel error.
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || info == nullptr ||
        info->backend != CURLSSLBACKEND_OPENSSL || info->internals == nullptr) {
        verdict.error = ERROR_WINHTTP_SECURE_FAILURE;
        verdict.secureFlags = WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR;
        return verdict;
    }
    auto* ssl = static_cast<SSL*>(info->internals);
    ConnectionTrust* trust = TrustOf(ssl);
    if (trust == nullptr) {
        verdict.error = ERROR_WINHTTP_SECURE_FAILURE;
        verdict.secureFlags = WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR;
        return verdict;
    }
    // On the client side this chain starts with the server's own certificate, the order
    // Verdict::chain promises.
    if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl)) {
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            verdict.chain.push_back(standin::crypt::ShareCertificate(sk_X509_value(chain, i)));
        }
    } else if (X509* leaf = SSL_get0_peer_certificate(ssl)) {
        verdict.chain.push_back(standin::crypt::ShareCertificate(leaf));
    }
    std::vector<int> errors;
    bool clientCertRequested;
    {
        std::lock_guard<std::mutex> lock(trust->mutex);
        errors = trust->errors;
        clientCertRequested = trust->clientCertRequested;
    }
    // Counts ignored errors too, and runs before the next line adds its artificial error, which
    // therefore stays out of the chain status.
    for (int error : errors) verdict.chainErrorStatus |= standin::crypt::TrustErrorBits(error);
    // A connection that shows no certificate must not pass for want of errors. This code falls
    // into the default case of Classify, which no ignore bit covers.
    if (verdict.chain.empty()) errors.push_back(X509_V_ERR_UNSPECIFIED);
    DWORD uncovered = UncoveredFlags(errors, profile_.ignoreFlags);
    verdict.ignoredFlags = SecureFailureFlags(errors) & ~uncovered;
    if (uncovered != 0) {
        verdict.error = ERROR_WINHTTP_SECURE_FAILURE;
        // An uncovered certificate error takes precedence over a missing client certificate, so
        // 12044 is given only for an acceptable server. A request that chose None goes ahead here.
        verdict.secureFlags = uncovered;
    } else if (clientCertRequested && profile_.clientCert == ClientCertChoice::NotSet) {
        verdict.error = ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED;
    }
    return verdict;
}

bool TlsSetup::AskedCertificateWithheld() const {
    return report_->clientCertRequested.load() && profile_.clientCert == ClientCertChoice::None;
}

DWORD TlsSetup::HandshakeFailure(CURLcode, DWORD* secureFlags) const {
    // NotSet tells the caller that a certificate is wanted; with None the caller has already
    // declined, so the failure stays a plain 12175.
    if (report_->clientCertRequested.load() && profile_.clientCert == ClientCertChoice::NotSet) {
        *secureFlags = 0;
        return ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED;
    }
    *secureFlags = WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR;
    return ERROR_WINHTTP_SECURE_FAILURE;
}

}  // namespace standin::winhttp
