// The suite's message pipes: one request and its reply (MsgPipe_SendRecv), or one posted message
// (MsgPipe_PostMessage), on a named pipe "\\.\pipe\NAME".
//
// On the pipe each message is one record of this library's own framing (msgpipe_wire.h); the data the
// caller passes travels unchanged. A test-control route (msgpipe_control.h) can answer a pipe in this
// process instead, or fail it; every call is recorded (the most recent ones are kept). Peers in another
// process serve a pipe with MessagePipeServer (msgpipe_control.h).
//
// Results: 0 when the exchange (or post) was made; negative for a transport failure:
//   -1 nobody serves the pipe, -2 it stayed busy for the whole time-out, -3 the time-out passed while
//   writing or waiting for the reply, -4 the pipe broke, -5 the reply was not a reply of this framing,
//   -6 the reply's data is larger than the caller's buffer (the needed size is stored), -7 bad arguments.
// A time-out of 0 means 5000 ms, -1 none; every wait keeps to the stand-in clock.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

struct MSGPIPE_REQUEST {
    DWORD id;
    DWORD param1;
    DWORD param2;
    const void* data;  // null with a length of 0 for none
    DWORD dataLength;  // bytes
};

struct MSGPIPE_REPLY {
    DWORD id;      // filled by the call
    DWORD value1;  // filled by the call
    DWORD value2;  // filled by the call
    void* data;    // the reply data's buffer; null for none
    uint64_t* dataLength;  // in: the buffer's capacity in bytes; out: the length received (null for none)
};

inline constexpr int kMsgPipeNotServed = -1;
inline constexpr int kMsgPipeBusy = -2;
inline constexpr int kMsgPipeTimedOut = -3;
inline constexpr int kMsgPipeBroken = -4;
inline constexpr int kMsgPipeBadReply = -5;
inline constexpr int kMsgPipeReplyTooLarge = -6;
inline constexpr int kMsgPipeBadArguments = -7;

extern "C" {
int MsgPipe_SendRecv(const WCHAR* pipe, const MSGPIPE_REQUEST* request, MSGPIPE_REPLY* reply, int timeoutMs);
int MsgPipe_PostMessage(const WCHAR* pipe, DWORD message, DWORD param1, DWORD param2, const void* data, DWORD size);
}
