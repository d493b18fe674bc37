// Loading the suite logger, the severity filter and the reload of the logger's level.
#include <atomic>
#include <mutex>
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_bridge_state.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/library_folder.h"
#include "platform/crt/printf.h"
#include "platform/win32/library_loader.h"

namespace tessolink::logbridge {
namespace {

constexpr char16_t kFeatureId[] = u"KA_SSLVPN";
constexpr char kSuiteLibrary[] = "utilsdll.dll";

HMODULE DefaultLoad(const char* path) { return LoadLibraryA(path); }

const SuiteLoggerModuleAccess kDefaultAccess = {DefaultLoad, GetProcAddress};
std::atomic<const SuiteLoggerModuleAccess*> g_access{&kDefaultAccess};

// The library is loaded by its full path in the folder this library was installed to, beside it, never
// by a bare name, which the system would look for in the current folder among others. The host program
// may live anywhere.
std::string SuiteLibraryPath() {
    const std::string folder = tessolink::runtime::LibraryFolder();
    return folder.empty() ? std::string() : folder + kSuiteLibrary;
}

template <class Function>
bool Lookup(const SuiteLoggerModuleAccess& access, HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(access.lookup(module, name));
    return function != nullptr;
}

// Fills the logger in and reports whether it is up. Runs once per process.
bool LoadSuiteLogger(SuiteLogger& logger) {
    const SuiteLoggerModuleAccess& access = *g_access.load();
    if (logger.module == nullptr) {
        const std::string path = SuiteLibraryPath();
        if (path.empty()) return false;
        logger.module = access.load(path.c_str());
        if (logger.module == nullptr) return false;
    }
    // In this order; the first one missing ends the attempt.
    // The loader only reads the path; the module handle does not point into it.
    // cppcheck-suppress invalidLifetime
    if (!Lookup(access, logger.module, "log_initialize", logger.initialize) ||
        !Lookup(access, logger.module, "log_SSLVPN_V", logger.sslvpnV) ||
        !Lookup(access, logger.module, "Log", logger.event) ||
        !Lookup(access, logger.module, "log_debug_fmt", logger.debugFmt) ||
        !Lookup(access, logger.module, "log_info_fmt", logger.infoFmt) ||
        !Lookup(access, logger.module, "log_warning_fmt", logger.warningFmt) ||
        !Lookup(access, logger.module, "log_error_fmt", logger.errorFmt) ||
        !Lookup(access, logger.module, "log_deinitialize", logger.deinitialize)) {
        return false;
    }
    logger.handle = logger.initialize(kFeatureId);
    return logger.handle != nullptr;
}

}  // namespace

SuiteLogger& TheSuiteLogger() {
    static SuiteLogger logger;  // constant-initialised: usable from any static initialiser
    return logger;
}

DWORD LoadSeverity(const SuiteLogHandle* handle) {
    return std::atomic_ref<const uint32_t>(handle->severity).load(std::memory_order_relaxed);
}

void StoreSeverity(SuiteLogHandle* handle, DWORD severity) {
    std::atomic_ref<uint32_t>(handle->severity).store(severity, std::memory_order_relaxed);
}

}  // namespace tessolink::logbridge

using tessolink::logbridge::SuiteLogger;
using tessolink::logbridge::TheSuiteLogger;

void SetSuiteLoggerModuleAccess(const SuiteLoggerModuleAccess* access) {
    tessolink::logbridge::g_access.store(access != nullptr ? access : &tessolink::logbridge::kDefaultAccess);
}

int SslvpnLogInit() {
    SuiteLogger& logger = TheSuiteLogger();
    const int state = logger.state.load(std::memory_order_acquire);
    if (state != -1) return state;
    static std::once_flag once;
    std::call_once(once, [&logger] {
        SslvpnLogReadRegistry();
        const bool up = tessolink::logbridge::LoadSuiteLogger(logger);
        logger.state.store(up ? 1 : 0, std::memory_order_release);
    });
    return logger.state.load(std::memory_order_acquire);
}

int SslvpnLogLevelEnabled(int level) {
    if (SslvpnLogInit() == 0) return 0;
    const SslvpnLogLevelInfo* info = SslvpnLogLevelInfoOf(level);
    if (info == nullptr) return 1;
    return tessolink::logbridge::LoadSeverity(TheSuiteLogger().handle) >= info->leastSeverity ? 1 : 0;
}

DWORD GetSuiteLogSeverity() {
    if (SslvpnLogInit() != 1) return 0;
    return tessolink::logbridge::LoadSeverity(TheSuiteLogger().handle);
}

int DoReloadApplicationLogLevel() {
    SvDebugOutput();
    tessolink::logbridge::ForgetLogLevelGui();
    SslvpnLogReadRegistry();
    if (SslvpnLogInit() == 0) return -1;
    SuiteLogger& logger = TheSuiteLogger();
    if (logger.handle == nullptr || logger.initialize == nullptr || logger.deinitialize == nullptr) return -2;
    SuiteLogHandle* fresh = logger.initialize(tessolink::logbridge::kFeatureId);
    if (fresh == nullptr) return -3;
    // The live handle stays: other threads hold no reference to it, but they read its severity.
    tessolink::logbridge::StoreSeverity(logger.handle, tessolink::logbridge::LoadSeverity(fresh));
    logger.deinitialize(fresh);
    return 0;
}

void ReloadLogLevelAndReport() {
    const int result = DoReloadApplicationLogLevel();
    if (!SslvpnSvDebugOn()) return;
    char report[120] = {};
    _snprintf_s(report, sizeof report, _TRUNCATE, "DoReloadApplicationLogLevel() = %d, KvcLogLevel=%d\n", result,
                static_cast<int>(GetSuiteLogSeverity()));
    SvDebugPrintA(report);
}
