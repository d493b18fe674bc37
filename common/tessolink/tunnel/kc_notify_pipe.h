// KcNotifyPipe: messages to the suite's notification pipe "\\.\pipe\KC_{6DA09263-AA93-452B-95F3-B7CEC078EB30}"
// through the suite library's message pipes. Nothing in the library calls these.
//
// The pipe's server holds the global event named below while it serves; a post is tried only while that
// event exists, so a component never waits for a server that is not there. A send waits for its answer a
// bounded time: HKLM "Software\Talmora\KesvaClient\Sslvpn" REG_DWORD "NotifyPipeTimeout" in milliseconds
// (1 to 600000), 5000 when missing or out of range.
#pragma once

#include "common/tessolink/runtime/export.h"
#include "platform/win32/types.h"

inline constexpr const char16_t* kNotifyPipeName = u"\\\\.\\pipe\\KC_{6DA09263-AA93-452B-95F3-B7CEC078EB30}";
inline constexpr const char16_t* kNotifyPipeEventName = u"Global\\KC_{6DA09263-AA93-452B-95F3-B7CEC078EB30}";
inline constexpr DWORD kNotifyRecordMessage = 0x8030;
inline constexpr DWORD kNotifySendTimeoutDefaultMs = 5000;
inline constexpr DWORD kNotifySendTimeoutMaxMs = 600000;

// -1 when the pipe's event does not exist (nothing is posted) or the post failed, else 0.
TESSOLINK_API int PostNotifyPipeMessage(DWORD message, DWORD param1, DWORD param2, const void* data, DWORD size);
// The second value of the 12-byte reply (id, value1, value2), that is value1; 0 when the exchange failed
// or timed out.
TESSOLINK_API DWORD SendNotifyPipeMessage(DWORD message, DWORD param1, DWORD param2, const void* data, DWORD size);
// record[0..2] = a, b, c.
TESSOLINK_API void MakeNotifyRecord(DWORD* record, DWORD a, DWORD b, DWORD c);
// Posts message 0x8030 with param1 0, `param2` and the record {a, b, c}: 1 when posted, else 0.
TESSOLINK_API int PostNotifyRecord(DWORD param2, DWORD a, DWORD b, DWORD c);
// Sends message 0x8030 with param1 1, param2 0 and the record {a, b, c}; 1 whatever the answer.
TESSOLINK_API int SendNotifyRecord(DWORD a, DWORD b, DWORD c);
