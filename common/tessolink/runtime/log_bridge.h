// The log bridge: the one call through which the library writes a log line.
//
// A line goes to up to three sinks, in this order:
//   1. the trace log, when TraceFlags has the level's bit (log_levels.h), at the bridge's own line
//      number, with "%s", so a "%" in the text is never read as a conversion;
//   2. the debugger output, when the suite logger is up, lets the level through and the registry switch
//      "DebugView" is non-zero;
//   3. the suite logger of utilsdll.dll (levels 0..2 only), unless "DebugView" is exactly 1.
// The suite logger is loaded on first use, once per process; a failed load is final (the trace still
// gets every line). The bridge takes no lock: the trace and the suite logger serialise themselves.
//
// The switches (REG_DWORD under HKLM, a missing key or value counting as 0):
//   "Software\Talmora\KesvaClient\Sslvpn"  "DebugView", "log_level_gui" (read and kept, decides nothing)
//   "Software\Talmora"                     "KVC.SV.debug" (read only by a reload; gates its report)
#pragma once

#include <cstdarg>
#include <string>

#include "platform/crt/format_args.h"
#include "platform/win32/types.h"

// Writes a ready narrow (UTF-8) text; null does nothing.
void SslvpnLogWrite(int level, const char* message);
// Writes a ready wide text; null does nothing.
void SslvpnLogWriteW(int level, const char16_t* message);

// The text of a printf format in the platform's dialect, sized exactly. A null format, or one the
// formatter refuses, gives the empty text.
std::string SslvpnLogFormat(const char* format, va_list args);
std::u16string SslvpnLogFormatW(const char16_t* format, va_list args);

// C variadic trampolines of the templates below; call the templates.
void SslvpnLogArgs(int level, const char* format, ...);
void SslvpnLogWArgs(int level, const char16_t* format, ...);

template <class... Args>
void SslvpnLog(int level, const char* format, const Args&... args) {
    SslvpnLogArgs(level, format, standin::crt::FormatArg(args)...);
}

template <class... Args>
void SslvpnLogW(int level, const char16_t* format, const Args&... args) {
    SslvpnLogWArgs(level, format, standin::crt::FormatArg(args)...);
}

// Loads the suite logger on first use: 1 when it is up, 0 when not (for good).
int SslvpnLogInit();
// 1 when the suite logger is up and its severity lets the level through; a level outside 0..3 always
// passes once the logger is up.
int SslvpnLogLevelEnabled(int level);
// Reads "log_level_gui" and "DebugView", only while log_level_gui is still unread (-1).
void SslvpnLogReadRegistry();

// Re-reads the switches and refreshes the live suite logger's severity from a fresh handle.
// 0 done, -1 suite logger not up, -2 its handle or entry points missing, -3 no fresh handle.
int DoReloadApplicationLogLevel();
// The reload, then, when "KVC.SV.debug" is on, its result and the severity to the debugger.
void ReloadLogLevelAndReport();
// The suite logger's severity (loading it when not tried yet), 0 when it is not up.
DWORD GetSuiteLogSeverity();

// Reads "KVC.SV.debug"; when on, says so on the debugger output.
void SvDebugOutput();
// The text to the debugger output when "KVC.SV.debug" was on at the last reload.
void SvDebugPrintA(const char* text);
void SvDebugPrintW(const char16_t* text);

// Writes "log_level_gui" from a 0..6 level (clamped): 0-2 -> 0, 3 -> 1, 4 -> 2, 5-6 -> 3; level 0
// deletes the value again. Returns the error of a failed key create, else that of closing the key.
LONG SetLogLevelGui(int level);

// The cached switches, as last read (for tests and the reload report).
int SslvpnLogLevelGui();
DWORD SslvpnDebugViewSwitch();
bool SslvpnSvDebugOn();

// How the bridge reaches the suite logger's library. The default loads "utilsdll.dll" from the library's
// own folder and looks entry points up by name; a test replaces it to count loads or hide an entry point.
struct SuiteLoggerModuleAccess {
    HMODULE (*load)(const char* path);
    FARPROC (*lookup)(HMODULE module, const char* name);
};
// Must be called before the first log call; null restores the default.
void SetSuiteLoggerModuleAccess(const SuiteLoggerModuleAccess* access);
