// The test-control interface of the utility library's messaging (message pipes, the GUI pipe, the tunnel
// table, process launches), and the server side of the message pipes for test doubles.
//
// Routes, failures and call records belong to the process (the records in a window of the most recent
// ones, platform/win32/recent_records.h); the tunnel table lives in the library's
// settings under the root, so a double in another process can drive it. Pipe names compare without case,
// as on Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace standin::utilsdll {

// --- message pipes ----------------------------------------------------------------------------------------

// One message as the serving side sees it.
struct PipeMessage {
    bool expectsReply = false;  // MsgPipe_SendRecv; false for a post
    DWORD id = 0;
    DWORD param1 = 0;
    DWORD param2 = 0;
    std::vector<uint8_t> data;
    uint64_t replyCapacity = 0;  // the caller's reply-data buffer, in bytes
};

// The answer to a MsgPipe_SendRecv.
struct PipeAnswer {
    DWORD id = 0;
    DWORD value1 = 0;
    DWORD value2 = 0;
    std::vector<uint8_t> data;
};

// Answers a message; nothing means "no answer" (the caller's exchange then fails as a broken pipe).
// The answer to a post is not used.
using PipeHandler = std::function<std::optional<PipeAnswer>(const PipeMessage&)>;

// Answers every call on `pipe` in this process, in the calling thread, instead of the real pipe.
void RouteMessagePipe(const std::u16string& pipe, PipeHandler handler);
// Makes every call on `pipe` (MsgPipe_*, PostMessageGui, CheckGuiPipe) return `result` without trying.
void FailMessagePipe(const std::u16string& pipe, int result);
// Back to the real pipe.
void ClearMessagePipe(const std::u16string& pipe);

struct MessageCall {
    std::string function;  // "MsgPipe_SendRecv", "MsgPipe_PostMessage", "PostMessageGui", "CheckGuiPipe"
    std::u16string pipe;
    DWORD id = 0;
    DWORD param1 = 0;
    DWORD param2 = 0;
    std::vector<uint8_t> data;
    int timeoutMs = 0;  // as passed (MsgPipe_SendRecv)
    int result = 0;
};

std::vector<MessageCall> MessageCalls();
void ClearMessageCalls();

// Serves `pipe` ("\\.\pipe\NAME") in this process over the real named pipe, for clients in any process,
// until destroyed. Started() is false when the pipe could not be created.
class MessagePipeServer {
public:
    MessagePipeServer(std::u16string pipe, PipeHandler handler, int instances = 2);
    ~MessagePipeServer();
    MessagePipeServer(const MessagePipeServer&) = delete;
    MessagePipeServer& operator=(const MessagePipeServer&) = delete;
    bool Started() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// --- GUI pipe -------------------------------------------------------------------------------------------

// What CheckGuiPipe answers for `pipe` (0 ready, -5 gone), instead of looking at the pipe; nothing
// restores the look.
void SetGuiPipeState(const std::u16string& pipe, std::optional<int> state);

// --- tunnel table ---------------------------------------------------------------------------------------

// The state vpn_get_tunnel_status reports for a tunnel (2 up, 0 down); false when it cannot be stored.
bool SetTunnelState(const std::u16string& tunnel, int32_t state);
bool RemoveTunnel(const std::u16string& tunnel);

// --- process launches -----------------------------------------------------------------------------------

struct LaunchedProcess {
    DWORD session = 0;
    std::u16string commandLine;
    DWORD pid = 0;  // the simulated process made for it
};

std::vector<LaunchedProcess> LaunchedProcesses();
void ClearLaunchedProcesses();
// Makes CreateProcessInSession return `result` (negative) from now on; nothing lets it succeed again.
void FailProcessLaunch(std::optional<int> result);

}  // namespace standin::utilsdll
