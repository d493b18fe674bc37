// The one exchange with the crypto service, through the suite utility library's message pipe call.
// The call fails at once when no service listens on the pipe; a listening service that does not answer is
// waited for up to `timeoutMs` (INFINITE: no limit). Never writes more reply data than the capacity.
#pragma once

#include "platform/win32/types.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"

namespace tessolink::cryptd {

int CryptdTransport(const CryptdRequest& request, CryptdReply& reply, DWORD timeoutMs);

}  // namespace tessolink::cryptd
