#include "common/tessolink/session/login_encoding_fixed_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/win32/root.h"

namespace tessolink::session {
namespace {

constexpr const char* kSettingRelativePath = "settings/login_encoding_fixed_text.bin";

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the default under a temporary name and links it into place; an existing setting wins.
bool CreateFromDefault(const std::string& path, std::string* problem) {
    LoginEncodingFixedText value{};
    if (!LoginEncodingFixedTextDefault(value)) {
        if (problem != nullptr) *problem = "the shipped default of the login-encoding text is not 35 bytes";
        return false;
    }
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        if (problem != nullptr) *problem = ErrnoText("cannot create a temporary file for", path);
        return false;
    }
    bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, value.data(), value.size()) && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    bool placed = written && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    if (!placed && problem != nullptr) *problem = ErrnoText("cannot create", path);
    unlink(temp.c_str());
    return placed;
}

bool ReadSetting(const std::string& path, LoginEncodingFixedText& out, std::string* problem) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (problem != nullptr) *problem = ErrnoText("cannot open", path);
        return false;
    }
    // One byte more than needed, so that a longer file is told apart from a good one.
    unsigned char buffer[kLoginEncodingFixedTextSize + 1];
    size_t total = 0;
    while (total < sizeof buffer) {
        ssize_t n = read(fd, buffer + total, sizeof buffer - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    bool good = total == kLoginEncodingFixedTextSize;
    if (good) {
        std::memcpy(out.data(), buffer, out.size());
    } else if (problem != nullptr) {
        *problem = path + " does not hold exactly 35 bytes";
    }
    explicit_bzero(buffer, sizeof buffer);
    return good;
}

struct SettingCache {
    std::mutex lock;
    std::optional<LoginEncodingFixedText> value;
};

SettingCache& Cache() {
    static SettingCache cache;
    return cache;
}

}  // namespace

bool LoginEncodingFixedTextDefault(LoginEncodingFixedText& out) {
    if (kLoginEncodingFixedTextDefaultSize != out.size()) return false;
    std::memcpy(out.data(), kLoginEncodingFixedTextDefault, out.size());
    return true;
}

std::string LoginEncodingFixedTextPath() {
    return standin::RootPath(kSettingRelativePath);
}

bool LoadLoginEncodingFixedText(LoginEncodingFixedText& out, std::string* problem) {
    SettingCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.value) {
        out = *cache.value;
        return true;
    }
    std::string path = standin::RootPath(kSettingRelativePath, true);
    if (access(path.c_str(), F_OK) != 0 && !CreateFromDefault(path, problem)) return false;
    if (!ReadSetting(path, out, problem)) return false;
    cache.value = out;
    return true;
}

}  // namespace tessolink::session
