// What the session engine asks of the host-check subsystem: run a policy document, build the host
// status without one, and read the virtual-desktop flag. The engine reaches the subsystem only through
// this interface, so that a test can give fixed answers where the real checks would read the machine.
#pragma once

#include <memory>
#include <string>

namespace tessolink::session {

// The host-status buffer: zero-filled before every use; the status is a NUL-terminated narrow text of at
// most 220 characters.
inline constexpr size_t kHostStatusBytes = 257;

class HostCheckSource {
public:
    virtual ~HostCheckSource() = default;
    // Parses `policy` (null: no document could be had, which counts as a policy that does not parse),
    // runs its policies and writes the status into `status`. Returns the document's interval in seconds
    // as it stands after the parse.
    virtual int RunPolicy(const char* policy, char* status) = 0;
    // The status of a host without a policy.
    virtual void BuildStatus(char* status) = 0;
    // "11" or "00"; empty when none can be had.
    virtual std::string PhModuleFlag() = 0;
};

// The host-check subsystem itself.
HostCheckSource& SystemHostCheckSource();

}  // namespace tessolink::session
