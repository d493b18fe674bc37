// An extension of the stand-in, with no WinHTTP counterpart: the caller's own check of the server
// certificate on the connection that is about to carry a request, after the certificate passed the
// request's security flags and before the request's first byte. It lets the certificate-trust logic
// compare fingerprints before any header or body (credentials, cookies, tokens) reaches the server.
//
// The check runs on a worker thread, inside the transfer: it must decide quickly and never wait for the
// user. Returning false fails the request with REQUEST_ERROR ERROR_WINHTTP_OPERATION_CANCELLED.
#pragma once

#include <functional>

#include "platform/winhttp/winhttp.h"

namespace standin::winhttp {

// `ignoredFlags`: the secure-failure flags the certificate has that the request's ignore bits covered
// (0 for a certificate without errors).
using CertificateCheck = std::function<bool(PCCERT_CONTEXT serverCertificate, DWORD ignoredFlags)>;

// Before WinHttpSendRequest; an empty check removes it. FALSE with ERROR_WINHTTP_INCORRECT_HANDLE_STATE
// once sent, or ERROR_INVALID_HANDLE / ERROR_WINHTTP_INCORRECT_HANDLE_TYPE for a handle that is not a
// request.
BOOL SetCertificateCheck(HINTERNET request, CertificateCheck check);

}  // namespace standin::winhttp
