// The TLS side of a request. libcurl's own verification is off; each new connection verifies its server
// in an OpenSSL verify callback that records every error and lets the handshake finish, with the trust
// anchors and CRLs of the settings and the host name (or IP literal) checked at depth 0. The decision is
// taken on the connection, new or reused, right before the request's first byte: errors not covered by
// the request's ignore bits fail it with 12175 and WinHTTP's secure-failure flags, and a client
// certificate the server asked for while the request never set one fails it with 12044.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/winhttp/request.h"
#include "platform/winhttp/settings.h"

namespace standin::winhttp {

struct HandshakeReport;

// One transfer's TLS set-up, handed to the SSL_CTX of each connection it opens.
class TlsSetup {
public:
    TlsSetup(const Settings& settings, const RequestSetup& setup, std::string host);
    ~TlsSetup();
    TlsSetup(const TlsSetup&) = delete;
    TlsSetup& operator=(const TlsSetup&) = delete;

    // Sets the easy handle's TLS options. False with the error code when the request cannot be made.
    bool Configure(CURL* easy, DWORD* error);
    // A redirect to another server: its connections check that name.
    void SetHost(std::string host);

    // What the certificate check found on the connection that is about to carry the request.
    struct Verdict {
        DWORD error = 0;        // 0, 12175 or 12044
        DWORD secureFlags = 0;  // with 12175
        DWORD ignoredFlags = 0;  // the certificate's flags that the ignore bits covered
        std::vector<standin::crypt::CertificateRef> chain;  // end entity first
        DWORD chainErrorStatus = 0;
    };
    Verdict CheckBeforeRequest(CURL* easy) const;

    // The error for a handshake that libcurl itself gave up on.
    DWORD HandshakeFailure(CURLcode code, DWORD* secureFlags) const;
    // The server asked for a certificate and the request offered none: with TLS 1.3 the server's refusal
    // comes after the handshake, as a failed read, and is still the handshake's failure.
    bool AskedCertificateWithheld() const;

private:
    static CURLcode SslContextCallback(CURL* easy, void* sslContext, void* user);

    const Settings& settings_;
    const TlsProfile profile_;
    PCCERT_CONTEXT clientCert_ = nullptr;
    std::string host_;
    std::shared_ptr<HandshakeReport> report_;
};

// WinHTTP's secure-failure flags for a set of OpenSSL verify errors, and what remains after the ignore
// bits of SECURITY_FLAG_IGNORE_* are applied.
DWORD SecureFailureFlags(const std::vector<int>& verifyErrors);
DWORD UncoveredFlags(const std::vector<int>& verifyErrors, DWORD ignoreFlags);

}  // namespace standin::winhttp
