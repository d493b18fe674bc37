/*
 * Gives the log bridge tests their view of the outside: a trace opened and read back as lines,
 * registry switches written under an administrator token, and a module access placed between the
 * bridge and the loader. The access records loads and lookups in process-wide globals that nothing
 * here resets, so the counts build up over the life of the process. OpenTrace also leaves its
 * flags behind, and TraceLines needs them to know whether the first line is a header.
 */
#include "tests/log_bridge/log_bridge_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"
#include "tests/support/test_environment.h"

namespace bridgetest {
namespace {

// These tests open the trace themselves: the library's load hook must leave it closed.
__attribute__((constructor(102))) void DisableLoadHook() { setenv("TESSOLINK_NO_LOAD_HOOK", "1", 1); }

// The trailing backslash is needed, because TraceLines joins folder and file by plain
// concatenation.
constexpr char kTraceFolder[] = "C:\\trace\\";
constexpr char kTraceFile[] = "bridge.log";
constexpr char kAdministratorSid[] = "S-1-5-21-1000-1000-1000-500";

uint64_t g_traceFlags = 0;  // as opened
std::atomic<int> g_loads{0};
std::mutex g_lookupMutex;
std::vector<std::string> g_lookups;  // guarded by g_lookupMutex
std::string g_hidden;                // set before the access is installed
std::string g_loadedPath;            // guarded by g_lookupMutex

// Counts before it loads, so a failed load counts as an attempt too. The lock is released before
// the loader is called.
HMODULE CountingLoad(const char* path) {
    g_loads.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        g_loadedPath = path;
    }
    return LoadLibraryA(path);
}

// The name is recorded before the hiding check, so a hidden entry still appears in LookedUp.
FARPROC CountingLookup(HMODULE module, const char* name) {
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        g_lookups.emplace_back(name);
    }
    if (g_hidden == name) return nullptr;
    return GetProcAddress(module, name);
}

const SuiteLoggerModuleAccess kCountingAccess = {CountingLoad, CountingLookup};

}  // namespace

// A failed ASSERT returns from this helper alone; the calling test goes on.
void OpenTrace(uint64_t flags) {
    g_traceFlags = flags;
    ASSERT_EQ(tessolink::trace::TraceLogOpen(kTraceFolder, kTraceFile, "tessolink", flags, 0), 1);
}

// Splits at CRLF: "a\r\nb\r\n" gives a and b with no empty line after them, and a last piece
// without a terminator is kept.
std::vector<std::string> TraceLines() {
    tessolink::trace::TraceFlush();
    const std::string text = testenv::ReadFile(standin::HostPath(std::string(kTraceFolder) + kTraceFile));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // The info bit also writes the open header.
    if ((g_traceFlags & tessolink::trace::kTraceInfo) != 0 && !lines.empty()) lines.erase(lines.begin());
    return lines;
}

// Compares the end of each line, whatever the trace puts before the line number. For 504, "
// info" and "no handle" the tail is "504    info] no handle".
bool TraceHas(int line, const char* levelText, const std::string& message) {
    const std::string tail = std::to_string(line) + " " + levelText + "] " + message;
    for (const std::string& traced : TraceLines()) {
        if (traced.size() >= tail.size() && traced.compare(traced.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

// The user must exist before a token can be made for it. EXPECT is used because googletest's
// ASSERT cannot return from a constructor.
AsAdministrator::AsAdministrator() {
    EXPECT_TRUE(standin::identity::control::AddUser(kAdministratorSid, "admin", standin::identity::Role::Administrator));
    token_ = standin::identity::control::CreateUserToken(kAdministratorSid);
    EXPECT_NE(token_, nullptr);
    EXPECT_TRUE(ImpersonateLoggedOnUser(token_));
}

// Impersonation ends before its token is closed.
AsAdministrator::~AsAdministrator() {
    RevertToSelf();
    if (token_ != nullptr) CloseHandle(token_);
}

// The administrator is declared first, so it covers both the key's creation and the write.
void WriteMachineDword(const char* key, const char* name, DWORD value) {
    AsAdministrator admin;
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(opened);
}

void SetDebugView(DWORD value) { WriteMachineDword(kSslvpnKey, "DebugView", value); }
void SetSvDebug(DWORD value) { WriteMachineDword("Software\\Talmora", "KVC.SV.debug", value); }

// The wide result keeps -1 apart from stored values: 0xFFFFFFFF comes back as 4294967295.
long long ReadMachineDword(const char* key, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, key, &opened) != ERROR_SUCCESS) return -1;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG result = RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS ? static_cast<long long>(value) : -1;
}

// The name is set first because CountingLookup reads it without the lock. Call this before the
// bridge's first load, or that load is not counted.
void InstallCountingAccess(const std::string& hiddenEntry) {
    g_hidden = hiddenEntry;
    SetSuiteLoggerModuleAccess(&kCountingAccess);
}

int LoadAttempts() { return g_loads.load(); }

std::string LoadedPath() {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    return g_loadedPath;
}

std::vector<std::string> LookedUp() {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    return g_lookups;
}

}  // namespace bridgetest
