/*
 * Reads two optional numbers from one key, each on its own, so defaults the caller put in the
 * outputs survive a missing key or value.
 */
#include "common/tessolink/runtime/trace_registry.h"

#include "platform/win32/registry.h"

namespace tessolink::trace {
namespace {

bool ReadDword(HKEY key, const char* name, uint64_t& out) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    // The size alone would not do: a four-byte REG_BINARY has the same length.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

std::string TraceRegistryPath(const std::string& name) { return "SOFTWARE\\kvclog\\" + name; }

int TraceReadRegistryFlagSize(const std::string& path, uint64_t& flag, uint64_t& size) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    // Both reads finish before the results are combined; inside the || a found flag would skip the
    // size.
    bool readFlag = ReadDword(key, "flag", flag);
    bool readSize = ReadDword(key, "size", size);
    RegCloseKey(key);
    return readFlag || readSize ? 1 : 0;
}

}  // namespace tessolink::trace
