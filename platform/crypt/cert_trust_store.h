// The trust anchors and CRLs of this machine: the system bundle, or the PEM bundle file or folder that
// the WinHTTP stand-in's settings name, and the CRL files of its settings. Parsed once per set of files
// (and again when one of them changes), shared by every connection.
#pragma once

#include <openssl/x509_vfy.h>

#include "platform/winhttp/settings.h"

namespace standin::crypt {

// The store (one reference for the caller, X509_STORE_free when done); null when the anchors cannot be
// read. The CRLs are in the store only when `withCrls` is set and CRL files are configured.
X509_STORE* TrustStore(const standin::winhttp::Settings& settings, bool withCrls);

// True when CRL files are configured, so that revocation checking has a source.
bool HasRevocationSource(const standin::winhttp::Settings& settings);

}  // namespace standin::crypt
