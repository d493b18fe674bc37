// When a callback may run inside the caller's own call: only when the result is at hand, when the caller
// is not itself inside a callback of ours (a callback that calls again goes to a worker, so the stack never
// grows with the body), and when tests have not asked for workers only.
#pragma once

namespace standin::winhttp {

bool InlineDeliveryAllowed();

// Marks the thread as delivering inside a call for its lifetime.
class InlineDeliveryScope {
public:
    InlineDeliveryScope();
    ~InlineDeliveryScope();
    InlineDeliveryScope(const InlineDeliveryScope&) = delete;
    InlineDeliveryScope& operator=(const InlineDeliveryScope&) = delete;
};

}  // namespace standin::winhttp
