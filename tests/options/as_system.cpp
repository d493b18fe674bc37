// The service test program runs as the system account. Set at the test support's own priority, before the
// library's load hook: whichever of the two runs first, the identity ends up the system's, since the
// support fills in only what is not set.
#include <cstdlib>

#include "platform/win32/root.h"

namespace {

__attribute__((constructor(101))) void RunAsSystem() { setenv(standin::kIdentityVariable, "S-1-5-18", 1); }

}  // namespace
