/*
 * Reads the fixed version block of a file's resources and writes it as four decimal numbers,
 * returning 1, or 0 when there is none to read.
 */
#include <vector>

#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/crt/printf.h"
#include "platform/win32/file_version.h"

// The callers' buffers hold 128 bytes; "65535.65535.65535.65535" is the longest text.
int GetFileVersionString(const char* path, char* out) {
    // Four numbers of up to 5 digits, 3 dots and the NUL: 20 + 3 + 1 = 24.
    constexpr size_t kTextRoom = 24;
    if (path == nullptr || out == nullptr) return 0;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return 0;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) return 0;
    void* fixed = nullptr;
    UINT length = 0;
    // The root query yields a pointer into `block`, which must therefore outlive `info`.
    if (!VerQueryValueA(block.data(), "\\", &fixed, &length) || fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        return 0;
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // Each DWORD packs two numbers: 0x0007000A in the upper one gives "7.10".
    _snprintf_s(out, kTextRoom, _TRUNCATE, "%d.%d.%d.%d", static_cast<int>(info->dwFileVersionMS >> 16),
                static_cast<int>(info->dwFileVersionMS & 0xFFFF), static_cast<int>(info->dwFileVersionLS >> 16),
                static_cast<int>(info->dwFileVersionLS & 0xFFFF));
    return 1;
}
