// The "adapters" and "replaceMachineAdapters" facts, joined with the machine's own interfaces.
#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <fstream>
#include <map>

#include "platform/com/machine_facts.h"
#include "platform/com/machine_facts_file.h"

namespace standin::facts {
namespace {

constexpr const char* kSysNet = "/sys/class/net";
constexpr const char* kAdapters = "adapters";
constexpr const char* kReplace = "replaceMachineAdapters";
constexpr const char* kNoAddress = "0.0.0.0";
constexpr int kLinuxLoopbackType = 772;  // ARPHRD_LOOPBACK

// Gives the first line of a small text file without its line end. A missing or unreadable file
// gives an empty string, so LinuxAdapters can probe sysfs attributes without checking each one.
// The kernel refuses reads of "carrier" while an interface is administratively down, and that too
// arrives here as empty text.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Leaves the field at its default when the member is absent or is not a JSON integer: 2 is taken,
// but "2" and 2.0 are ignored. The value is read as 64 bits and then cast to the field's type, so
// one template serves both the int status and the int64_t lease times.
template <class Number>
void ReadNumber(const rapidjson::Value& entry, const char* name, Number& field) {
    const auto it = entry.FindMember(name);
    if (it != entry.MemberEnd() && it->value.IsInt64()) {
        field = static_cast<Number>(it->value.GetInt64());
    }
}

std::vector<AdapterFact> AdaptersOf(const rapidjson::Document& doc) {
    std::vector<AdapterFact> out;
    const auto list = doc.FindMember(kAdapters);
    if (list == doc.MemberEnd() || !list->value.IsArray()) {
        return out;
    }
    for (const auto& entry : list->value.GetArray()) {
        if (!entry.IsObject()) {
            continue;
        }
        AdapterFact fact;
        fact.name = MemberText(entry, "name");
        if (fact.name.empty()) {
            continue;
        }
        fact.serviceName = MemberText(entry, "serviceName");
        if (fact.serviceName.empty()) {
            fact.serviceName = fact.name;
        }
        ReadNumber(entry, "netConnectionStatus", fact.netConnectionStatus);
        fact.macAddress = MemberText(entry, "macAddress");
        fact.description = MemberText(entry, "description");
        if (fact.description.empty()) {
            fact.description = fact.name;
        }
        // The placeholder address stands in only for an absent member; a member that is present
        // but not a string gives empty text.
        fact.ipAddress = entry.HasMember("ipAddress") ? MemberText(entry, "ipAddress") : kNoAddress;
        fact.ipMask = entry.HasMember("ipMask") ? MemberText(entry, "ipMask") : kNoAddress;
        const auto dhcp = entry.FindMember("dhcpEnabled");
        fact.dhcpEnabled = dhcp != entry.MemberEnd() && dhcp->value.IsBool() && dhcp->value.GetBool();
        ReadNumber(entry, "leaseObtained", fact.leaseObtained);
        ReadNumber(entry, "leaseExpires", fact.leaseExpires);
        out.push_back(std::move(fact));
    }
    return out;
}

// Rebuilds the whole member from the structs, so a field added to AdapterFact must be handled both
// here and in AdaptersOf, or the next write of any adapter loses it. The loopback flag is not
// stored; adapters read back from the file have it false.
void StoreAdapters(rapidjson::Document& doc, const std::vector<AdapterFact>& adapters) {
    auto& alloc = doc.GetAllocator();
    // Copies the text into the document's allocator, so the JSON values do not point into the
    // caller's vector.
    const auto text = [&](const std::string& value) { return rapidjson::Value(value.c_str(), alloc); };
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& fact : adapters) {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("name", text(fact.name), alloc);
        entry.AddMember("serviceName", text(fact.serviceName), alloc);
        entry.AddMember("netConnectionStatus", fact.netConnectionStatus, alloc);
        entry.AddMember("macAddress", text(fact.macAddress), alloc);
        entry.AddMember("description", text(fact.description), alloc);
        entry.AddMember("ipAddress", text(fact.ipAddress), alloc);
        entry.AddMember("ipMask", text(fact.ipMask), alloc);
        entry.AddMember("dhcpEnabled", fact.dhcpEnabled, alloc);
        entry.AddMember("leaseObtained", static_cast<int64_t>(fact.leaseObtained), alloc);
        entry.AddMember("leaseExpires", static_cast<int64_t>(fact.leaseExpires), alloc);
        list.PushBack(entry, alloc);
    }
    SetMember(doc, kAdapters, list);
}

// The shared path of the adapter writers: parse the list, let the callback edit it, store it back,
// all inside UpdateFacts and so under the writers' lock. A callback that returns false stops
// before StoreAdapters, and the file is not rewritten.
bool UpdateAdapters(const std::function<bool(std::vector<AdapterFact>&)>& change) {
    return UpdateFacts([&](rapidjson::Document& doc) {
        std::vector<AdapterFact> adapters = AdaptersOf(doc);
        if (!change(adapters)) {
            return false;
        }
        StoreAdapters(doc, adapters);
        return true;
    });
}

// The first IPv4 address and mask of each interface.
std::map<std::string, std::pair<std::string, std::string>> LinuxIpv4Addresses() {
    std::map<std::string, std::pair<std::string, std::string>> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return out;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || out.count(entry->ifa_name)) {
            continue;
        }
        const auto text = [](const sockaddr* address) {
            char buffer[INET_ADDRSTRLEN] = {};
            if (address == nullptr ||
                ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, buffer,
                            sizeof buffer) == nullptr) {
                return std::string(kNoAddress);
            }
            return std::string(buffer);
        };
        out[entry->ifa_name] = {text(entry->ifa_addr), text(entry->ifa_netmask)};
    }
    ::freeifaddrs(list);
    return out;
}

// Builds one fact per entry of /sys/class/net, with name, service name and description all equal
// to the interface name. DHCP and lease fields keep their defaults. If the directory cannot be
// opened, the machine has no adapters.
std::vector<AdapterFact> LinuxAdapters() {
    std::vector<AdapterFact> out;
    DIR* dir = ::opendir(kSysNet);
    if (dir == nullptr) {
        return out;
    }
    // Fetched once before the loop, so every interface is looked up in the same snapshot.
    const auto addresses = LinuxIpv4Addresses();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string base = std::string(kSysNet) + "/" + name + "/";
        AdapterFact fact;
        fact.name = name;
        fact.serviceName = name;
        fact.description = name;
        fact.netConnectionStatus =
            LinuxAdapterStatus(FirstLine(base + "operstate"), FirstLine(base + "carrier"));
        fact.macAddress = FirstLine(base + "address");
        // sysfs prints hardware addresses in lower case; "00:09:0f" becomes "00:09:0F", the form
        // the facts file uses. The unsigned char parameter keeps toupper within its defined range.
        std::transform(fact.macAddress.begin(), fact.macAddress.end(), fact.macAddress.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        fact.loopback = FirstLine(base + "type") == std::to_string(kLinuxLoopbackType);
        const auto address = addresses.find(name);
        fact.ipAddress = address != addresses.end() ? address->second.first : kNoAddress;
        fact.ipMask = address != addresses.end() ? address->second.second : kNoAddress;
        out.push_back(std::move(fact));
    }
    ::closedir(dir);
    // readdir gives no particular order, so sorting makes the result repeatable. The comparison is
    // by character, which puts "eth10" before "eth2".
    std::sort(out.begin(), out.end(),
              [](const AdapterFact& a, const AdapterFact& b) { return a.name < b.name; });
    return out;
}

}  // namespace

int LinuxAdapterStatus(const std::string& operstate, const std::string& carrier) {
    if (operstate == "up" || (operstate == "unknown" && carrier == "1")) {
        return 2;
    }
    return 7;
}

// Each round takes two hex digits and then, if text remains, one separator, either ':' or '-'.
// "00:09:0F" gives the bytes 0, 9, 15. A single digit, a ninth pair, another separator or a
// trailing one ("00:09:") rejects the whole text, never returning a partial address.
std::vector<uint8_t> ParseMacAddress(std::string_view text) {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    while (at < text.size()) {
        if (bytes.size() == 8 || at + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[at])) ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 1]))) {
            return {};
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16)));
        at += 2;
        if (at < text.size()) {
            if (text[at] != ':' && text[at] != '-') {
                return {};
            }
            ++at;
            // A separator must be followed by another pair; without this test the loop would end
            // normally and accept "00:".
            if (at == text.size()) {
                return {};
            }
        }
    }
    return bytes;
}

// Refuses an empty name, since AdaptersOf would skip such an entry on the next read. A replaced
// adapter keeps its place in the file order and a new one goes to the end. The whole entry is
// replaced, so callers must fill every field they want kept.
bool SetAdapter(const AdapterFact& adapter) {
    if (adapter.name.empty()) {
        return false;
    }
    AdapterFact stored = adapter;
    if (stored.serviceName.empty()) {
        stored.serviceName = stored.name;
    }
    if (stored.description.empty()) {
        stored.description = stored.name;
    }
    return UpdateAdapters([&](std::vector<AdapterFact>& adapters) {
        const auto it = std::find_if(adapters.begin(), adapters.end(),
                                     [&](const AdapterFact& a) { return a.name == stored.name; });
        if (it != adapters.end()) {
            *it = stored;
        } else {
            adapters.push_back(stored);
        }
        return true;
    });
}

bool SetAdapterStatus(const std::string& name, int netConnectionStatus) {
    return UpdateAdapters([&](std::vector<AdapterFact>& adapters) {
        const auto it = std::find_if(adapters.begin(), adapters.end(),
                                     [&](const AdapterFact& a) { return a.name == name; });
        if (it == adapters.end()) {
            return false;
        }
        it->netConnectionStatus = netConnectionStatus;
        return true;
    });
}

// Removes every entry with that name. Finding none still counts as success and the file is written
// again; false comes only from UpdateFacts itself.
bool RemoveAdapter(const std::string& name) {
    return UpdateAdapters([&](std::vector<AdapterFact>& adapters) {
        adapters.erase(std::remove_if(adapters.begin(), adapters.end(),
                                      [&](const AdapterFact& a) { return a.name == name; }),
                       adapters.end());
        return true;
    });
}

bool SetReplaceMachineAdapters(bool replace) {
    return UpdateFacts([&](rapidjson::Document& doc) {
        rapidjson::Value value(replace);
        SetMember(doc, kReplace, value);
        return true;
    });
}

std::vector<AdapterFact> FileAdapters() {
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        return {};
    }
    return AdaptersOf(doc);
}

// File adapters are laid over the machine's by name, whole entries and not field by field. With
// eth0 and lo on the machine and eth0 and kvsvnic in the file, the result is the file's eth0, the
// machine's lo, then kvsvnic. Names new to the list follow the sorted machine ones, and of
// duplicates in the file the last wins.
std::vector<AdapterFact> Adapters() {
    rapidjson::Document doc;
    if (!LoadFacts(doc)) {
        // After a failed parse the document may not be an object, and the lookups below need one;
        // an empty object leaves just the machine's own adapters.
        doc.SetObject();
    }
    const auto replace = doc.FindMember(kReplace);
    const bool machineHidden = replace != doc.MemberEnd() && replace->value.IsBool() && replace->value.GetBool();
    std::vector<AdapterFact> out = machineHidden ? std::vector<AdapterFact>() : LinuxAdapters();
    for (auto& fact : AdaptersOf(doc)) {
        const auto it =
            std::find_if(out.begin(), out.end(), [&](const AdapterFact& a) { return a.name == fact.name; });
        if (it != out.end()) {
            *it = std::move(fact);
        } else {
            out.push_back(std::move(fact));
        }
    }
    return out;
}

// Builds the full joined list on each call, so a caller with several names to look up does less
// work by calling Adapters() once.
std::optional<AdapterFact> FindAdapter(const std::string& name) {
    for (auto& fact : Adapters()) {
        if (fact.name == name) {
            return fact;
        }
    }
    return std::nullopt;
}

}  // namespace standin::facts
