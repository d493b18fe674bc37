// Inside the stand-alone client: the lock of its cached pipe and the status query every query function
// makes.
#pragma once

#include <mutex>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"

namespace tessolink::tunnel {

inline constexpr int kStatusQueryDone = 0;
inline constexpr int kStatusQueryFailed = 2;
inline constexpr int kStatusQueryNoPipe = -1;

// The process-wide lock of the cached handle; recursive, so a holder may call the exported functions.
std::unique_lock<std::recursive_mutex> LockDaemonPipe();

// Opens the cached pipe and exchanges code 13 into `status` (left as it was unless done), all under the
// lock; a failed exchange closes the pipe.
int ExchangeStatusQuery(_STATUS* status);

}  // namespace tessolink::tunnel
