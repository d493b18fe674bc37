#include "common/tessolink/config/key_material_setting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/crt/wipe_memory.h"
#include "platform/win32/atomic_file.h"
#include "platform/win32/root.h"

namespace tessolink::config {
namespace {

constexpr const char* kSettingRelativePath = "config/key_material.txt";
constexpr size_t kLargestSetting = 64 * 1024;  // far above any real setting; guards the read

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// An existing setting wins; readable by every local account.
bool CreateFromDefault(const std::string& path, std::string& problem) {
    return standin::CreateFileOnce(path, kKeyMaterialDefault, kKeyMaterialDefaultSize, 0644, &problem);
}

bool ReadWhole(const std::string& path, std::string& text, std::string& problem) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = ErrnoText("cannot open", path);
        return false;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = ErrnoText("cannot read", path);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kLargestSetting) {
            problem = "the key-material setting " + path + " is too large";
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool DecodeHex(std::string_view hex, std::vector<uint8_t>& out) {
    if (hex.size() % 2 != 0) return false;
    out.assign(hex.size() / 2, 0);
    for (size_t i = 0; i < out.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace

std::string KeyMaterialSettingPath() { return standin::RootPath(kSettingRelativePath, true); }

bool ReadKeyMaterialEntry(const char* name, size_t size, std::vector<uint8_t>& out, std::string& problem) {
    out.clear();
    const std::string path = KeyMaterialSettingPath();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 && !CreateFromDefault(path, problem)) return false;
    std::string text;
    if (!ReadWhole(path, text, problem)) return false;
    bool found = false;
    const std::string_view wanted(name);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() <= wanted.size() || line.compare(0, wanted.size(), wanted) != 0 || line[wanted.size()] != '=') {
            continue;
        }
        found = DecodeHex(line.substr(wanted.size() + 1), out) && out.size() == size;
        break;
    }
    standin::WipeMemory(text.data(), text.size());
    if (!found) {
        standin::WipeMemory(out.data(), out.size());
        out.clear();
        problem = std::string("the key-material setting ") + path + " has no valid entry \"" + name + "\" of " +
                  std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

}  // namespace tessolink::config
