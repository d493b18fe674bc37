// The machine-facts source: what the stand-ins for the COM/WMI probes, the adapter list, the version
// queries, device opens and module lookups report about this machine.
//
// Two sources are joined: honest Linux facts where they exist (network adapters from /sys/class/net with
// their IPv4 address), and a JSON facts file below the root ("machine/facts.json") that tests, peer
// doubles and users fill. Without a facts file the machine is plain Linux: no Windows-side device, module
// or file version exists. Each fact owns one member of the file (one source file each here) and a writer
// keeps every other member untouched:
//   {"adapters": [{"name": "kvsvnic", "serviceName": "kvsvnic", "netConnectionStatus": 2,
//                  "macAddress": "00:09:0F:FE:00:01", "description": "...", "ipAddress": "10.0.0.5",
//                  "ipMask": "255.255.255.0", "dhcpEnabled": true, "leaseObtained": 1700000000,
//                  "leaseExpires": 1700086400}],
//    "replaceMachineAdapters": true,       the file's adapters are all there is (a test can have none)
//    "replaceMachineProcesses": true,      process lists hold only the identity tables' processes
//    "os": {"platformId": 2, "major": 10, "minor": 0, "build": 19045, "servicePackMajor": 0,
//           "architecture": 9},
//    "devices": ["navapsvc"],              device names "\\.\<name>" opens (case-blind)
//    "modules": ["KesvaPH.dll"],           modules GetModuleHandle finds loaded (case-blind)
//    "fileVersions": {"c:\\windows\\notepad.exe": "10.0.19041.1"}}   keyed by the lower-cased path
// The WMI, COM and Security Center facts ("wmi", "com", "wscapi") are in machine_facts_wmi.h.
// "netConnectionStatus" follows Win32_NetworkAdapter: 0 disconnected, 1 connecting, 2 connected,
// 7 media disconnected. Lease times are seconds since 1970 (UTC), 0 when there is no lease.
// Writers hold an exclusive lock on "machine/facts.lock" around read-modify-write and replace the file by
// rename, so readers in other processes see either the old or the new file whole. A file that cannot be
// parsed counts as empty for readers and is refused (false) by writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::facts {

struct AdapterFact {
    std::string name;         // the interface name ("eth0", "kvsvnic")
    std::string serviceName;  // Win32_NetworkAdapter.ServiceName; the name when not given
    int netConnectionStatus = 0;
    std::string macAddress;  // "AA:BB:CC:DD:EE:FF" (1 to 8 bytes), empty when unknown
    std::string description{};  // the name when not given
    std::string ipAddress{};  // the first IPv4 address; "0.0.0.0" when the adapter has none
    std::string ipMask{};
    bool dhcpEnabled = false;
    int64_t leaseObtained = 0;
    int64_t leaseExpires = 0;
    bool loopback = false;  // Linux loopback interfaces, which the adapter list leaves out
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
// Whether the machine's own adapters are hidden, so that the file's are all there is.
bool SetReplaceMachineAdapters(bool replace);

// The adapters of the facts file alone, in file order.
std::vector<AdapterFact> FileAdapters();
// The machine's adapters from /sys/class/net (sorted by name), with the facts file's on top; the file's
// alone when it replaces the machine's.
std::vector<AdapterFact> Adapters();
// One adapter of Adapters() by name (exact match).
std::optional<AdapterFact> FindAdapter(const std::string& name);
// The bytes of a "AA:BB:..." hardware address; empty when the text is not one (or longer than 8 bytes).
std::vector<uint8_t> ParseMacAddress(std::string_view text);

// The Windows version the machine reports: the facts file's "os" member, each missing field taking that
// default. The architecture is PROCESSOR_ARCHITECTURE_* (9 x64, 12 ARM64), by default the one this
// library was built for.
struct OsVersionFact {
    unsigned platformId = 2;  // VER_PLATFORM_WIN32_NT
    unsigned major = 10;
    unsigned minor = 0;
    unsigned build = 19045;
    unsigned servicePackMajor = 0;
    unsigned architecture = kBuildArchitecture;
#if defined(__aarch64__)
    static constexpr unsigned kBuildArchitecture = 12;
#else
    static constexpr unsigned kBuildArchitecture = 9;
#endif
};
OsVersionFact OsVersion();
// Writes the "os" member.
bool SetOsVersion(const OsVersionFact& version);

// Devices that open ("navapsvc" for "\\.\navapsvc") and modules that are loaded ("KesvaPH.dll"): names
// compared without regard to ASCII case.
bool DeviceExists(std::string_view name);
bool SetDevices(const std::vector<std::string>& names);
bool ModuleLoaded(std::string_view name);
bool SetModules(const std::vector<std::string>& names);

// File versions by Windows-form path (compared without regard to ASCII case).
struct FileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};
std::optional<FileVersion> FileVersionOf(std::string_view windowsPath);
bool SetFileVersion(std::string_view windowsPath, const FileVersion& version);
bool RemoveFileVersion(std::string_view windowsPath);
// "major.minor.build.revision", and back (nothing for any other text or a part above 65535).
std::string VersionText(const FileVersion& version);
std::optional<FileVersion> ParseVersionText(const std::string& text);

// Whether process lists leave out every process of the machine that the identity tables do not know, so
// that a test's lists hold its own root's processes alone and do not move with the machine's load.
bool MachineProcessesReplaced();
bool SetReplaceMachineProcesses(bool replace);

// The status a Linux interface reports in /sys/class/net/<name>: 2 when its operstate is "up" (or
// "unknown" with a carrier, as the loopback reports), 7 otherwise.
int LinuxAdapterStatus(const std::string& operstate, const std::string& carrier);

}  // namespace standin::facts
