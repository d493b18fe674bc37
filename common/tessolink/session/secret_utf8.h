// Secrets in the narrow (UTF-8) form that the gateway and the tunnel service take.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"

namespace tessolink::session {

// The whole UTF-8 form, however long it is (a fixed buffer would send an empty credential once the
// converted text no longer fits), in a string that is wiped when it goes.
SecureString SecretToUtf8(const CString& text);

}  // namespace tessolink::session
