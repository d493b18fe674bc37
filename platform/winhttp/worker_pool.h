// The stand-in's worker threads: every notification and every transfer runs on one of them, never on the
// caller's thread. A new thread starts whenever no idle thread is left for a task, so a transfer that
// blocks never holds up another request; idle threads end after a while.
#pragma once

#include <functional>

namespace standin::winhttp {

void PostTask(std::function<void()> task);

}  // namespace standin::winhttp
