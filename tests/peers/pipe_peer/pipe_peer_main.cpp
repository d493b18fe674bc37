// The pipe peer: a second process for the pipe and named-object tests.
//
//   pipe_peer echo NAME INSTANCES   a message pipe server that answers every message with itself
//   pipe_peer die NAME              a server that takes one message and dies without answering
//   pipe_peer hold-mutex NAME       creates and takes a named mutex, holds it until killed or told
//   pipe_peer set-event NAME        opens a named event and sets it
//   pipe_peer wait-event NAME       opens a named event and waits for it
//   pipe_peer msg-echo NAME         a suite message pipe server: replies id + 1, the two parameters
//                                   swapped and the data reversed
// Each prints "ready" once its pipe or object exists (or "failed <error>"), then waits for its standard
// input to close.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/events.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/pipes.h"
#include "platform/win32/unicode.h"

namespace {

void Say(const std::string& line) {
    std::string text = line + "\n";
    (void)!write(1, text.data(), text.size());
}

int Failed(const char* what) {
    Say(std::string("failed ") + what + " " + std::to_string(GetLastError()));
    return 2;
}

// Blocks until the test closes our input (or writes "exit").
void AwaitEnd() {
    char chunk[64];
    while (read(0, chunk, sizeof chunk) > 0) {
    }
}

HANDLE MessageServer(const std::u16string& name, DWORD instances) {
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, instances,
                            65536, 65536, 1000, nullptr);
}

void EchoLoop(HANDLE pipe) {
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) break;
            DWORD written = 0;
            if (!WriteFile(pipe, buffer.data(), got, &written, nullptr)) break;
        }
        DisconnectNamedPipe(pipe);
    }
}

int Echo(const std::u16string& name, DWORD instances) {
    std::vector<HANDLE> pipes;
    for (DWORD i = 0; i < instances; ++i) {
        HANDLE pipe = MessageServer(name, instances);
        if (pipe == INVALID_HANDLE_VALUE) return Failed("CreateNamedPipe");
        pipes.push_back(pipe);
    }
    for (HANDLE pipe : pipes) std::thread(EchoLoop, pipe).detach();
    Say("ready");
    AwaitEnd();
    _exit(0);
}

int Die(const std::u16string& name) {
    HANDLE pipe = MessageServer(name, 1);
    if (pipe == INVALID_HANDLE_VALUE) return Failed("CreateNamedPipe");
    Say("ready");
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return Failed("ConnectNamedPipe");
    char buffer[4096];
    DWORD got = 0;
    ReadFile(pipe, buffer, sizeof buffer, &got, nullptr);
    _exit(3);  // mid-exchange: the client's answer never comes
}

int HoldMutex(const std::u16string& name) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (mutex == nullptr) return Failed("CreateMutex");
    Say("ready");
    AwaitEnd();
    _exit(0);  // still holding it: the next waiter finds it abandoned
}

int SetNamedEvent(const std::u16string& name) {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (event == nullptr) return Failed("OpenEvent");
    if (!SetEvent(event)) return Failed("SetEvent");
    Say("ready");
    CloseHandle(event);
    return 0;
}

int WaitNamedEvent(const std::u16string& name) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (event == nullptr) return Failed("OpenEvent");
    Say("ready");
    if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) return Failed("WaitForSingleObject");
    Say("signalled");
    CloseHandle(event);
    return 0;
}

int MessageEcho(const std::u16string& name) {
    standin::utilsdll::MessagePipeServer server(name, [](const standin::utilsdll::PipeMessage& message) {
        standin::utilsdll::PipeAnswer answer;
        answer.id = message.id + 1;
        answer.value1 = message.param2;
        answer.value2 = message.param1;
        answer.data.assign(message.data.rbegin(), message.data.rend());
        return std::optional<standin::utilsdll::PipeAnswer>(answer);
    });
    if (!server.Started()) return Failed("MessagePipeServer");
    Say("ready");
    AwaitEnd();
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pipe_peer echo|die|hold-mutex|set-event|wait-event NAME [INSTANCES]\n");
        return 64;
    }
    std::string command = argv[1];
    std::u16string name = standin::Utf8ToUtf16(argv[2]);
    if (command == "echo") return Echo(name, argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 1);
    if (command == "die") return Die(name);
    if (command == "hold-mutex") return HoldMutex(name);
    if (command == "set-event") return SetNamedEvent(name);
    if (command == "wait-event") return WaitNamedEvent(name);
    if (command == "msg-echo") return MessageEcho(name);
    std::fprintf(stderr, "pipe_peer: unknown command %s\n", command.c_str());
    return 64;
}
