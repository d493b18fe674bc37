// MsgPipe_SendRecv and MsgPipe_PostMessage.
#include <cstring>

#include "platform/suite/utilsdll/msgpipe.h"
#include "platform/suite/utilsdll/msgpipe_routes.h"
#include "platform/suite/utilsdll/msgpipe_transport.h"

namespace {

using standin::utilsdll::MessageCall;
using standin::utilsdll::PipeAnswer;
using standin::utilsdll::PipeMessage;

// Copies the caller's data, so the message stays valid on its own. Null data or a size of 0 leaves
// the vector empty without touching the pointer, which lets PostRecorded build its message before
// it has checked the arguments.
PipeMessage MessageOf(bool expectsReply, DWORD id, DWORD param1, DWORD param2, const void* data, DWORD size) {
    PipeMessage message;
    message.expectsReply = expectsReply;
    message.id = id;
    message.param1 = param1;
    message.param2 = param2;
    if (data != nullptr && size != 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        message.data.assign(bytes, bytes + size);
    }
    return message;
}

// Returns the result it was given, so each exit of the callers can record and return in one
// statement. The record is added once the outcome is known: a call that a route handler makes
// while answering another is therefore listed before the outer one. A null pipe is recorded as an
// empty name.
int Recorded(const char* function, const WCHAR* pipe, const PipeMessage& message, int timeoutMs, int result) {
    MessageCall call;
    call.function = function;
    if (pipe != nullptr) call.pipe = pipe;
    call.id = message.id;
    call.param1 = message.param1;
    call.param2 = message.param2;
    call.data = message.data;
    call.timeoutMs = timeoutMs;
    call.result = result;
    standin::utilsdll::detail::RecordCall(std::move(call));
    return result;
}

}  // namespace

namespace standin::utilsdll::detail {

// Posts one message (MsgPipe_PostMessage and PostMessageGui), recorded under `function`.
int PostRecorded(const char* function, const WCHAR* pipe, DWORD message, DWORD param1, DWORD param2,
                 const void* data, DWORD size) {
    PipeMessage posted = MessageOf(false, message, param1, param2, data, size);
    if (pipe == nullptr || (data == nullptr && size != 0)) return Recorded(function, pipe, posted, 0, kMsgPipeBadArguments);
    PipeAnswer unused;
    // The 0 selects the default time-out, and it is also what the record shows for a post.
    return Recorded(function, pipe, posted, 0, Exchange(pipe, posted, 0, &unused));
}

}  // namespace standin::utilsdll::detail

// Checks the arguments, runs the exchange into a local answer and copies to the caller's reply
// only when the data fits, so a failed call leaves id, the values and the data buffer as they
// were.
extern "C" int MsgPipe_SendRecv(const WCHAR* pipe, const MSGPIPE_REQUEST* request, MSGPIPE_REPLY* reply,
                                int timeoutMs) {
    if (pipe == nullptr || request == nullptr || reply == nullptr ||
        (request->data == nullptr && request->dataLength != 0) ||
        (reply->data != nullptr && reply->dataLength == nullptr)) {
        // The request may be null here, so an empty message is recorded in its place.
        return Recorded("MsgPipe_SendRecv", pipe, PipeMessage{}, timeoutMs, kMsgPipeBadArguments);
    }
    PipeMessage message =
        MessageOf(true, request->id, request->param1, request->param2, request->data, request->dataLength);
    // Without a data buffer the capacity is 0 whatever dataLength holds, so only an answer without
    // data can then succeed.
    uint64_t capacity = reply->data != nullptr && reply->dataLength != nullptr ? *reply->dataLength : 0;
    message.replyCapacity = capacity;
    PipeAnswer answer;
    int result = standin::utilsdll::detail::Exchange(pipe, message, timeoutMs, &answer);
    if (result == 0) {
        // With a capacity of 16 and an answer of 20 bytes, dataLength becomes 20 and the result is
        // -6. The answer is then dropped: a retry with a larger buffer sends the request again,
        // and the peer handles it a second time.
        if (answer.data.size() > capacity) {
            if (reply->dataLength != nullptr) *reply->dataLength = answer.data.size();
            result = kMsgPipeReplyTooLarge;
        } else {
            reply->id = answer.id;
            reply->value1 = answer.value1;
            reply->value2 = answer.value2;
            // An empty answer can arrive with a null reply->data, which must not reach memcpy.
            if (!answer.data.empty()) std::memcpy(reply->data, answer.data.data(), answer.data.size());
            if (reply->dataLength != nullptr) *reply->dataLength = answer.data.size();
        }
    }
    return Recorded("MsgPipe_SendRecv", pipe, message, timeoutMs, result);
}

extern "C" int MsgPipe_PostMessage(const WCHAR* pipe, DWORD message, DWORD param1, DWORD param2, const void* data,
                                   DWORD size) {
    return standin::utilsdll::detail::PostRecorded("MsgPipe_PostMessage", pipe, message, param1, param2, data, size);
}
