#include "common/tessolink/session/login_encoding_fixed_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/win32/atomic_file.h"
#include "platform/win32/root.h"

namespace tessolink::session {
namespace {

constexpr const char* kSettingRelativePath = "settings/login_encoding_fixed_text.bin";

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// An existing setting wins.
bool CreateFromDefault(const std::string& path, std::string* problem) {
    LoginEncodingFixedText value{};
    if (!LoginEncodingFixedTextDefault(value)) {
        if (problem != nullptr) *problem = "the shipped default of the login-encoding text is not 35 bytes";
        return false;
    }
    return standin::CreateFileOnce(path, value.data(), value.size(), 0644, problem);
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
