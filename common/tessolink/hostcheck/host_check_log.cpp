/*
 * Writes the host check's log to a file or to the debugger, filtered by a level kept in the user's
 * registry. The first Write, GetLevel or SetLevel runs Init, which reads the level, prepares the
 * lock and path and writes a banner. Each file write opens the log, rotates it if it is full,
 * appends and closes it again. Two locks are involved: m_initLock guards the set-up, and the
 * critical section guards the file.
 */
#include "common/tessolink/hostcheck/host_check_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/crt/string_functions.h"
#include "platform/win32/environment.h"
#include "platform/win32/files.h"
#include "platform/win32/fsopen.h"
#include "platform/win32/registry.h"
#include "platform/win32/system_time.h"

// Constant initialisation makes the object usable by constructors of other static objects,
// whatever their order.
constinit CHostCheckLogFile g_HostCheckLog;

namespace {

using namespace tessolink::hostcheck;

constexpr const char* kLogFolder = "%LOCALAPPDATA%\\Talmora\\SslvpnClient\\LogFiles";
constexpr const char* kLogFile = "HostCheckLog.txt";
constexpr DWORD kFolderRoom = 261;
constexpr size_t kBackupRoom = 260;
constexpr int kHighestLevel = 6;
// Reading takes the level from the low 16 bits; SetLevel replaces only the low four. The two flags
// sit in bits 30 and 31, outside both masks.
constexpr DWORD kLevelBits = 0xFFFFu;
constexpr DWORD kSetLevelBits = 0xFu;
constexpr DWORD kDeleteAtStart = 1u << 30;
constexpr DWORD kToDebugger = 1u << 31;
constexpr const char* kDashes = "------------------------------------------------------------------";

// Holds the log's lock, when it has one, for a scope.
class OptionalLock {
public:
    explicit OptionalLock(CRITICAL_SECTION* lock) : lock_(lock) {
        if (lock_ != nullptr) EnterCriticalSection(lock_);
    }
    ~OptionalLock() {
        if (lock_ != nullptr) LeaveCriticalSection(lock_);
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    CRITICAL_SECTION* lock_;
};

class OpenFile {
public:
    // Append mode creates a missing file, and the sharing mode lets other openers read or write
    // the log meanwhile.
    explicit OpenFile(const char* path) : file_(_fsopen(path, "a+", _SH_DENYNO)) {}
    ~OpenFile() { Close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FILE* Get() const { return file_; }
    void Close() {
        if (file_ != nullptr) std::fclose(file_);
        // Cleared so that the destructor does not close the stream a second time after Close or a
        // failed Reopen.
        file_ = nullptr;
    }
    void Reopen(const char* path) {
        Close();
        file_ = _fsopen(path, "a+", _SH_DENYNO);
    }

private:
    FILE* file_;
};

// The text as a text-mode stream stores it: every line feed becomes CR LF.
void WriteText(FILE* file, const char* text) {
    std::string stored;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') stored += '\r';
        stored += *c;
    }
    std::fwrite(stored.data(), 1, stored.size(), file);
}

void WriteTimestamp(FILE* file) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32] = {};
    _snprintf_s(stamp, sizeof stamp, _TRUNCATE, "%04d-%02d-%02d %02d:%02d:%02d\t", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
    WriteText(file, stamp);
}

// Replaces an older backup copy by the file.
bool MoveToBackup(const char* path) {
    char backup[kBackupRoom] = {};
    // A truncated name is refused, because it would delete and replace some other file.
    if (_snprintf_s(backup, sizeof backup, _TRUNCATE, "%s.bak", path) < 0) return false;
    // MoveFileA does not overwrite an existing target, so the older copy has to go first.
    DeleteFileA(backup);
    return MoveFileA(path, backup) != FALSE;
}

// The three-part version of the library's product version ("7.4.0" of "7.4.0.1024").
std::string BuildVersionText() {
    const std::string full = TESSOLINK_PRODUCT_VERSION;
    size_t end = std::string::npos;
    // Finds the third dot: in "7.4.0.1024" `end` becomes 1, 3, then 5, and the first 5 characters
    // remain. A text with fewer than three dots is returned whole.
    for (size_t from = 0, dots = 0; dots < 3; ++dots, from = end + 1) {
        end = full.find('.', from);
        if (end == std::string::npos) return full;
    }
    return full.substr(0, end);
}

// "HCLogLevel", or nothing when the key or the value cannot be read.
bool ReadLevelValue(DWORD& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kLogLevelKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD size = sizeof value;
    DWORD type = 0;
    const bool read = RegQueryValueExA(key, kLogLevelValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                          ERROR_SUCCESS &&
                      size == sizeof value;
    RegCloseKey(key);
    return read;
}

// Creates the folder and each one above it; existing folders are fine.
void CreateFolders(const char* folder) {
    const std::string path = folder;
    // For "C:\A\B" this tries "C:" and "C:\A"; the call after the loop makes the full path.
    // Failures are ignored, as an existing folder reports one too.
    for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

}  // namespace

CHostCheckLogFile::~CHostCheckLogFile() {
    CRITICAL_SECTION* lock = m_pLock;
    // The member is cleared before the lock is freed, so it does not point to freed memory.
    m_pLock = nullptr;
    if (lock != nullptr) {
        DeleteCriticalSection(lock);
        std::free(lock);
    }
}

void CHostCheckLogFile::Init() {
    // The acquire load pairs with the release store in InitLocked: a thread that sees true also
    // sees the finished fields and skips the mutex. The second test below catches a thread that
    // waited while another one did the set-up.
    if (m_bInitialised.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(m_initLock);
    if (!m_bInitialised.load(std::memory_order_acquire)) InitLocked();
}

// The caller must hold m_initLock, as Init and SetLevel do.
void CHostCheckLogFile::InitLocked() {
    DWORD value = 0;
    bool deleteAtStart = false;
    if (ReadLevelValue(value)) {
        m_bToDebugger = (value & kToDebugger) != 0;
        deleteAtStart = (value & kDeleteAtStart) != 0;
        // For example, 0x80000003 means level 3 to the debugger, and 0x40000009 means level 9, cut
        // to 6, with the old log deleted first.
        const DWORD level = value & kLevelBits;
        m_nLevel = level > kHighestLevel ? kHighestLevel : static_cast<int>(level);
    }
    DebugPrintA("!!! Set HostCheckLogLevel=%d, LogToDebugger=%d\n", m_nLevel, m_bToDebugger ? 1 : 0);
    // With logging off, no lock, folder or path is prepared. SetLevel has to run the set-up again
    // when it later raises the level.
    if (m_nLevel <= 0) {
        m_pLock = nullptr;
        m_nMaxSize = 0;
        m_szPath[0] = '\0';
        m_bInitialised.store(true, std::memory_order_release);
        return;
    }
    if (m_pLock == nullptr) {
        auto* lock = static_cast<CRITICAL_SECTION*>(std::malloc(sizeof(CRITICAL_SECTION)));
        if (lock != nullptr) InitializeCriticalSection(lock);
        m_pLock = lock;  // without memory the log writes unlocked
    }
    m_nMaxSize = kLogRotateBytes;
    m_szPath[0] = '\0';
    char folder[kFolderRoom] = {};
    const DWORD expanded = ExpandEnvironmentStringsA(kLogFolder, folder, kFolderRoom);
    // The returned count includes the NUL; a value above the buffer size is the room that would
    // have been needed.
    if (expanded >= 1 && expanded <= kFolderRoom) {
        const size_t length = std::strlen(folder);
        if (length > 0 && folder[length - 1] == '\\') folder[length - 1] = '\0';
        if (!m_bToDebugger) CreateFolders(folder);
        if (_snprintf_s(m_szPath, sizeof m_szPath, _TRUNCATE, "%s\\%s", folder, kLogFile) < 0) {
            m_szPath[0] = '\0';  // a cut path would name another file
        }
        if (deleteAtStart && m_szPath[0] != '\0') DeleteFileA(m_szPath);
    } else {
        DebugPrintA("!!! HostCheckLog folder does not fit %u bytes\n", kFolderRoom);
    }
    // This must precede the banner: Write calls Init, which would otherwise lock the non-recursive
    // m_initLock again on the same thread and hang.
    m_bInitialised.store(true, std::memory_order_release);
    WriteBanner();
}

void CHostCheckLogFile::WriteBanner() {
    const std::string dashLine = std::string(kDashes) + "\n";
    Write(kLogBanner, ("\n\n\n\n" + dashLine).c_str(), false, nullptr);
    Write(kLogBanner, ("Start HostCheck(" + BuildVersionText() + ") Logging...\n").c_str(), true, nullptr);
    Write(kLogBanner, dashLine.c_str(), true, nullptr);
    Write(kLogBanner, "D=1\n\n", true, nullptr);
}

int CHostCheckLogFile::Write(int level, const char* text, bool timestamp, const char* prefix) {
    Init();
    // The set level is the highest one let through: at level 3, a level 4 text is dropped with -1.
    if (level > m_nLevel) return -1;
    if (m_bToDebugger) {
        if (text != nullptr) OutputDebugStringA(text);
        return 0;
    }
    if (text == nullptr) return 0;
    // The result is dropped, so a log that cannot be written does not disturb the caller.
    AppendLogFile(m_szPath, text, timestamp, prefix, m_nMaxSize, m_pLock);
    return 0;
}

int CHostCheckLogFile::AppendLogFile(const char* path, const char* text, bool timestamp, const char* prefix,
                                     int maxSize, CRITICAL_SECTION* lock) {
    if (path == nullptr || text == nullptr) return -1;
    const OptionalLock held(lock);
    OpenFile file(path);
    if (file.Get() == nullptr) return -2;
    // The size is tested before the append, so the file can pass the limit by the last text
    // written. A limit of 0 or less turns rotation off.
    if (maxSize > 0 && std::fseek(file.Get(), 0, SEEK_END) == 0 && std::ftell(file.Get()) >= maxSize) {
        file.Close();
        // If the move fails, the reopened file is still the old one and the text is added there.
        MoveToBackup(path);
        file.Reopen(path);
        if (file.Get() == nullptr) return -3;
    }
    // Timestamp, prefix and text are written under one hold of the lock, so threads sharing it
    // cannot interleave within an entry.
    if (timestamp) WriteTimestamp(file.Get());
    if (prefix != nullptr) WriteText(file.Get(), prefix);
    WriteText(file.Get(), text);
    return 0;
}

int CHostCheckLogFile::GetLevel() {
    Init();
    return m_nLevel;
}

// Stores the level, limited to 0 to 6, in the registry and then applies it. When the key can be
// neither opened nor created, the running level stays as it was.
void CHostCheckLogFile::SetLevel(int level) {
    Init();
    level = level < 0 ? 0 : (level > kHighestLevel ? kHighestLevel : level);
    if (level == m_nLevel) return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kLogLevelKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CURRENT_USER, kLogLevelKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    if (level == 0) {
        // Removing the whole value also drops the debugger and delete-at-start flags.
        RegDeleteValueA(key, kLogLevelValue);
    } else {
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegQueryValueExA(key, kLogLevelValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            size != sizeof value) {
            value = 0;
        }
        // Keeps the flags: 0x80000003 with level 5 becomes 0x80000005. A value that could not be
        // read starts from 0.
        value = (value & ~kSetLevelBits) | static_cast<DWORD>(level);
        RegSetValueExA(key, kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegCloseKey(key);
    // Leaving level 0 needs the path, size limit and lock that set-up skipped. InitLocked reads
    // the level back from the registry, so the value must be stored by now.
    if (m_nLevel < 1 && level > 0) {
        std::lock_guard<std::mutex> guard(m_initLock);
        m_bInitialised.store(false, std::memory_order_release);
        InitLocked();
    }
    m_nLevel = level;
}
