// Known folders of the user: SHGetKnownFolderPath(FOLDERID_LocalAppData) (its result freed with
// CoTaskMemFree, task_memory.h) and SHGetFolderPathW(CSIDL_LOCAL_APPDATA), and the machine's
// SHGetFolderPathW(CSIDL_PROGRAM_FILES) and the machine's application data, SHGetFolderPathW(CSIDL_COMMON_APPDATA),
// which is "C:\ProgramData" (not created).
//
// The Program Files folder is "C:\Program Files" unless the root's setting file "machine/program_files"
// names another Windows-form folder (SetProgramFilesFolder); it is not created.
//
// The local application-data folder is "C:\Users\<profile>\AppData\Local" (mapped below the root like
// every Windows-form path, and created on first use as a user's profile always has it). The profile name
// is the process's identity (TESSOLINK_SID) until the identity stand-in installs a resolver that knows
// the user's name.
// Left out: every other folder id (E_INVALIDARG / E_FAIL), other users' tokens (a token is refused with
// E_INVALIDARG unless the resolver takes it), KF_FLAG_* other than create.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/hresult.h"
#include "platform/win32/task_memory.h"
#include "platform/win32/types.h"

using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

// {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
#define KF_FLAG_CREATE 0x00008000u

namespace standin {

// The profile folder's name for a token (null: the process's own identity); "" when unknown.
using ProfileNameResolver = std::u16string (*)(HANDLE token);
void SetProfileNameResolver(ProfileNameResolver resolver);

// "C:\Users\<profile>\AppData\Local" of the process's identity.
std::u16string LocalAppDataPath();

// The machine's Program Files folder (Windows form, no trailing "\"), and its setting; an empty folder
// puts the default back. False when the setting cannot be written.
std::u16string ProgramFilesPath();
bool SetProgramFilesFolder(std::u16string_view folder);

}  // namespace standin

extern "C" {
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID folderId, DWORD flags, HANDLE token, PWSTR* path);
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
}
