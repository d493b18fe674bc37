// The log bridge's registry switches, the "KVC.SV.debug" report channel and the GUI level writer.
#include <atomic>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_bridge_state.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace tessolink::logbridge {
namespace {

constexpr char kSslvpnKey[] = "Software\\Talmora\\KesvaClient\\Sslvpn";
constexpr char kSuiteKey[] = "Software\\Talmora";
constexpr char kDebugViewValue[] = "DebugView";
constexpr char kLogLevelGuiValue[] = "log_level_gui";
constexpr char kSvDebugValue[] = "KVC.SV.debug";

// -1 means unread and stands for both this value and g_debugView, which are read together.
std::atomic<int> g_logLevelGui{-1};
std::atomic<DWORD> g_debugView{0};
std::atomic<bool> g_svDebug{false};

// Closes the key on every path.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey() { Close(); }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    // Call this only while no key is held: the open or create call overwrites the handle, and the
    // old one would never be closed.
    PHKEY Out() { return &key_; }
    HKEY Get() const { return key_; }
    LONG Close() {
        if (key_ == nullptr) return ERROR_SUCCESS;
        const LONG result = RegCloseKey(key_);
        // Cleared so that the destructor does not close the key again after an explicit Close.
        key_ = nullptr;
        return result;
    }

private:
    HKEY key_ = nullptr;
};

// A 4-byte value; anything that cannot be read counts as 0.
DWORD ReadDword(HKEY key, const char* name) {
    DWORD value = 0;
    // Goes in as the room available and comes back as the size of the data, so a shorter value is
    // refused by the size test. The type is not asked for.
    DWORD size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        size != sizeof value) {
        return 0;
    }
    return value;
}

}  // namespace

void ForgetLogLevelGui() { g_logLevelGui.store(-1); }

}  // namespace tessolink::logbridge

using namespace tessolink::logbridge;

void SslvpnLogReadRegistry() {
    if (g_logLevelGui.load() != -1) return;
    // Both switches are set to 0 before the key is opened, so a missing key counts as read and is
    // not tried again on each call.
    g_logLevelGui.store(0);
    g_debugView.store(0);
    OpenedKey key;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kSslvpnKey, key.Out()) != ERROR_SUCCESS) return;
    g_logLevelGui.store(static_cast<int>(ReadDword(key.Get(), kLogLevelGuiValue)));
    g_debugView.store(ReadDword(key.Get(), kDebugViewValue));
}

// Reads the registry on each call, with no cache check; a key that cannot be opened turns the
// channel off.
void SvDebugOutput() {
    bool on = false;
    OpenedKey key;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kSuiteKey, key.Out()) == ERROR_SUCCESS) {
        on = ReadDword(key.Get(), kSvDebugValue) != 0;
    }
    g_svDebug.store(on);
    if (on) OutputDebugStringA("*** SV.debug = 1 ***\n");
}

void SvDebugPrintA(const char* text) {
    if (g_svDebug.load() && text != nullptr) OutputDebugStringA(text);
}

void SvDebugPrintW(const char16_t* text) {
    if (g_svDebug.load() && text != nullptr) OutputDebugStringW(text);
}

// The level is clamped before it indexes the table: 4 gives 2, and 9 becomes 6 and gives 3.
LONG SetLogLevelGui(int level) {
    const int clamped = level < 0 ? 0 : (level > 6 ? 6 : level);
    constexpr int kGuiLevels[] = {0, 0, 0, 1, 2, 3, 3};
    const DWORD mapped = static_cast<DWORD>(kGuiLevels[clamped]);
    // The cached value changes even if the registry write fails. No longer -1, it also keeps
    // SslvpnLogReadRegistry from reading either switch until ForgetLogLevelGui.
    g_logLevelGui.store(static_cast<int>(mapped));
    OpenedKey key;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kSslvpnKey, key.Out()) != ERROR_SUCCESS) {
        const LONG created = RegCreateKeyA(HKEY_LOCAL_MACHINE, kSslvpnKey, key.Out());
        if (created != ERROR_SUCCESS) return created;
    }
    RegSetValueExA(key.Get(), kLogLevelGuiValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mapped), sizeof mapped);
    // Tests the clamped level, not the mapped one: levels 1 and 2 also map to 0 but leave a stored
    // 0 behind.
    if (clamped == 0) RegDeleteValueA(key.Get(), kLogLevelGuiValue);
    // Closed by hand to return the result; the destructor then finds nothing to close.
    return key.Close();
}

int SslvpnLogLevelGui() { return g_logLevelGui.load(); }
DWORD SslvpnDebugViewSwitch() { return g_debugView.load(); }
bool SslvpnSvDebugOn() { return g_svDebug.load(); }
