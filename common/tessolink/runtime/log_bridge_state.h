// The log bridge's process-wide state, shared by its files. Plain globals that live as long as the
// process: the suite logger is never unloaded and its handle never released.
#pragma once

#include <atomic>

#include "platform/suite/utilsdll/logger.h"
#include "platform/win32/types.h"

namespace tessolink::logbridge {

// The suite logger once loaded. Every field is written once, before `state` becomes 1 (release), and
// read only after a reader saw 1 (acquire).
struct SuiteLogger {
    std::atomic<int> state{-1};  // -1 not tried, 0 failed (final), 1 up
    HMODULE module = nullptr;
    log_initialize_fn initialize = nullptr;
    log_SSLVPN_V_fn sslvpnV = nullptr;
    Log_fn event = nullptr;
    log_fmt_fn debugFmt = nullptr;
    log_fmt_fn infoFmt = nullptr;
    log_fmt_fn warningFmt = nullptr;
    log_fmt_fn errorFmt = nullptr;
    log_deinitialize_fn deinitialize = nullptr;
    SuiteLogHandle* handle = nullptr;
};

SuiteLogger& TheSuiteLogger();

// The live handle's severity. The reload writes it while other threads read it, so both go through one
// atomic 32-bit access.
DWORD LoadSeverity(const SuiteLogHandle* handle);
void StoreSeverity(SuiteLogHandle* handle, DWORD severity);

// Marks "log_level_gui" unread, so the next SslvpnLogReadRegistry reads both switches again.
void ForgetLogLevelGui();

}  // namespace tessolink::logbridge
