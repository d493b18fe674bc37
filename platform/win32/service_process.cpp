/*
 * Starts, finds and stops background processes by service name. The state is one small text file
 * per name below the root, read afresh by each query, so nothing is cached in memory. Starting
 * splits the command line, maps the program to a Linux path, spawns it and writes its pid and
 * kernel start time. Later calls read that record and compare it with /proc before they rely on
 * the pid. Stopping only signals and sets a flag in the record, which stays until it is dropped or
 * a new start replaces it.
 */
#include "platform/win32/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"
#include "platform/win32/process_spawn.h"
#include "platform/win32/root.h"
#include "platform/win32/service_manager.h"
#include "platform/win32/unicode.h"

namespace standin::services {
namespace {

// Stored as one line of three numbers, pid, start time and stop flag, such as "4120 887213 0".
// ReadRecord and WriteRecord must keep the same order.
struct ProcessRecord {
    pid_t pid = 0;
    unsigned long long startTime = 0;
    bool stopRequested = false;
};

// Lowercases ASCII letters only, so "Spooler" and "SPOOLER" share services/spooler.pid, while
// other UTF-8 bytes keep their case.
std::string RecordPath(const std::u16string& name) {
    std::string file = Utf16ToUtf8(name);
    for (char& c : file) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return RootPath("services/" + file + ".pid", true);
}

// The start time (field 22 of /proc/<pid>/stat) and state of a process; false when it does not exist.
bool ProcessFacts(pid_t pid, unsigned long long& startTime, char& state) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) {
        return false;
    }
    // The second field is the command name in parentheses, which may itself hold blanks or a ')',
    // so only the last ')' marks its end.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    // Skips the parenthesis and the blank after it, so the first token read is the state, field 3,
    // and the loop counts on from 4.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    fields >> state;
    for (int index = 4; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            startTime = std::stoull(field);
            return true;
        }
    }
    return false;
}

// A missing or incomplete record reads as no record. Pids of zero or below are refused as well,
// because kill would take them as a process group.
bool ReadRecord(const std::u16string& name, ProcessRecord& record) {
    std::ifstream in(RecordPath(name));
    int stop = 0;
    if (!(in >> record.pid >> record.startTime >> stop) || record.pid <= 0) {
        return false;
    }
    record.stopRequested = stop != 0;
    return true;
}

bool WriteRecord(const std::u16string& name, const ProcessRecord& record) {
    const std::string path = RecordPath(name);
    // The pid in the temporary name keeps two writing processes from sharing one temporary file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << record.pid << ' ' << record.startTime << ' ' << (record.stopRequested ? 1 : 0) << '\n';
        if (!out) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // The stream is closed by now, so its buffer has been written out. The rename then swaps the
    // file in one step, and a reader sees the old record or the new one, not half of it.
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

bool RecordLives(const ProcessRecord& record) {
    unsigned long long startTime = 0;
    char state = '?';
    if (!ProcessFacts(record.pid, startTime, state) || startTime != record.startTime) {
        return false;
    }
    // A zombie keeps its /proc entry and its start time, so the test above passes and the state
    // has to decide.
    if (state == 'Z' || state == 'X') {
        ::waitpid(record.pid, nullptr, WNOHANG);  // our own child: reap it
        return false;
    }
    return true;
}

// Arguments after the program: blank-separated, double quotes grouping.
std::vector<std::u16string> SplitArguments(const std::u16string& text) {
    std::vector<std::u16string> out;
    std::u16string current;
    bool quoted = false;
    // Tells an empty quoted argument from no argument: a "" b gives three arguments, the middle
    // one empty, while a run of blanks adds none.
    bool any = false;
    for (char16_t c : text) {
        if (c == u'"') {
            // Quotes switch grouping on and off inside a word too and are dropped, so ab"c d"e
            // becomes the single argument abc de.
            quoted = !quoted;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (any) {
                out.push_back(std::move(current));
                current.clear();
                any = false;
            }
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no blank behind it to end it; one with an unclosed quote also ends
    // here.
    if (any) {
        out.push_back(std::move(current));
    }
    return out;
}

}  // namespace

bool SplitCommandLine(const std::u16string& commandLine, bool (*exists)(const std::u16string&),
                      std::u16string& program, std::vector<std::u16string>& arguments) {
    const size_t start = commandLine.find_first_not_of(u" \t");
    if (start == std::u16string::npos) {
        return false;
    }
    const std::u16string text = commandLine.substr(start);
    if (text[0] == u'"') {
        const size_t close = text.find(u'"', 1);
        // Without a closing quote, all the remaining text is the program and there are no
        // arguments.
        program = text.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
        arguments = close == std::u16string::npos ? std::vector<std::u16string>{}
                                                  : SplitArguments(text.substr(close + 1));
        return !program.empty() && exists(program);
    }
    // Tries ever longer prefixes. For C:\Program Files\app.exe -k x it asks for C:\Program, then
    // C:\Program Files\app.exe; if that exists, the arguments are -k and x.
    for (size_t space = text.find(u' ');; space = text.find(u' ', space + 1)) {
        const std::u16string candidate = text.substr(0, space);
        if (exists(candidate)) {
            program = candidate;
            arguments = space == std::u16string::npos ? std::vector<std::u16string>{}
                                                      : SplitArguments(text.substr(space + 1));
            return true;
        }
        // The whole text was the last candidate. Leaving here also keeps space + 1 from wrapping
        // to 0 and starting the search again.
        if (space == std::u16string::npos) {
            return false;
        }
    }
}

DWORD StartServiceProcess(const std::u16string& name, const std::u16string& commandLine,
                          const std::vector<std::u16string>& extraArguments) {
    std::u16string program;
    std::vector<std::u16string> arguments;
    if (!SplitCommandLine(commandLine, ProgramFileExists, program, arguments)) {
        return ERROR_FILE_NOT_FOUND;
    }
    std::string linuxProgram;
    if (MapWindowsPath(program, linuxProgram) != ERROR_SUCCESS) {
        return ERROR_FILE_NOT_FOUND;
    }
    // The mapped Linux path goes in as argv[0], then the arguments of the command line, then the
    // extra ones.
    std::vector<std::string> argvText{linuxProgram};
    for (const auto& argument : arguments) {
        argvText.push_back(Utf16ToUtf8(argument));
    }
    for (const auto& argument : extraArguments) {
        argvText.push_back(Utf16ToUtf8(argument));
    }
    pid_t pid = 0;
    if (DWORD spawned = SpawnProgram(linuxProgram, argvText, std::string(), true, pid); spawned != ERROR_SUCCESS) {
        return spawned;
    }
    ProcessRecord record;
    record.pid = pid;
    char state = '?';
    // Without a record no later call could find or stop the process, so it is terminated and the
    // start fails.
    if (!ProcessFacts(pid, record.startTime, state) || !WriteRecord(name, record)) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return ERROR_SERVICE_NO_THREAD;
    }
    return ERROR_SUCCESS;
}

bool IsServiceProcessRunning(const std::u16string& name) {
    ProcessRecord record;
    return ReadRecord(name, record) && RecordLives(record);
}

// Looks at the flag alone, not at whether the process lives, so the answer stays true after the
// process has ended. A new start writes the flag as 0 again.
bool StopWasRequested(const std::u16string& name) {
    ProcessRecord record;
    return ReadRecord(name, record) && record.stopRequested;
}

// Returns once the signal is sent, without waiting for the end; IsServiceProcessRunning tells when
// the process is gone.
DWORD StopServiceProcess(const std::u16string& name) {
    ProcessRecord record;
    if (!ReadRecord(name, record) || !RecordLives(record)) {
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    if (::kill(record.pid, SIGTERM) != 0) {
        // Errors other than EPERM count as not active, for example when the process ended after
        // the check above.
        return errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_SERVICE_NOT_ACTIVE;
    }
    // Set only after kill succeeded, so a refused signal leaves the record unchanged.
    record.stopRequested = true;
    WriteRecord(name, record);
    return ERROR_SUCCESS;
}

void ForgetServiceProcess(const std::u16string& name) {
    ::unlink(RecordPath(name).c_str());
}

// 0 means no live process and cannot be mistaken for a pid, since ReadRecord refuses pids of zero
// or below.
DWORD RecordedPid(const std::u16string& serviceName) {
    ProcessRecord record;
    return ReadRecord(serviceName, record) && RecordLives(record) ? static_cast<DWORD>(record.pid) : 0;
}

}  // namespace standin::services
