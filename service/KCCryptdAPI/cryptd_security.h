// The security attributes of the Cryptd logs' mutex: every account, in any session, may open it to wait
// on it and release it (synchronize and modify state), as all the suite's processes share the logs.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::cryptd {

class EveryoneSynchronizeAttributes {
public:
    EveryoneSynchronizeAttributes();
    ~EveryoneSynchronizeAttributes();
    EveryoneSynchronizeAttributes(const EveryoneSynchronizeAttributes&) = delete;
    EveryoneSynchronizeAttributes& operator=(const EveryoneSynchronizeAttributes&) = delete;

    // Null when the descriptor could not be made (the object then gets the default one).
    SECURITY_ATTRIBUTES* Attributes() { return attributes_.lpSecurityDescriptor != nullptr ? &attributes_ : nullptr; }

private:
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace tessolink::cryptd
