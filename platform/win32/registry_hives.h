// The hives of the registry stand-in and where they live under the root:
//   registry/machine.db            HKLM (HKCR is its SOFTWARE\Classes)
//   registry/users/<SID>.db        HKU\<SID>, the user hives
//   registry/volatile/...          the volatile keys of each hive, in databases of their own
// A hive is opened once per process and kept for the life of the process.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/registry_hive.h"

namespace standin::registry {

Hive* MachineHive();

// The hive of a user, made on first use for any user the identity tables know; null for any other SID.
Hive* UserHive(const std::string& sid);

// The SIDs of the user hives that exist, for enumerating HKEY_USERS (the process user's always does).
std::vector<std::string> UserHiveSids();

}  // namespace standin::registry
