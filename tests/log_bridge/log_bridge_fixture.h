// What the log bridge tests share: the trace opened in the test's root, the registry switches written
// as an administrator, and a module access that counts loads and can hide one entry point.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace bridgetest {

// Opens the trace at "C:\trace\bridge.log" with every level on (0x1FF), or with `flags`.
void OpenTrace(uint64_t flags = 0x1FF);
// The trace's lines after the open header (there is one when the info bit is on), flushed first.
std::vector<std::string> TraceLines();
// True when a trace line ends with "<line> <levelText>] <message>".
bool TraceHas(int line, const char* levelText, const std::string& message);

// Acts as an administrator on the calling thread until destroyed.
class AsAdministrator {
public:
    AsAdministrator();
    ~AsAdministrator();
    AsAdministrator(const AsAdministrator&) = delete;
    AsAdministrator& operator=(const AsAdministrator&) = delete;

private:
    HANDLE token_ = nullptr;
};

// HKLM DWORD writes, made as an administrator (HKLM is read-only to the tests' own user).
void WriteMachineDword(const char* key, const char* name, DWORD value);
void SetDebugView(DWORD value);
void SetSvDebug(DWORD value);
// The machine DWORD, or -1 when it cannot be read.
long long ReadMachineDword(const char* key, const char* name);

// Installs a module access that forwards to the loader, counts loads, records lookups and answers null
// for `hiddenEntry` (none when empty).
void InstallCountingAccess(const std::string& hiddenEntry = "");
int LoadAttempts();
std::string LoadedPath();
std::vector<std::string> LookedUp();

inline constexpr char kSslvpnKey[] = "Software\\Talmora\\KesvaClient\\Sslvpn";

}  // namespace bridgetest
