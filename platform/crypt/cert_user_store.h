// The user's personal certificate store: PEM or PKCS#12 files in "<root>/certificates/<SID>/", the SID
// being the user the calling thread acts as (the impersonated user, else the process's). A PEM file holds the certificate and its private key (or the key is in a
// ".key" file of the same name); a ".p12" or ".pfx" file has no password.
//
// The selector a caller passes picks one certificate: a JSON object with any of "thumbprint" (the SHA-1
// in hex; spaces and colons are ignored), "subject" (the subject's common name) and "file" (the file's
// name), all of which must match; or a plain text that is a thumbprint, a file name or a common name.
#pragma once

#include <string>
#include <string_view>

#include "platform/crypt/cert_context.h"

namespace standin::crypt {

std::string UserCertificateFolder();

// The first matching certificate, in file-name order, with its key; null (and CRYPT_E_NOT_FOUND) when none
// matches or the selector is malformed.
PCCERT_CONTEXT FindUserCertificate(std::string_view selector);

}  // namespace standin::crypt
