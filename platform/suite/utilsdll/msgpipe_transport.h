// One message on a suite message pipe: through the test route when there is one, else over the real pipe.
#pragma once

#include <string_view>

#include "platform/suite/utilsdll/msgpipe_control.h"

namespace standin::utilsdll::detail {

// Sends `message`; when it expects a reply, waits for it into `answer`. `timeoutMs` as MsgPipe_SendRecv
// takes it (0: 5000, -1: none). Returns 0 or a negative result of msgpipe.h.
int Exchange(std::u16string_view pipe, const PipeMessage& message, int timeoutMs, PipeAnswer* answer);

// Posts one message (MsgPipe_PostMessage, PostMessageGui) and records the call under `function`.
int PostRecorded(const char* function, const WCHAR* pipe, DWORD message, DWORD param1, DWORD param2,
                 const void* data, DWORD size);

}  // namespace standin::utilsdll::detail
