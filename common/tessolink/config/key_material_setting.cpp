/*
 * Looks up one named hex entry in the machine-wide setting file and returns its bytes.
 * ReadKeyMaterialEntry makes sure the file exists, reads it whole, scans it line by line for the
 * name and passes the rest of that line to DecodeHex. The file is read afresh on each call, and
 * the plain text is wiped before returning. On failure the output is empty and the problem text is
 * filled in.
 */
#include "common/tessolink/config/key_material_setting.h"

#include <cstring>
#include <string_view>

#include "common/tessolink/runtime/machine_setting.h"
#include "common/tessolink/runtime/whole_file.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

namespace tessolink::config {
namespace {

constexpr char16_t kSettingFile[] = u"key_material.txt";
constexpr size_t kLargestSetting = 64 * 1024;  // far above any real setting; guards the read

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make a byte, high one first: "1f" gives 1 * 16 + 15 = 31. A bad digit stops midway
// with earlier bytes already in the output, which the caller wipes.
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

std::u16string KeyMaterialSettingPath() { return runtime::MachineSettingPath(kSettingFile); }

bool ReadKeyMaterialEntry(const char* name, size_t size, std::vector<uint8_t>& out, std::string& problem) {
    out.clear();
    const std::u16string path = KeyMaterialSettingPath();
    if (path.empty()) {
        problem = "the machine's application-data folder is not known: no key-material setting";
        return false;
    }
    // Runs before the read, so a missing file is first created and then read like any other.
    if (!runtime::CreateSettingOnce(path, kKeyMaterialDefault, kKeyMaterialDefaultSize, problem)) return false;
    std::vector<BYTE> bytes;
    if (const DWORD error = runtime::ReadWholeFile(path, 0, kLargestSetting, bytes); error != ERROR_SUCCESS) {
        problem = error == ERROR_INVALID_DATA ? "the key-material setting " + standin::Utf16ToUtf8(path) + " is too large"
                                              : runtime::DescribeFailure("cannot read", path, error);
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool found = false;
    const std::string_view wanted(name);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then passes the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The name must be followed directly by "=", so looking for "store_key" doesn't match
        // "store_key_table_a=". The length test comes first and keeps that index inside the line.
        if (line.size() <= wanted.size() || line.compare(0, wanted.size(), wanted) != 0 || line[wanted.size()] != '=') {
            continue;
        }
        // The first line with the name decides: if it is malformed or of the wrong size, a later
        // duplicate isn't tried.
        found = DecodeHex(line.substr(wanted.size() + 1), out) && out.size() == size;
        break;
    }
    standin::WipeMemory(bytes.data(), bytes.size());
    if (!found) {
        standin::WipeMemory(out.data(), out.size());
        out.clear();
        problem = "the key-material setting " + standin::Utf16ToUtf8(path) + " has no valid entry \"" + name + "\" of " +
                  std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

}  // namespace tessolink::config
