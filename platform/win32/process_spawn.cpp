/*
 * Runs a Linux executable through posix_spawn and turns the outcome into Windows error codes.
 * ProgramFileExists takes a Windows path and maps it itself, while SpawnProgram expects paths that
 * are already mapped.
 */
#include "platform/win32/process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"

extern char** environ;

namespace standin {

// stat follows links, so a link to a regular file counts, while a directory does not.
bool ProgramFileExists(const std::u16string& windowsPath) {
    std::string linuxPath;
    struct stat info {};
    return MapWindowsPath(windowsPath, linuxPath) == ERROR_SUCCESS && ::stat(linuxPath.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

DWORD SpawnProgram(const std::string& linuxProgram, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory, bool detached, pid_t& pid) {
    // Checked before spawning because a missing directory would otherwise come back as ENOENT, the
    // same code as a missing program.
    if (!workingDirectory.empty()) {
        struct stat info {};
        if (::stat(workingDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ERROR_DIRECTORY;
    }
    // argv needs writable, null-terminated strings. The pointers refer into `texts`, which must
    // not change or go away before posix_spawn returns.
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error stays shared with this process unless the child is detached.
    if (detached) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    if (detached) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const int spawned = posix_spawn(&pid, linuxProgram.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned == 0) return ERROR_SUCCESS;
    return spawned == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
}

}  // namespace standin
