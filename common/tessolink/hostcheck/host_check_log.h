// The host check's own log, "HostCheckLog.txt" in the user's local application data, apart from the
// library's trace log. Off unless the user's "HCLogLevel" value switches it on; it can send its lines to
// the debugger instead. Lines end in CR LF, as a text-mode file writes them, and the file moves to
// "HostCheckLog.txt.bak" once it holds 256 KiB.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/crt/printf.h"
#include "platform/win32/critical_section.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/types.h"

namespace tessolink::hostcheck {
// Levels of the host check's lines: the banner is written whenever logging is on.
inline constexpr int kLogBanner = -1;
inline constexpr int kLogError = 1;
inline constexpr int kLogTrace = 5;
// HKCU key and value of the configuration: bits 0-15 the level (above 6 counts as 6, 0 is off), bit 30
// empties the file when logging starts, bit 31 sends lines to the debugger.
inline constexpr const char* kLogLevelKey = "Software\\Talmora\\KesvaClient\\Sslvpn";
inline constexpr const char* kLogLevelValue = "HCLogLevel";
inline constexpr int kLogRotateBytes = 262144;
}  // namespace tessolink::hostcheck

class CHostCheckLogFile {
public:
    constexpr CHostCheckLogFile() = default;
    virtual ~CHostCheckLogFile();
    CHostCheckLogFile(const CHostCheckLogFile&) = delete;
    CHostCheckLogFile& operator=(const CHostCheckLogFile&) = delete;

    // Reads the configuration and prepares the file, once; the first Write of any thread runs it.
    void Init();
    // -1 when the level filters the entry out, else 0 (also when nothing could be written).
    int Write(int level, const char* text, bool timestamp, const char* prefix);
    int GetLevel();
    // Stores a new level (0 to 6) in the low four bits of "HCLogLevel", keeping the others; 0 deletes it.
    void SetLevel(int level);
    // Formats into 2048 bytes (longer text is cut) and hands the text to the debugger.
    template <class... Args>
    void DebugPrintA(const char* format, const Args&... args) {
        char buffer[2048] = {};
        _snprintf_s(buffer, sizeof buffer, _TRUNCATE, format, args...);
        OutputDebugStringA(buffer);
    }
    // The file branch of Write on its own: 0, -1 for a null path or text, -2 when the file cannot be
    // opened, -3 when it cannot be opened again after the move to the backup copy.
    static int AppendLogFile(const char* path, const char* text, bool timestamp, const char* prefix, int maxSize,
                             CRITICAL_SECTION* lock);

    std::atomic<bool> m_bInitialised{false};
    int m_nLevel = 0;
    bool m_bToDebugger = false;
    CRITICAL_SECTION* m_pLock = nullptr;
    int m_nMaxSize = 0;
    char m_szPath[256] = {};

private:
    void InitLocked();
    void WriteBanner();
    std::mutex m_initLock;
};

// Constant-initialised, so it is ready before any start-up code runs; its destructor, run with the
// library's static destructors, frees the lock.
extern CHostCheckLogFile g_HostCheckLog;

namespace tessolink::hostcheck {
// One time-stamped line of the host check, formatted into N bytes; longer text is cut. Texts from outside
// go in as arguments, never as the format.
template <size_t N, class... Args>
void HostCheckLogLine(int level, const char* format, const Args&... args) {
    char buffer[N] = {};
    _snprintf_s(buffer, N, _TRUNCATE, format, args...);
    g_HostCheckLog.Write(level, buffer, true, nullptr);
}
}  // namespace tessolink::hostcheck
