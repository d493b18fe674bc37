// The SHA-1 fingerprint of a gateway's end-entity certificate: the value CryptoAPI keeps as the
// certificate's SHA-1 hash property, over its DER bytes. The tunnel service receives it raw, so it stays
// SHA-1 of the encoded certificate.
#pragma once

#include <optional>

#include "common/tessolink/session/server_cert_trust.h"
#include "platform/crypt/cert_context.h"
#include "platform/winhttp/winhttp.h"

namespace tessolink::session {

std::optional<CertFingerprint> FingerprintOfCertificate(PCCERT_CONTEXT certificate);

// The fingerprint of the request's server certificate: the first element of the first simple chain,
// from the chain the connection has, else from a chain built for the server certificate. Null when the
// request has no certificate yet or it cannot be read; each step that fails is traced.
std::optional<CertFingerprint> TakeServerCertFingerprint(HINTERNET request);

}  // namespace tessolink::session
