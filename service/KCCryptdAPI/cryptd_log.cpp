// The Cryptd logs: two text files shared by every process that loads the library, guarded by one named
// mutex, written only while the suite configuration's FIPS switch is on.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/tessolink/runtime/string_format.h"
#include "platform/crt/printf.h"
#include "platform/suite/utilsdll/settings.h"
#include "platform/win32/files.h"
#include "platform/win32/fsopen.h"
#include "platform/win32/module_name.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/paths.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "service/KCCryptdAPI/cryptd_log_lock.h"

namespace tessolink::cryptd {
namespace {

// Checked before a line is added, so a file may pass this size by one line before the next write
// moves it away.
constexpr long kRotateAbove = 0x100000;  // 1048576 bytes
constexpr size_t kPrintfUnits = 8192;
constexpr char16_t kLogFileName[] = u"CryptdLog.txt";
constexpr char16_t kMsgFileName[] = u"CryptdMsg.txt";

struct LogPaths {
    std::mutex lock;  // guards the texts below, written once by CryptdLogInit
    std::u16string folder;
    std::u16string logFile;
    std::u16string msgFile;
};

LogPaths& Paths() {
    static LogPaths* paths = new LogPaths;  // outlives every static destructor that may still log
    return *paths;
}

// Returns a copy made under the lock, so callers use the path without holding it. Before
// CryptdLogInit the copy is empty, which the writers and deleters take as nothing to do.
std::u16string PathOf(std::u16string LogPaths::*member) {
    LogPaths& paths = Paths();
    std::lock_guard<std::mutex> guard(paths.lock);
    return paths.*member;
}

// Seeks to the end to measure. The -1 of a failure is below the rotation limit, so the line is
// then written without rotating.
long FileSize(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}

// Moves the file to "<file>.bak", replacing an older copy.
bool MoveToBackup(const std::u16string& file) {
    // The old backup is deleted first to free the name; there may be none, so that result is
    // ignored. std::rename takes native paths, hence the mapping of both names.
    const std::u16string backup = FormatWString(u"%s.bak", file);
    DeleteFileW(backup.c_str());
    std::string from;
    std::string to;
    if (standin::MapWindowsPath(file, from) != ERROR_SUCCESS || standin::MapWindowsPath(backup, to) != ERROR_SUCCESS) {
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The result is 40 characters long while both ids have at most five digits; longer ids widen it.
// SeparatorLine relies on this length.
std::string LinePrefix() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return FormatString("%04d-%02d-%02d %02d:%02d:%02d.%03d [%5u,%5u] - ", now.wYear, now.wMonth, now.wDay, now.wHour,
                        now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId());
}

// Call with the file's LogLock held, as the size check, the move and the write belong together.
// Returns -1 when the file cannot be opened and -2 when rotation fails; in both cases the line is
// dropped.
int WriteLine(const std::u16string& file, const std::string& line) {
    FILE* stream = _wfsopen(file.c_str(), u"a+", _SH_DENYNO);
    if (stream == nullptr) return -1;
    if (FileSize(stream) > kRotateAbove) {
        // Closed before the move, since a stream left open would follow the renamed file and put
        // the line into the backup. The second open then starts a new file.
        std::fclose(stream);
        stream = MoveToBackup(file) ? _wfsopen(file.c_str(), u"a+", _SH_DENYNO) : nullptr;
        if (stream == nullptr) return -2;
    }
    // A leading '~' asks for a line without the time and id prefix, and is itself removed: "~---"
    // is written as "---". SeparatorLine depends on it.
    const bool plain = !line.empty() && line[0] == '~';
    const std::string text = plain ? line.substr(1) : LinePrefix() + line;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fclose(stream);
    return 0;
}

// Delete the file and its backup under the lock; 0.
int DeleteWithBackup(const std::u16string& file, LogLockHandle which) {
    if (file.empty()) return 0;
    LogLock lock(which);
    DeleteFileW(FormatWString(u"%s.bak", file).c_str());
    DeleteFileW(file.c_str());
    return 0;
}

}  // namespace

std::u16string LogFilePath() { return PathOf(&LogPaths::logFile); }
std::u16string MsgFilePath() { return PathOf(&LogPaths::msgFile); }
std::u16string LogFolder() { return PathOf(&LogPaths::folder); }

int CryptdLogWrite(const std::u16string& file, LogLockHandle which, const char* text) {
    // These cases return 0 just like a written line, so 0 does not prove that anything reached the
    // file.
    if (text == nullptr || text[0] == '\0' || cfg_is_fips_mode_enabled() == 0 || file.empty()) return 0;
    // Repeated for each line, so a folder removed while the process runs is made again. If that
    // fails, the open in WriteLine reports it.
    SHCreateDirectoryExW(nullptr, LogFolder().c_str(), nullptr);
    std::string line(text);
    if (line.back() != '\n') line += '\n';
    LogLock lock(which);
    if (!lock.Usable()) return -3;  // another process holds the lock too long: the line is dropped
    // The lock is released only after WriteLine has returned, so its rotation and write happen
    // within one hold.
    return WriteLine(file, line);
}

bool CryptoServiceLogStartup() { return CryptdLogInit() == 0; }

}  // namespace tessolink::cryptd

using tessolink::cryptd::CryptdLogWrite;

int CryptdLogInit() {
    using namespace tessolink::cryptd;
    const std::u16string exe = standin::HostExecutablePath();
    const size_t slash = exe.rfind(u'\\');
    // For "C:\App\host.exe" the last backslash is at index 6, the folder is "C:\App" and the log
    // file becomes "C:\App\logs\fips\CryptdLog.txt".
    const std::u16string exeFolder = slash == std::u16string::npos ? std::u16string() : exe.substr(0, slash);
    {
        LogPaths& paths = Paths();
        std::lock_guard<std::mutex> guard(paths.lock);
        // The host's path is absolute in the Windows form; a folder-less name leaves the logs unwritten.
        if (!exeFolder.empty()) {
            paths.folder = FormatWString(u"%s\\%s\\fips", exeFolder, std::u16string(u"logs"));
            paths.logFile = paths.folder + u"\\" + kLogFileName;
            paths.msgFile = paths.folder + u"\\" + kMsgFileName;
        }
    }
    tessolink::cryptd::OpenLogLocks();
    return 0;
}

void CryptdLogRelease() { tessolink::cryptd::CloseLogLocks(); }

int CryptdLogA(const char* text) {
    return CryptdLogWrite(tessolink::cryptd::LogFilePath(), tessolink::cryptd::LogLockHandle::Log, text);
}

int CryptdLogW(const WCHAR* text) {
    if (text == nullptr) return 0;
    return CryptdLogA(standin::Utf16ToUtf8(text).c_str());
}

// The result is that of the message file alone. The two writes take the lock one after the other,
// so each copy gets its own time stamp and other lines may fall between them.
int CryptdMsgA(const char* text) {
    const int result =
        CryptdLogWrite(tessolink::cryptd::MsgFilePath(), tessolink::cryptd::LogLockHandle::Msg, text);
    CryptdLogA(text);
    return result;
}

int CryptdMsgW(const WCHAR* text) {
    if (text == nullptr) return 0;
    return CryptdMsgA(standin::Utf16ToUtf8(text).c_str());
}

namespace {

// Formats into 8192 units, cut when longer; an invalid format leaves the empty text.
std::string FormatCapped(const char* format, va_list args) {
    // The empty text makes CryptdLogWrite return 0 without writing, so a null format is harmless.
    if (format == nullptr) return {};
    char buffer[tessolink::cryptd::kPrintfUnits] = {};
    _vsnprintf_s(buffer, sizeof buffer, _TRUNCATE, format, args);
    return buffer;
}

std::string FormatCappedW(const WCHAR* format, va_list args) {
    if (format == nullptr) return {};
    WCHAR buffer[tessolink::cryptd::kPrintfUnits] = {};
    // The cut is made at 8191 UTF-16 units, before the conversion, so the UTF-8 text may be longer
    // than 8191 bytes.
    _vsnwprintf_s(buffer, tessolink::cryptd::kPrintfUnits, _TRUNCATE, format, args);
    return standin::Utf16ToUtf8(buffer);
}

}  // namespace

int CryptdLogPrintfAArgs(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatCapped(format, args);
    va_end(args);
    return CryptdLogA(text.c_str());
}

int CryptdLogPrintfWArgs(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatCappedW(format, args);
    va_end(args);
    return CryptdLogA(text.c_str());
}

int CryptdMsgPrintfAArgs(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatCapped(format, args);
    va_end(args);
    return CryptdMsgA(text.c_str());
}

int CryptdMsgPrintfWArgs(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatCappedW(format, args);
    va_end(args);
    return CryptdMsgA(text.c_str());
}

int CryptdLogDelete() {
    return tessolink::cryptd::DeleteWithBackup(tessolink::cryptd::LogFilePath(), tessolink::cryptd::LogLockHandle::Log);
}
int CryptdMsgDelete() {
    return tessolink::cryptd::DeleteWithBackup(tessolink::cryptd::MsgFilePath(), tessolink::cryptd::LogLockHandle::Msg);
}

// Returns -1 without a destination and -2 when opening, reading or writing fails. A failure midway
// leaves a partial destination file behind.
int CryptdLogCopy(const WCHAR* destination) {
    if (destination == nullptr || destination[0] == 0) return -1;
    FILE* in = _wfsopen(tessolink::cryptd::LogFilePath().c_str(), u"rb", _SH_DENYNO);
    if (in == nullptr) return -2;
    FILE* out = _wfsopen(destination, u"wb", _SH_DENYNO);
    if (out == nullptr) {
        std::fclose(in);
        return -2;
    }
    char buffer[8192];
    bool ok = true;
    // The write stands before `&& ok`, so copying goes on after a failed block while `ok` stays
    // false.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) ok = std::fwrite(buffer, 1, n, out) == n && ok;
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    ok = !std::ferror(in) && ok;
    std::fclose(in);
    // Closing flushes the last buffered bytes, so a full disk may show up only here.
    ok = std::fclose(out) == 0 && ok;
    return ok ? 0 : -2;
}

namespace {

// Makes a rule as wide as a line prefix plus `extra` characters: 40 + 20 gives 60 dashes. A
// negative `extra` counts as 0.
std::string SeparatorLine(int extra) {
    const size_t width = tessolink::cryptd::LinePrefix().size() + static_cast<size_t>(extra > 0 ? extra : 0);
    return FormatString("~%s\n", std::string(width, '-'));
}

}  // namespace

int CryptdLogSeparator(int extra) { return CryptdLogA(SeparatorLine(extra).c_str()); }
int CryptdMsgSeparator(int extra) { return CryptdMsgA(SeparatorLine(extra).c_str()); }
