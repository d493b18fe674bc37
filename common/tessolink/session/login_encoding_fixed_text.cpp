#include "common/tessolink/session/login_encoding_fixed_text.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "common/tessolink/runtime/machine_setting.h"
#include "common/tessolink/runtime/whole_file.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

namespace tessolink::session {
namespace {

constexpr char16_t kSettingFile[] = u"login_encoding_fixed_text.bin";

bool CreateFromDefault(const std::u16string& path, std::string* problem) {
    LoginEncodingFixedText value{};
    if (!LoginEncodingFixedTextDefault(value)) {
        if (problem != nullptr) *problem = "the shipped default of the login-encoding text is not 35 bytes";
        return false;
    }
    std::string failure;
    if (runtime::CreateSettingOnce(path, value.data(), value.size(), failure)) return true;
    if (problem != nullptr) *problem = failure;
    return false;
}

bool ReadSetting(const std::u16string& path, LoginEncodingFixedText& out, std::string* problem) {
    std::vector<BYTE> bytes;
    const DWORD error =
        runtime::ReadWholeFile(path, kLoginEncodingFixedTextSize, kLoginEncodingFixedTextSize, bytes);
    if (error == ERROR_SUCCESS) {
        std::memcpy(out.data(), bytes.data(), out.size());
        standin::WipeMemory(bytes.data(), bytes.size());
        return true;
    }
    if (problem != nullptr) {
        *problem = error == ERROR_INVALID_DATA ? standin::Utf16ToUtf8(path) + " does not hold exactly 35 bytes"
                                               : runtime::DescribeFailure("cannot read", path, error);
    }
    return false;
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

std::u16string LoginEncodingFixedTextPath() { return runtime::MachineSettingPath(kSettingFile); }

bool LoadLoginEncodingFixedText(LoginEncodingFixedText& out, std::string* problem) {
    SettingCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.value) {
        out = *cache.value;
        return true;
    }
    const std::u16string path = LoginEncodingFixedTextPath();
    if (path.empty()) {
        if (problem != nullptr) *problem = "the machine's application-data folder is not known";
        return false;
    }
    if (!CreateFromDefault(path, problem)) return false;
    if (!ReadSetting(path, out, problem)) return false;
    cache.value = out;
    return true;
}

}  // namespace tessolink::session
