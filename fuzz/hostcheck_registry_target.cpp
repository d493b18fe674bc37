// ParseRegistryTarget on any text, checked against the two expressions it stands for wherever the
// standard library's engine can be trusted with the text (it recurses per character).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/registry_target.h"
#include "tests/hostcheck/registry_target_oracle.h"

namespace {

constexpr size_t kOracleLength = 512;

void Fail(const char* what, const std::string& target) {
    std::fprintf(stderr, "%s differs for [%s]\n", what, target.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser takes a C string, so the target ends at the first NUL and the expression reads
    // the same text. The input has no terminator of its own, hence the bound by size.
    const std::string target(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    HKEY hive = nullptr;
    char keyPath[256] = {};
    char valueName[128] = {};
    char value[256] = {};
    // -1 lies outside 1 to 7, so a match reported without setting the operator fails the range
    // check.
    int op = -1;
    const int found = ParseRegistryTarget(target.c_str(), &hive, keyPath, valueName, &op, value);
    if (found == 1 && (op < 1 || op > 7)) Fail("operator", target);
    // The operator check above holds for any length; from here on, only targets of up to 512 bytes
    // are compared.
    if (target.size() > kOracleLength) return 0;

    const hostchecktest::TargetGroups groups = hostchecktest::ReadTargetByExpression(target);
    if (groups.found != (found == 1)) Fail("match", target);
    if (!groups.found) return 0;
    if (groups.keyPath != keyPath) Fail("key path", target);
    if (groups.valueName != valueName) Fail("value name", target);
    if (groups.value != value) Fail("value", target);
    // The operator's exact value is not compared, only whether the target has a comparison:
    // kRegistryOpPresence must go with the form that has none.
    if (groups.compared != (op != tessolink::hostcheck::kRegistryOpPresence)) Fail("form", target);
    return 0;
}
