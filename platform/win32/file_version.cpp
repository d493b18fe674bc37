/*
 * Answers the version-information calls from the machine facts instead of reading resources out of
 * the file. A caller asks for the size, has its buffer filled with a tagged VersionBlock, then
 * queries that buffer for the fixed part. The W forms convert their file names to UTF-8 and share
 * SizeOf and Fill with the A forms, and both query forms reduce the sub-block to a root-or-not
 * flag for Query.
 */
#include "platform/win32/file_version.h"

#include <cstring>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

// Seven characters and the NUL fill the array exactly, so the copy and the comparison both cover
// all 8 bytes.
constexpr char kBlockTag[8] = "tsvers1";

// The block GetFileVersionInfo fills: a tag that VerQueryValue checks, then the fixed part.
struct VersionBlock {
    char tag[8];
    VS_FIXEDFILEINFO fixed;
};

// The version of an existing file; the last error says why there is none.
std::optional<facts::FileVersion> VersionOfFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;  // GetFileAttributesA has set the error
    }
    // A directory is reported like a file without version data, and the facts are not asked about
    // it.
    const auto version = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::nullopt : facts::FileVersionOf(path);
    if (!version) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    return version;
}

DWORD SizeOf(LPCSTR fileName, LPDWORD handle) {
    if (handle != nullptr) {
        *handle = 0;
    }
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The size is the same for each file that has a version, since the block holds only fixed-size
    // fields. On 0, VersionOfFile has set the last error.
    return VersionOfFile(fileName) ? sizeof(VersionBlock) : 0;
}

BOOL Fill(LPCSTR fileName, DWORD size, LPVOID data) {
    if (fileName == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Looked up before the size is checked, so a missing file reports its own error even when the
    // buffer is too small.
    const auto version = VersionOfFile(fileName);
    if (!version) {
        return FALSE;
    }
    if (size < sizeof(VersionBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    VersionBlock block{};
    std::memcpy(block.tag, kBlockTag, sizeof block.tag);
    block.fixed = FixedFileInfoOf(*version);
    // Writes exactly one block; the rest of a larger buffer stays as it was.
    std::memcpy(data, &block, sizeof block);
    return TRUE;
}

// No length comes with the block, so the tag is the only check, and data must point to at least a
// whole VersionBlock.
BOOL Query(LPCVOID data, bool root, LPVOID* buffer, UINT* length) {
    if (data == nullptr || buffer == nullptr || length == nullptr ||
        std::memcmp(static_cast<const VersionBlock*>(data)->tag, kBlockTag, sizeof kBlockTag) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!root) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // The result points into the caller's own block: it is not freed separately and lasts only as
    // long as that buffer.
    auto* block = static_cast<VersionBlock*>(const_cast<LPVOID>(data));
    *buffer = &block->fixed;
    *length = sizeof block->fixed;
    return TRUE;
}

}  // namespace

VS_FIXEDFILEINFO FixedFileInfoOf(const facts::FileVersion& version) {
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    // Each DWORD packs two parts of 16 bits: major 10 and minor 2 give 0x000A0002. A low part
    // above 65535 would spill into the high one.
    fixed.dwFileVersionMS = (static_cast<DWORD>(version.major) << 16) | version.minor;
    fixed.dwFileVersionLS = (static_cast<DWORD>(version.build) << 16) | version.revision;
    fixed.dwProductVersionMS = fixed.dwFileVersionMS;
    fixed.dwProductVersionLS = fixed.dwFileVersionLS;
    fixed.dwFileOS = 0x00040004u;  // VOS_NT_WINDOWS32
    fixed.dwFileType = 0x1u;       // VFT_APP
    return fixed;
}

}  // namespace standin

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    return standin::SizeOf(fileName, handle);
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
    // The converted name is a temporary that lives until the full expression ends, which covers
    // the call. Null skips the conversion so that SizeOf can report it and still zero the handle.
    return fileName == nullptr ? standin::SizeOf(nullptr, handle)
                               : standin::SizeOf(standin::Utf16ToUtf8(fileName).c_str(), handle);
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data) {
    return standin::Fill(fileName, size, data);
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
    return fileName == nullptr ? standin::Fill(nullptr, size, data)
                               : standin::Fill(standin::Utf16ToUtf8(fileName).c_str(), size, data);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    // Only a single backslash names the root. Null or a longer path such as
    // "\VarFileInfo\Translation" fails with ERROR_RESOURCE_TYPE_NOT_FOUND if the block itself is
    // valid.
    return standin::Query(block, subBlock != nullptr && std::strcmp(subBlock, "\\") == 0, buffer, length);
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    return standin::Query(block, subBlock != nullptr && std::u16string(subBlock) == u"\\", buffer, length);
}

}  // extern "C"
