// The WMI, COM and Security Center facts of the machine: namespaces beyond "root\cimv2" with their
// classes, the results their calls give, and the health that the Security Center API reports. Without
// these facts the machine has no Security Center: "root\SecurityCenter2" does not exist and "Wscapi.dll"
// does not load.
//   "wmi": {"root\\SecurityCenter2": {"connect": "0x80041003",
//             "classes": {"AntiVirusProduct": {"query": "0x80041001", "reset": "0x1",
//                                               "next": ["0x0", "0x80041015"],
//                                               "instances": [{"instanceGuid": "{...}", "productState": 266240,
//                                                              "productUptoDate": true, "companyName": null}]}}}}
// Microsoft Defender's state is a namespace of the same form:
//   "wmi": {"Root\\Microsoft\\Windows\\Defender": {"classes": {"MSFT_MpComputerStatus":
//             {"instances": [{"RealTimeProtectionEnabled": true}]}}}}
//   "com": {"initializeSecurity": "0x80070005", "createLocator": "0x80040154"}
//   "wscapi": {"export": true, "result": "0x0", "health": {"1": 0, "4": 0, "8": 2}}
// A result is a hexadecimal text or a number; a missing or unreadable one is S_OK. "next" holds the
// results of the first Next calls in order (S_OK lets a call return the next instance). Instance values
// are typed by their JSON form: text VT_BSTR, true/false VT_BOOL, an integer VT_I4 (up to 32 bits; a
// larger unsigned one is taken modulo 2^32, as a productState word is), null VT_NULL. A class of
// "root\cimv2" that the stand-in serves itself (Win32_NetworkAdapter, Win32_Process) keeps its own rows
// unless the fact gives "instances"; its results still come from the fact. Namespace and class names
// compare without regard to ASCII case. "com" replaces the results of CoInitializeSecurity and of
// creating a WMI locator (absent: the stand-in's own). "wscapi" present means the module loads; "export"
// false means it lacks WscGetSecurityProviderHealth, "result" is that call's result, and "health" maps a
// provider code to its WSC_SECURITY_PROVIDER_HEALTH (a provider not listed is not monitored, 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace standin::facts {

using WmiValue = std::variant<std::monostate, bool, int32_t, std::string>;

struct WmiClassFact {
    std::string name;
    int32_t query = 0;
    int32_t reset = 0;
    std::vector<int32_t> next;
    std::optional<std::vector<std::vector<std::pair<std::string, WmiValue>>>> instances;
};

struct WmiNamespaceFact {
    std::string name;
    int32_t connect = 0;
    std::vector<WmiClassFact> classes;
};

// The namespace of the "wmi" fact (name without "\\.\"), or nothing when the fact lacks it.
std::optional<WmiNamespaceFact> WmiNamespace(std::string_view name);

struct ComFact {
    std::optional<int32_t> initializeSecurity;
    std::optional<int32_t> createLocator;
};
ComFact ComResults();

struct WscApiFact {
    bool present = false;
    bool exported = true;
    int32_t result = 0;
    std::vector<std::pair<uint32_t, int>> health;  // provider code, health
};
WscApiFact WscApi();

}  // namespace standin::facts
