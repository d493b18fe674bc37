// The pieces the host-status builders share.
#pragma once

#include <string>

namespace tessolink::hostcheck {

// "%d.%d.%d" of the reported Windows version, "0.0.0" when it cannot be read.
std::string OsVersionText();

// The whole string from its flags, the version text and the machine's MAC list, into `out`
// (kHostStatusBufferBytes), replacing what was there.
void WriteHostStatus(char* out, bool firewall, bool antivirus, bool suiteFirewall, bool suiteAntivirus);

}  // namespace tessolink::hostcheck
