/*
 * Keeps settings as text lines, parsing the whole file for each read and rewriting it whole for
 * each change. ReadSetting takes no lock and relies on Store to swap in only finished files.
 * WriteSetting and EraseSetting are small uses of ChangeSettings, which holds the lock from load
 * to store.
 */
#include "platform/suite/utilsdll/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/win32/root.h"

namespace standin::utilsdll {
namespace {

constexpr const char* kSettingsFile = "suite/utilsdll/settings.txt";
// The lock has its own file because a rename replaces the settings file: a lock on the old one
// would not stop a process that opens the new one.
constexpr const char* kLockFile = "suite/utilsdll/settings.lock";

SettingsMap Parse(const std::string& text) {
    SettingsMap settings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        // The first '=' splits the line, so "a=b=c" gives the name "a" and the value "b=c". For a
        // repeated name the last line wins.
        settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

SettingsMap Load() {
    std::ifstream file(RootPath(kSettingsFile));
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

// Refuses characters that would break the line format on the next load. '=' is barred from names
// only, as values may hold it.
bool Storable(const SettingsMap& settings) {
    for (const auto& [name, value] : settings) {
        if (name.empty() || name.find_first_of("=\r\n", 0) != std::string::npos ||
            name.find('\0') != std::string::npos || value.find_first_of("\r\n", 0) != std::string::npos ||
            value.find('\0') != std::string::npos) {
            return false;
        }
    }
    return true;
}

bool Store(const SettingsMap& settings) {
    const std::string path = RootPath(kSettingsFile, true);
    // The temporary file lies beside the target, so the rename stays within one file system and is
    // atomic. The process id keeps it apart from files of other processes.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const auto& [name, value] : settings) file << name << '=' << value << '\n';
        // Flushed before the check, so that a failed write of buffered data, such as on a full
        // disk, is noticed before the old file is replaced.
        file.flush();
        if (!file) {
            std::fprintf(stderr, "utilsdll: cannot write the settings file %s\n", temporary.c_str());
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "utilsdll: cannot replace the settings file %s (%s)\n", path.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

class SettingsLock {
public:
    SettingsLock() : fd_(open(RootPath(kLockFile, true).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) return;
        // A signal can interrupt the wait, which is then retried; any other error leaves `fd_` at
        // -1 and Held() false.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~SettingsLock() {
        if (fd_ >= 0) close(fd_);  // closing the description releases the lock
    }
    // A copy would close the same descriptor twice.
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> ReadSetting(const std::string& name) {
    SettingsMap settings = Load();
    auto found = settings.find(name);
    if (found == settings.end()) return std::nullopt;
    return found->second;
}

// `change` must not call ChangeSettings, WriteSetting or EraseSetting: each opens the lock file
// anew, and flock would then wait for the lock this call already holds.
bool ChangeSettings(const std::function<void(SettingsMap&)>& change) {
    SettingsLock lock;
    if (!lock.Held()) {
        std::fprintf(stderr, "utilsdll: cannot lock the settings file (%s)\n", std::strerror(errno));
        return false;
    }
    SettingsMap settings = Load();
    change(settings);
    if (!Storable(settings)) {
        std::fprintf(stderr, "utilsdll: a setting name or value holds a line break, NUL or '='\n");
        return false;
    }
    return Store(settings);
}

bool WriteSetting(const std::string& name, const std::string& value) {
    return ChangeSettings([&](SettingsMap& settings) { settings[name] = value; });
}

bool EraseSetting(const std::string& name) {
    // Erasing a name that is not set still rewrites the file and succeeds.
    return ChangeSettings([&](SettingsMap& settings) { settings.erase(name); });
}

}  // namespace standin::utilsdll
