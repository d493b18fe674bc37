/*
 * Sends a set-up error line to the library's log when the error trace bit is set, and otherwise
 * hands it to the start-up failure record.
 */
#include "common/tessolink/config/crypto_setup_log.h"

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/startup.h"
#include "common/tessolink/runtime/trace_log.h"

namespace tessolink::config {

void LogCryptoSetupError(const std::string& text) {
    using namespace tessolink::trace;
    if ((TraceFlags.load() & kTraceError) != 0) {
        SslvpnLog(0, "%s", text);
    } else {
        tessolink::startup::RecordFailure(text);
    }
}

}  // namespace tessolink::config
