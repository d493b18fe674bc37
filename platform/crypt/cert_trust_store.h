// The trust anchors and CRLs of this machine: the system bundle, or the PEM bundle file or folder of PEM
// files that the WinHTTP stand-in's settings name, and the CRL files of its settings. Parsed once per set
// of files (and again when one of them changes), shared by every connection.
//
// A file that cannot be used is reported on the debugger channel, once per load. A configured CRL file
// that is missing or cannot be parsed fails closed: a certificate whose issuer then has no CRL gets no
// revocation answer (the file may have held its CRL), rather than passing as unrevoked.
#pragma once

#include <openssl/x509_vfy.h>

#include "platform/winhttp/settings.h"

namespace standin::crypt {

// The store (one reference for the caller, X509_STORE_free when done); null when the anchors cannot be
// read. The CRLs are in the store only when `withCrls` is set and CRL files are configured.
X509_STORE* TrustStore(const standin::winhttp::Settings& settings, bool withCrls);

// True when CRL files are configured, so that revocation checking has a source.
bool HasRevocationSource(const standin::winhttp::Settings& settings);

// Not an OpenSSL code: no CRL was found for the certificate's issuer while a configured CRL file could not
// be read. TrustErrorBits gives it CERT_TRUST_REVOCATION_STATUS_UNKNOWN.
inline constexpr int kVerifyErrorCrlUnreadable = -1000;

// The verify error of a verification under one of our stores, as the callers classify it: the context's
// own error, with "no CRL" turned into kVerifyErrorCrlUnreadable when the store's CRL files were not all read.
int VerifyError(X509_STORE_CTX* context);

}  // namespace standin::crypt
