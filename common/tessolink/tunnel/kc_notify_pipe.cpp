/*
 * Wraps the suite's message pipes for one fixed pipe, with a raw and a record form of both post
 * and send. The record forms pack three values into a 12-byte array and pass it to the raw ones. A
 * post returns without an answer, while a send blocks for a reply up to a limit read from the
 * registry on each call.
 */
#include "common/tessolink/tunnel/kc_notify_pipe.h"

#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/suite/utilsdll/global_event.h"
#include "platform/suite/utilsdll/msgpipe.h"

namespace {

namespace layout = tessolink::config::layout;

// The send's wait; never unbounded, so a hung server cannot hold the caller for ever.
int SendTimeoutMs() {
    DWORD timeout = 0;
    tessolink::config::options::ScopedKey key(RegUtilOpenKey(HKEY_LOCAL_MACHINE, layout::kSslvpnKey));
    if (!key || !RegUtilQueryDword(key.Get(), layout::kNotifyPipeTimeout, &timeout)) timeout = 0;
    // An out-of-range value is replaced, not clamped: 600001 gives 5000, not 600000.
    if (timeout == 0 || timeout > kNotifySendTimeoutMaxMs) timeout = kNotifySendTimeoutDefaultMs;
    return static_cast<int>(timeout);
}

}  // namespace

int PostNotifyPipeMessage(DWORD message, DWORD param1, DWORD param2, const void* data, DWORD size) {
    if (!GlobalEventExists(kNotifyPipeEventName)) return -1;
    return MsgPipe_PostMessage(kNotifyPipeName, message, param1, param2, data, size) < 0 ? -1 : 0;
}

DWORD SendNotifyPipeMessage(DWORD message, DWORD param1, DWORD param2, const void* data, DWORD size) {
    const MSGPIPE_REQUEST request{message, param1, param2, data, size};
    MSGPIPE_REPLY reply{};
    // A reply whose value1 is 0 looks the same to the caller as a failed exchange.
    if (MsgPipe_SendRecv(kNotifyPipeName, &request, &reply, SendTimeoutMs()) < 0) return 0;
    return reply.value1;
}

void MakeNotifyRecord(DWORD* record, DWORD a, DWORD b, DWORD c) {
    if (record == nullptr) return;
    record[0] = a;
    record[1] = b;
    record[2] = c;
}

int PostNotifyRecord(DWORD param2, DWORD a, DWORD b, DWORD c) {
    DWORD record[3];
    MakeNotifyRecord(record, a, b, c);
    // Turns the post's 0 or -1 into 1 or 0.
    return PostNotifyPipeMessage(kNotifyRecordMessage, 0, param2, record, sizeof record) == 0 ? 1 : 0;
}

int SendNotifyRecord(DWORD a, DWORD b, DWORD c) {
    DWORD record[3];
    MakeNotifyRecord(record, a, b, c);
    SendNotifyPipeMessage(kNotifyRecordMessage, 1, 0, record, sizeof record);
    return 1;
}
