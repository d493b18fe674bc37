// ParseRegistryTarget on any text, checked against the two expressions it stands for wherever the
// standard library's engine can be trusted with the text (it recurses per character).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "common/tessolink/hostcheck/registry_target.h"

namespace {

constexpr size_t kOracleLength = 512;
const char* const kHives = "(HKLM|HKEY_LOCAL_MACHINE|HKCR|HKEY_CLASSES_ROOT|HKCU|HKEY_CURRENT_USER|HKU|HKEY_USERS)";

void Fail(const char* what, const std::string& target) {
    std::fprintf(stderr, "%s differs for [%s]\n", what, target.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string target(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    HKEY hive = nullptr;
    char keyPath[256] = {};
    char valueName[128] = {};
    char value[256] = {};
    int op = -1;
    const int found = ParseRegistryTarget(target.c_str(), &hive, keyPath, valueName, &op, value);
    if (found == 1 && (op < 1 || op > 7)) Fail("operator", target);
    if (target.size() > kOracleLength) return 0;

    static const std::regex withComparison(std::string(kHives) + R"(\\(.+):(.*)\b(==|=|!=|<=|>=|<>|<|>)(.*))",
                                           std::regex::ECMAScript | std::regex::icase);
    static const std::regex presence(std::string(kHives) + R"(\\(.+):(.*))", std::regex::ECMAScript | std::regex::icase);
    std::smatch m;
    const bool compared = std::regex_search(target, m, withComparison);
    if (!compared && !std::regex_search(target, m, presence)) {
        if (found != 0) Fail("match", target);
        return 0;
    }
    if (found != 1) Fail("match", target);
    if (m[2].str().substr(0, 255) != keyPath) Fail("key path", target);
    if (m[3].str().substr(0, 127) != valueName) Fail("value name", target);
    if ((compared ? m[5].str().substr(0, 255) : std::string()) != value) Fail("value", target);
    if (compared != (op != tessolink::hostcheck::kRegistryOpPresence)) Fail("form", target);
    return 0;
}
