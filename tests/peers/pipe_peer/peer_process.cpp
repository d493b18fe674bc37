/*
 * Starts a child program with pipes on its standard input and output and exchanges text lines with
 * it. The constructor builds the environment and spawns; ReadLine and WriteLine then carry the
 * conversation until Finish closes the input and reaps the child. Children are expected to exit
 * when their input ends, because Finish waits without a time limit.
 */
#include "tests/peers/pipe_peer/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/win32/root.h"

extern char** environ;

namespace pipepeer {
namespace {

constexpr int kReadLimitMs = 20000;

std::string VariableName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

PeerProcess::PeerProcess(std::vector<std::string> arguments, std::vector<std::string> environment)
    : PeerProcess(PIPE_PEER_PROGRAM, std::move(arguments), std::move(environment)) {}

PeerProcess::PeerProcess(std::string program, std::vector<std::string> arguments,
                         std::vector<std::string> environment) {
    environment.push_back(std::string(standin::kRootVariable) + "=" + standin::Root());
    std::vector<std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        bool replaced = false;
        // The caller's entries win: with "A=2" passed in, an inherited "A=1" is dropped rather
        // than left as a duplicate.
        for (const std::string& own : environment) replaced = replaced || VariableName(own) == VariableName(entry);
        if (!replaced) merged.push_back(entry);
    }
    merged.insert(merged.end(), environment.begin(), environment.end());
    // Pointers are taken only once `merged` is complete, since growing it could move the strings.
    std::vector<char*> envp;
    for (std::string& entry : merged) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int toPeer[2];
    int fromPeer[2];
    // Close-on-exec keeps the child from inheriting the parent's ends; holding the write end of
    // its own input, it would never see that input close. The copies made on 0 and 1 stay open.
    if (pipe2(toPeer, O_CLOEXEC) != 0) return;
    if (pipe2(fromPeer, O_CLOEXEC) != 0) {
        close(toPeer[0]);
        close(toPeer[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // With the child's ends closed here, a read reports the end once the child has exited.
    close(toPeer[0]);
    close(fromPeer[1]);
    input_ = toPeer[1];
    output_ = fromPeer[0];
}

PeerProcess::~PeerProcess() {
    Finish();
    if (output_ >= 0) close(output_);
}

// Returns one line and keeps the rest: "ready\nsta" gives "ready" and leaves "sta" for the next
// call. An empty result can mean a blank line, the time limit, an error or the end of output. The
// limit applies to each wait, not to the whole line.
std::string PeerProcess::ReadLine() {
    for (;;) {
        size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        pollfd ready{output_, POLLIN, 0};
        if (output_ < 0 || poll(&ready, 1, kReadLimitMs) != 1) return "";
        char chunk[256];
        ssize_t n = read(output_, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffered_.append(chunk, static_cast<size_t>(n));
    }
}

void PeerProcess::WriteLine(const std::string& line) {
    if (input_ < 0) return;
    std::string text = line + "\n";
    (void)!write(input_, text.data(), text.size());
}

void PeerProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the killed child; its output stays open, so text it wrote before can still be read.
    Finish();
}

int PeerProcess::Finish() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t reaped = waitpid(pid_, &status, 0);
    // Forgetting the id makes a second Finish return -1 and keeps Kill from hitting a reused
    // process id.
    pid_ = -1;
    if (reaped <= 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace pipepeer
