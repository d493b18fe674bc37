// Test controls of the WinHTTP stand-in (in-process only).
#pragma once

namespace standin::winhttp {

// An operation whose result is already at hand (buffered data, headers in) completes inside the call, its
// callback on the caller's thread, as WinHTTP does; with this switch on, every callback comes on a worker
// thread instead, so that tests can run both ways.
void SetCallbacksOnWorkersOnlyForTesting(bool on);
bool CallbacksOnWorkersOnly();

}  // namespace standin::winhttp
