/*
 * Wraps registry calls in short functions and runs a separate helper program whose standard output
 * comes back through a pipe. The setters and getters pass a status back to the caller and assert
 * nothing themselves, so a test can expect an error code as easily as success. ActAs changes the
 * calling thread's identity from construction to destruction, and registry calls made in between
 * run as that user. RunHelper builds on StartHelper by draining the pipe and reaping the child; a
 * direct caller of StartHelper must do both itself.
 */
#include "tests/registry/registry_test_util.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/win32/identity_control.h"
#include "platform/win32/root.h"
#include "platform/win32/token.h"

extern char** environ;

namespace regtest {

ActAs::ActAs(const char* sid, int role) {
    standin::identity::control::AddUser(sid, std::string("test-") + sid, static_cast<standin::identity::Role>(role));
    token_ = standin::identity::control::CreateUserToken(sid);
    // Impersonation belongs to one thread, so the object must be destroyed on the thread that made
    // it, or RevertToSelf acts on the wrong one.
    ImpersonateLoggedOnUser(token_);
}

ActAs::~ActAs() {
    RevertToSelf();
    CloseHandle(token_);
}

LSTATUS Create(HKEY root, const char16_t* path, Key& out, REGSAM desired, DWORD options) {
    return RegCreateKeyExW(root, path, 0, nullptr, options, desired, nullptr, out.Out(), nullptr);
}

LSTATUS Open(HKEY root, const char16_t* path, Key& out, REGSAM desired) {
    return RegOpenKeyExW(root, path, 0, desired, out.Out());
}

LSTATUS SetBytes(HKEY key, const char16_t* name, DWORD type, const std::vector<uint8_t>& bytes) {
    return RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

std::vector<uint8_t> Utf16Bytes(const std::u16string& text, bool terminated) {
    // The zero fill supplies the terminator: "text" gives 10 bytes with it and 8 without.
    std::vector<uint8_t> bytes((text.size() + (terminated ? 1 : 0)) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

LSTATUS SetString(HKEY key, const char16_t* name, const std::u16string& text) {
    return SetBytes(key, name, REG_SZ, Utf16Bytes(text, true));
}

LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

Value Read(HKEY key, const char16_t* name) {
    Value value;
    DWORD size = 0;
    // With no buffer the call just reports the size, which the second call then reads into.
    value.status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
    if (value.status != ERROR_SUCCESS) return value;
    value.bytes.resize(size);
    value.status = RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
    value.bytes.resize(size);
    return value;
}

std::vector<std::u16string> SubKeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // In and out: capacity going in, name length without terminator coming out, hence the
        // reset on each round.
        DWORD length = 256;
        LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

namespace {

std::string HelperPath() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.find_last_of('/')) + "/registry_test_helper";
}

}  // namespace

int StartHelper(const std::vector<std::string>& arguments, int& readEnd) {
    standin::Root();  // made now at the latest, so the helper inherits this root and does not make its own
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string program = HelperPath();
    std::vector<char*> argv{program.data()};
    // argv needs writable char pointers, and these strings must stay alive until posix_spawn
    // returns.
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, its reads would never reach end of file.
    close(pipeEnds[1]);
    if (result != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    readEnd = pipeEnds[0];
    return pid;
}

int RunHelper(const std::vector<std::string>& arguments, std::string* output) {
    int readEnd = -1;
    int pid = StartHelper(arguments, readEnd);
    if (pid < 0) return -1;
    std::string text;
    char buffer[4096];
    // Drain before waiting: a child that fills the pipe would block in write while the parent sat
    // in waitpid.
    ssize_t n;
    while ((n = read(readEnd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) *output = text;
    // A helper ended by a signal gives -1, as does one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace regtest
