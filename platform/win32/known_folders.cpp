/*
 * Builds Windows-form folder paths and hands them out through two shell calls. Both get local
 * application data from FolderFor, which takes the profile name from the installed resolver or,
 * without one, from DefaultProfileName, and creates the mapped Linux directory before returning
 * the Windows path. Program Files comes from a setting file that is read again on each call, so a
 * change needs no restart. An empty string from FolderFor means failure, which the shell calls
 * turn into an HRESULT.
 */
#include "platform/win32/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

std::atomic<ProfileNameResolver> g_resolver{nullptr};

// Until the identity stand-in knows user names, the profile folder is named after the process's SID
// (or, outside the tests and without one, after the Linux user).
std::u16string DefaultProfileName() {
    std::string name = EnvironmentValue(kIdentityVariable);
    if (name.empty()) {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        // The entry's strings lie in the local buffer, so the name is copied out before the block
        // ends.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) name = found->pw_name;
    }
    if (name.empty()) name = "user";
    for (char& c : name) {
        // Keeps the name a single path component: "a:b\c" becomes "a_b_c". The unsigned cast
        // spares UTF-8 bytes above 0x7F, which a signed char would make negative and so less than
        // 0x20.
        if (std::strchr("<>:\"/\\|?*", c) != nullptr || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    return Utf8ToUtf16(name);
}

// The folder for a token, created as a profile always has it; "" when the token's user is unknown.
std::u16string FolderFor(HANDLE token) {
    std::u16string profile;
    ProfileNameResolver resolver = g_resolver.load(std::memory_order_acquire);
    // Once installed, a resolver also answers for the null token; its empty answer is final and
    // does not fall back to the default name.
    if (resolver != nullptr) {
        profile = resolver(token);
    } else if (token == nullptr) {
        profile = DefaultProfileName();
    }
    if (profile.empty()) return {};
    std::u16string folder = u"C:\\Users\\" + profile + u"\\AppData\\Local";
    std::string mapped;
    if (MapWindowsPath(folder, mapped) != ERROR_SUCCESS || CreateLinuxDirectories(mapped) != ERROR_SUCCESS) return {};
    return folder;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace

void SetProfileNameResolver(ProfileNameResolver resolver) { g_resolver.store(resolver, std::memory_order_release); }

std::u16string LocalAppDataPath() { return FolderFor(nullptr); }

std::u16string ProgramFilesPath() {
    std::ifstream in(RootPath("machine/program_files"), std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    std::string folder = text.str();
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    return folder.empty() ? std::u16string(u"C:\\Program Files") : Utf8ToUtf16(folder);
}

bool SetProgramFilesFolder(std::u16string_view folder) {
    const std::string path = RootPath("machine/program_files", true);
    // Removing an absent file fails, so the second test counts a setting that was already gone as
    // success.
    if (folder.empty()) return std::remove(path.c_str()) == 0 || !std::ifstream(path);
    // The text goes to a neighbouring file that is renamed over the setting, so a reader finds the
    // old or the new one. The inner block closes the stream before the rename.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Utf16ToUtf8(folder);
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace standin

extern "C" HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID folderId, DWORD, HANDLE token, PWSTR* path) {
    if (path == nullptr) return E_INVALIDARG;
    *path = nullptr;
    if (!standin::SameGuid(folderId, FOLDERID_LocalAppData)) return E_INVALIDARG;
    std::u16string folder = standin::FolderFor(token);
    // With a token, a directory that cannot be created also ends as E_INVALIDARG; E_FAIL is kept
    // for the process's own folder.
    if (folder.empty()) return token != nullptr ? E_INVALIDARG : E_FAIL;
    auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((folder.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
    *path = copy;
    return S_OK;
}

namespace {
constexpr char16_t kCommonAppData[] = u"C:\\ProgramData";
}  // namespace

extern "C" HRESULT SHGetFolderPathW(HWND, int folder, HANDLE token, DWORD, LPWSTR path) {
    if (path == nullptr) return E_INVALIDARG;
    path[0] = 0;
    // Masking lets a caller add the create flag: 0x8026 becomes 0x0026.
    if ((folder & ~CSIDL_FLAG_CREATE) == CSIDL_PROGRAM_FILES) {
        const std::u16string programFiles = standin::ProgramFilesPath();
        if (programFiles.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        std::memcpy(path, programFiles.c_str(), (programFiles.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    if ((folder & ~CSIDL_FLAG_CREATE) == CSIDL_COMMON_APPDATA) {
        std::memcpy(path, kCommonAppData, sizeof kCommonAppData);
        return S_OK;
    }
    if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_LOCAL_APPDATA) return E_INVALIDARG;
    std::u16string found = standin::FolderFor(token);
    if (found.empty()) return token != nullptr ? E_INVALIDARG : E_FAIL;
    // The caller's buffer has no size argument and is taken to hold MAX_PATH characters, so the
    // longest path that fits has MAX_PATH - 1 plus the terminator.
    if (found.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(path, found.c_str(), (found.size() + 1) * sizeof(WCHAR));
    return S_OK;
}
