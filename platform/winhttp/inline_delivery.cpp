/*
 * Decides whether a callback may run in the caller's call, from a process-wide switch and a
 * per-thread depth.
 */
#include "platform/winhttp/inline_delivery.h"

#include <atomic>

#include "platform/winhttp/test_control.h"

namespace standin::winhttp {
namespace {

std::atomic<bool> g_workersOnly{false};
// A count rather than a flag, so leaving a nested scope does not end the outer one.
thread_local int t_inlineDepth = 0;

}  // namespace

void SetCallbacksOnWorkersOnlyForTesting(bool on) { g_workersOnly.store(on); }
bool CallbacksOnWorkersOnly() { return g_workersOnly.load(); }

bool InlineDeliveryAllowed() { return !g_workersOnly.load() && t_inlineDepth == 0; }

InlineDeliveryScope::InlineDeliveryScope() { ++t_inlineDepth; }
InlineDeliveryScope::~InlineDeliveryScope() { --t_inlineDepth; }

}  // namespace standin::winhttp
