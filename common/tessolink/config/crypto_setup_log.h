// Error lines of the cryptographic set-up. During start-up the trace is not open yet, so a line is kept
// and written to the trace right after the library entry opens it; later it goes through the library's log
// at error level.
#pragma once

#include <string>

namespace tessolink::config {

void LogCryptoSetupError(const std::string& text);

}  // namespace tessolink::config
