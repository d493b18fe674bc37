// Files and folders: CreateFile(W/A), ReadFile, WriteFile, FlushFileBuffers, GetFileSize(Ex),
// GetFileAttributes(Ex)(W/A), DeleteFile(W/A), MoveFileExW, ReplaceFileW, CreateDirectory(W/A), SHCreateDirectoryExW and
// MakeSureDirectoryPathExists, on Windows-form paths mapped below the root (paths.h).
//
// Reproduced: creation dispositions; share modes between opens of the same file, in this process and
// across processes: an open asking for an access that an earlier open does not share, or refusing to
// share an access an earlier open has, fails with ERROR_SHARING_VIOLATION (kept with advisory
// open-file-description locks, so a crashed process leaves nothing behind); DeleteFile of a file open
// without FILE_SHARE_DELETE fails the same way; ERROR_FILE_EXISTS / ERROR_ALREADY_EXISTS as Windows sets
// them; synchronous I/O at an OVERLAPPED's offset. Errors are the Win32 codes of the matching errno.
// Device paths ("\\.\pipe\...", "\\.\<device>") go to the opener registered for their prefix.
// While the calling thread impersonates, an open never follows a link as the last path component
// (ERROR_INVALID_NAME) and a file it creates is readable and writable by its owner only: the
// process keeps its own rights, so this stands in for writing with the user's.
// Left out: attributes beyond directory/normal/read-only, alternate streams, file times other than the
// last write. I/O on plain files completes before the call returns, also with an OVERLAPPED (whose
// event is then set), as Windows may complete it.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/handles.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;

namespace standin {

// Opens a device path ("\\.\pipe\name", "\\.\device"); returns a handle, or INVALID_HANDLE_VALUE with
// the last error set.
using DeviceOpener = HANDLE (*)(std::u16string_view path, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition, DWORD flags);

// Registers the opener of every device path that starts with `prefix` (compared without case, e.g.
// u"\\\\.\\pipe\\"); the longest matching prefix wins. A device path nobody opens fails with
// ERROR_FILE_NOT_FOUND.
void RegisterDeviceOpener(const std::u16string& prefix, DeviceOpener opener);

// Creates every folder of a Linux path (mkdir -p) and reports the Win32 error (ERROR_SUCCESS when the
// folder exists afterwards).
DWORD CreateLinuxDirectories(const std::string& path);

// The Win32 error code for an errno value of a file operation.
DWORD Win32ErrorFromErrno(int error);

}  // namespace standin

extern "C" {
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
DWORD GetFileAttributesW(LPCWSTR fileName);
DWORD GetFileAttributesA(LPCSTR fileName);
BOOL DeleteFileW(LPCWSTR fileName);
BOOL DeleteFileA(LPCSTR fileName);
// Moves a file within its volume (file_moves.cpp). Without MOVEFILE_REPLACE_EXISTING an existing target
// fails with ERROR_ALREADY_EXISTS and is left alone, also when another process makes it meanwhile; with
// it the target is replaced at once, so a reader sees the old or the new file and never neither.
// MOVEFILE_WRITE_THROUGH returns once the move is on disk. Left out: other flags
// (ERROR_INVALID_PARAMETER), folders, moves across volumes, and the share modes of open handles.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
// Puts `replacement` in the place of `replaced`, which must exist (ERROR_FILE_NOT_FOUND otherwise), at
// once; the file keeps the replaced file's permissions, as Windows keeps its attributes and security.
// Left out: the backup file and the flags (ERROR_INVALID_PARAMETER when given).
BOOL ReplaceFileW(LPCWSTR replacedFileName, LPCWSTR replacementFileName, LPCWSTR backupFileName, DWORD flags,
                  LPVOID exclude, LPVOID reserved);
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES attributes);
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes);
// MoveFileExW without flags: the new name must not exist yet.
BOOL MoveFileA(LPCSTR existingName, LPCSTR newName);
BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName);
// Creates every folder of the path up to its last "\" (the text after it is a file name); TRUE when they
// all exist afterwards.
BOOL MakeSureDirectoryPathExists(PCSTR path);
// Creates the folder and every missing parent: ERROR_SUCCESS, ERROR_ALREADY_EXISTS (the folder was there),
// ERROR_FILE_EXISTS (a file has that name), ERROR_BAD_PATHNAME (not an absolute path), or the failure.
int SHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES* attributes);
}
