// The suite's certificate selection: the user's client certificate that a connection's selector names.
//
// The selector is the connection's certificate text (a JSON object or a plain name or thumbprint, see
// platform/crypt/cert_user_store.h); the certificate comes from the store of the user the thread acts as,
// with its private key. The caller frees the context with CertFreeCertificateContext.
#pragma once

#include "platform/crypt/cert_context.h"
#include "platform/win32/types.h"

extern "C" {
// Null (CRYPT_E_NOT_FOUND) when nothing matches; flags other than 0 are refused (ERROR_INVALID_PARAMETER).
PCCERT_CONTEXT Certificates_GetCertificateFromJSON(LPCWSTR selector, DWORD flags);
}
