/*
 * Runs one test of the current program in a new process and collects its exit code and standard
 * output. The environment is copied into a map, adjusted there and turned back into the array that
 * posix_spawn takes. Output goes to a file below the root, which is read once the child has ended
 * and then removed.
 */
#include "tests/crypto/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/root.h"
#include "tests/support/test_environment.h"

extern char** environ;

namespace cryptotest {

ChildResult RunChildTest(const std::string& test, const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const char* equals = std::strchr(*e, '=');
        if (equals != nullptr) variables[std::string(*e, static_cast<size_t>(equals - *e))] = equals + 1;
    }
    // Set before the extra variables are applied, so a caller can still override or remove it.
    variables[standin::kRootVariable] = standin::Root();  // not a template: the child leaves it in place
    for (const auto& [name, value] : extra) {
        if (value.empty()) {
            variables.erase(name);
        } else {
            variables[name] = value;
        }
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken after the list of texts is complete, because growing the vector would
    // move the strings and leave them dangling.
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    std::vector<char*> argv = {program.data(), filter.data(), nullptr};

    // The parent's process id keeps parents that share a root from writing to the same file.
    const std::string outputPath = standin::RootPath("child-output-" + std::to_string(getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The result still holds its initial exit code of -1, as it does when the child is ended by a
    // signal.
    if (spawned != 0) return result;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.output = testenv::ReadFile(outputPath);
    unlink(outputPath.c_str());
    return result;
}

std::string ChildValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace cryptotest
