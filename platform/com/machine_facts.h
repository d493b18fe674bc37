// The machine-facts source: what the COM/WMI stand-in (and later the host-check probes) report about this
// machine.
//
// Two sources are joined: honest Linux facts where they exist (network adapters from /sys/class/net), and
// a JSON facts file below the root ("machine/facts.json") that tests, peer doubles and users fill. An
// adapter in the file replaces a Linux adapter of the same name.
//
// The facts file is one JSON object; this module owns its "adapters" member and keeps every other member
// untouched when it writes, so other facts can live beside it:
//   {"adapters": [{"name": "kvsvnic", "serviceName": "kvsvnic", "netConnectionStatus": 2,
//                  "macAddress": "00:09:0F:FE:00:01"}]}
// "netConnectionStatus" follows Win32_NetworkAdapter: 0 disconnected, 1 connecting, 2 connected,
// 7 media disconnected. Writers hold an exclusive lock on "machine/facts.lock" around read-modify-write and
// replace the file by rename, so readers in other processes see either the old or the new file whole.
// A file that cannot be parsed counts as empty for readers and is refused (false) by writers.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin::facts {

struct AdapterFact {
    std::string name;         // the interface name ("eth0", "kvsvnic")
    std::string serviceName;  // Win32_NetworkAdapter.ServiceName; the name when not given
    int netConnectionStatus = 0;
    std::string macAddress;  // "AA:BB:CC:DD:EE:FF", empty when unknown
};

// The facts file's Linux path.
std::string FactsFilePath();

// Adds the adapter to the facts file or replaces the one with the same name. False on a write failure or
// an unreadable file.
bool SetAdapter(const AdapterFact& adapter);
// Changes only the status of an adapter of the facts file; false when the file has no such adapter.
bool SetAdapterStatus(const std::string& name, int netConnectionStatus);
// Takes the adapter out of the facts file; true when it is not there afterwards.
bool RemoveAdapter(const std::string& name);

// The adapters of the facts file alone, in file order.
std::vector<AdapterFact> FileAdapters();
// The machine's adapters from /sys/class/net (sorted by name), with the facts file's on top.
std::vector<AdapterFact> Adapters();
// One adapter of Adapters() by name (exact match).
std::optional<AdapterFact> FindAdapter(const std::string& name);

// The Windows version the machine reports: the facts file's "os" member
// ({"platformId": 2, "major": 10, "minor": 0, "build": 19045}), each missing field taking that default.
struct OsVersionFact {
    unsigned platformId = 2;  // VER_PLATFORM_WIN32_NT
    unsigned major = 10;
    unsigned minor = 0;
    unsigned build = 19045;
};
OsVersionFact OsVersion();
// Writes the "os" member.
bool SetOsVersion(const OsVersionFact& version);

// The status a Linux interface reports in /sys/class/net/<name>: 2 when its operstate is "up" (or
// "unknown" with a carrier, as the loopback reports), 7 otherwise.
int LinuxAdapterStatus(const std::string& operstate, const std::string& carrier);

}  // namespace standin::facts
