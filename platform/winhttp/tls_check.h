// The TLS side of a request: how its connections are set up (trust anchors, revocation, client
// certificate) and the decision taken before the request's first byte is written.
#pragma once

#include <curl/curl.h>

#include "platform/winhttp/request.h"
#include "platform/winhttp/settings.h"

namespace standin::winhttp {

// Sets the easy handle's TLS options for the request's profile. False with the error code on failure.
bool ConfigureTls(CURL* easy, const Settings& settings, const RequestSetup& setup, DWORD* error);

// Called on a new or reused connection before the request goes out: 0 lets it go; otherwise the error
// (12175 with the secure-failure flags, or 12044) that fails the request before its first byte.
DWORD CheckBeforeRequest(CURL* easy, const RequestSetup& setup, DWORD* secureFlags);

// The secure-failure flags for a handshake that libcurl itself gave up on.
DWORD HandshakeFailureFlags(CURLcode code);

}  // namespace standin::winhttp
