/*
 * Runs the double as a child process over two pipes joined to its standard input and output, and
 * speaks to it in lines. The constructor merges the environment, spawns the child and waits for
 * its first line; after that each command is written and its answer read back. Bytes read past a
 * line stay in buffered_ for the next read, so an answer left unread would be taken for that of
 * the following command.
 */
#include "tests/peers/tunnel_service/tunnel_service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/win32/root.h"

extern char** environ;

namespace peers {
namespace {

// Bounds each wait for more bytes, not the whole line. It exceeds the 10 seconds a dump may block
// by default, so a late answer still arrives.
constexpr int kLineLimitMs = 20000;

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

TunnelServiceProcess::TunnelServiceProcess(std::vector<std::string> environment, std::vector<std::string> arguments) {
    environment.push_back(std::string(standin::kRootVariable) + "=" + standin::Root());
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& own : environment) replaced = replaced || NameOf(own) == NameOf(*entry);
        if (!replaced) merged.emplace_back(*entry);
    }
    merged.insert(merged.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // These pointers lead into the strings of merged, which must stay unchanged until the spawn.
    for (std::string& entry : merged) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = TUNNEL_SERVICE_DOUBLE_PROGRAM;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the parent's ends out of the child: if it held the write end of its own
    // input, it would never see end of file. The dup2 copies on 0 and 1 stay open.
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    ready_ = pid_ > 0 && ReadLine() == "ready";
}

TunnelServiceProcess::~TunnelServiceProcess() {
    // Must come before waitpid: the child ends only when its input closes.
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) close(output_);
}

std::string TunnelServiceProcess::ReadLine() {
    for (;;) {
        const size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        pollfd ready{output_, POLLIN, 0};
        // An empty string stands for a time-out, end of file or a read error as well as for an
        // empty line.
        if (output_ < 0 || poll(&ready, 1, kLineLimitMs) != 1) return "";
        char chunk[4096];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got <= 0) return "";
        buffered_.append(chunk, static_cast<size_t>(got));
    }
}

void TunnelServiceProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t wrote = write(input_, text.data() + sent, text.size() - sent);
        if (wrote <= 0) return;
        sent += static_cast<size_t>(wrote);
    }
}

std::string TunnelServiceProcess::Command(const std::string& command) {
    WriteLine(command);
    return ReadLine();
}

std::vector<TunnelRequest> TunnelServiceProcess::Dump(size_t least) {
    WriteLine("dump " + std::to_string(least));
    std::vector<TunnelRequest> requests;
    for (;;) {
        const std::string line = ReadLine();
        if (line.empty() || line == "end") return requests;
        // "request SEQ HEX"
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        TunnelRequest request;
        // In "request 7 0A" the spaces are at 7 and 9, so the number is the one character from 8.
        request.sequence = static_cast<uint32_t>(std::stoul(line.substr(first + 1, second - first - 1)));
        if (!FromHex(line.substr(second + 1), request.bytes.bytes, sizeof request.bytes.bytes)) continue;
        request.decoded = DecodeRequest(request.bytes);
        requests.push_back(request);
    }
}

}  // namespace peers
