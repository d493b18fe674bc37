/*
 * Starts a program on the slave side of a pseudo-terminal and plays its user from the master side.
 * Type writes to the master, ReadUntil gathers what the program shows in shown_ and hands it out
 * marker by marker, and Finish reaps the program. If any setup step fails, pid_ stays -1, so
 * callers check Started before they go on. The destructor kills and reaps a program that Finish
 * has not yet collected.
 */
#include "tests/platform/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/win32/root.h"

extern char** environ;

namespace platformtest {

TerminalSession::TerminalSession(std::vector<std::string> argv) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* slave = ptsname(master_);
    if (slave == nullptr) return;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // A new session opening the terminal first makes it its controlling terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 0, slave, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    // The program shares this process's root, as every peer of a test does.
    const std::string rootEntry = std::string(standin::kRootVariable) + "=" + standin::Root();
    // The entry for this process's root goes in first and an inherited one is skipped, so the
    // child finds exactly one.
    std::vector<std::string> entries{rootEntry};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind(std::string(standin::kRootVariable) + "=", 0) != 0) entries.emplace_back(*e);
    }
    std::vector<char*> envp;
    // The pointers refer into the strings of entries, so that vector must not grow from here until
    // the spawn.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

TerminalSession::~TerminalSession() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Finish();
    }
    if (master_ >= 0) close(master_);
}

void TerminalSession::Type(const std::string& text) { (void)!write(master_, text.data(), text.size()); }

std::string TerminalSession::ReadUntil(const std::string& marker, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        size_t at = shown_.find(marker);
        if (at != std::string::npos) {
            std::string text = shown_.substr(0, at + marker.size());
            // Text after the marker stays in shown_ for the next call, even if it arrived in the
            // same read.
            shown_.erase(0, at + marker.size());
            return text;
        }
        // The time left is worked out anew on each turn, so the limit covers the whole call and
        // not each read.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) != 1) return {};
        char chunk[256];
        ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) return {};
        shown_.append(chunk, static_cast<size_t>(n));
    }
}

int TerminalSession::Finish() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t reaped = waitpid(pid_, &status, 0);
    // Once reaped, the number may be reused by the system; forgetting it keeps the destructor from
    // killing a stranger.
    pid_ = -1;
    return reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platformtest
