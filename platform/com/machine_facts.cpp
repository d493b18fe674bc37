/*
 * Keeps facts about the simulated machine, its network adapters and OS version, in one JSON file.
 * Readers parse the file on each call and take no lock, which works because WriteDocument swaps in
 * a finished file by rename. Writers hold FactsLock from load to store, so concurrent changes do
 * not undo each other, and they edit the parsed document, so top-level members they do not know
 * survive. Adapters() lays the file's adapters over those Linux reports.
 */
#include "platform/com/machine_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/win32/root.h"

namespace standin::facts {
namespace {

constexpr const char* kFactsFile = "machine/facts.json";
// Locked in place of facts.json itself, because each write replaces that file and a lock on the
// old one would not stop a writer that opens the new one.
constexpr const char* kLockFile = "machine/facts.lock";
constexpr const char* kSysNet = "/sys/class/net";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same empty text as an empty one.
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Files under /sys end in a newline, which would break the comparisons: "up\n" becomes "up".
std::string FirstLine(const std::string& path) {
    std::string text = ReadWhole(path);
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

// The file as a document; an absent or empty file is the empty object. False when it does not parse.
bool LoadDocument(rapidjson::Document& doc) {
    const std::string text = ReadWhole(FactsFilePath());
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        doc.SetObject();
        return true;
    }
    doc.Parse(text.c_str(), text.size());
    // A root that is not an object is refused as well. Writers stop on false, so a damaged file is
    // left as it is and not replaced by an almost empty one.
    return !doc.HasParseError() && doc.IsObject();
}

// A member of another type counts as missing, so callers handle only the empty text.
std::string MemberText(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

// Entries that are not objects or have no name are skipped. As UpdateAdapters stores the list this
// returns, the next adapter change also drops them from the file, along with any entry members not
// read here.
std::vector<AdapterFact> AdaptersOf(const rapidjson::Document& doc) {
    std::vector<AdapterFact> out;
    const auto list = doc.FindMember("adapters");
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
        const auto status = entry.FindMember("netConnectionStatus");
        // Without an integer here the field keeps the default from AdapterFact.
        if (status != entry.MemberEnd() && status->value.IsInt()) {
            fact.netConnectionStatus = status->value.GetInt();
        }
        fact.macAddress = MemberText(entry, "macAddress");
        out.push_back(std::move(fact));
    }
    return out;
}

void StoreAdapters(rapidjson::Document& doc, const std::vector<AdapterFact>& adapters) {
    auto& alloc = doc.GetAllocator();
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& fact : adapters) {
        rapidjson::Value entry(rapidjson::kObjectType);
        // Passing the allocator makes RapidJSON copy the text; otherwise the document would point
        // into the caller's vector.
        entry.AddMember("name", rapidjson::Value(fact.name.c_str(), alloc), alloc);
        entry.AddMember("serviceName", rapidjson::Value(fact.serviceName.c_str(), alloc), alloc);
        entry.AddMember("netConnectionStatus", fact.netConnectionStatus, alloc);
        entry.AddMember("macAddress", rapidjson::Value(fact.macAddress.c_str(), alloc), alloc);
        list.PushBack(entry, alloc);
    }
    // AddMember does not look for an existing name, so the old list is removed first; otherwise
    // the object would hold two "adapters" members.
    doc.RemoveMember("adapters");
    doc.AddMember("adapters", list, alloc);
}

bool WriteDocument(const rapidjson::Document& doc) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    const std::string path = FactsFilePath();
    // In the same directory, so the rename stays within one file system and replaces the target in
    // one step. The process id keeps two processes off the same temporary file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
        // Flushed before the check so that a full disk is noticed here; the block then closes the
        // stream before the rename.
        out.flush();
        if (!out) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Exclusive lock for the writers' read-modify-write, released by the destructor.
class FactsLock {
public:
    FactsLock() : fd_(::open(RootPath(kLockFile, true).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        // flock waits until the other holder is done. If it fails, the descriptor is dropped, so
        // Held() is true only with the lock taken.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FactsLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }
    // A copy would close the same descriptor twice and release the lock while the other object
    // still counts on it.
    FactsLock(const FactsLock&) = delete;
    FactsLock& operator=(const FactsLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Runs `change` on the file's adapters, never on the Linux ones. When it returns false nothing is
// written and the caller gets false, the same result as for a failed lock, load or write.
bool UpdateAdapters(const std::function<bool(std::vector<AdapterFact>&)>& change) {
    // Declared first so that it is destroyed last, after WriteDocument has renamed the file.
    FactsLock lock;
    if (!lock.Held()) {
        return false;
    }
    rapidjson::Document doc;
    if (!LoadDocument(doc)) {
        return false;
    }
    std::vector<AdapterFact> adapters = AdaptersOf(doc);
    if (!change(adapters)) {
        return false;
    }
    StoreAdapters(doc, adapters);
    return WriteDocument(doc);
}

// Lists every entry of /sys/class/net; a directory that cannot be opened gives an empty list, so
// Adapters() then rests on the file alone.
std::vector<AdapterFact> LinuxAdapters() {
    std::vector<AdapterFact> out;
    DIR* dir = ::opendir(kSysNet);
    if (dir == nullptr) {
        return out;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string base = std::string(kSysNet) + "/" + name + "/";
        AdapterFact fact;
        fact.name = name;
        fact.serviceName = name;
        fact.netConnectionStatus =
            LinuxAdapterStatus(FirstLine(base + "operstate"), FirstLine(base + "carrier"));
        fact.macAddress = FirstLine(base + "address");
        // Linux writes the address in small letters, so "0a:1b" becomes "0A:1B". The lambda takes
        // unsigned char because toupper is undefined for negative values.
        std::transform(fact.macAddress.begin(), fact.macAddress.end(), fact.macAddress.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        out.push_back(std::move(fact));
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives callers the same list each time.
    std::sort(out.begin(), out.end(),
              [](const AdapterFact& a, const AdapterFact& b) { return a.name < b.name; });
    return out;
}

}  // namespace

std::string FactsFilePath() {
    return RootPath(kFactsFile, true);
}

// Some interfaces, the loopback among them, report "unknown" while working, so the carrier decides
// for those: "unknown" with "1" gives 2, "unknown" with "0" gives 7. Any other state, such as
// "down", gives 7 whatever the carrier.
int LinuxAdapterStatus(const std::string& operstate, const std::string& carrier) {
    if (operstate == "up" || (operstate == "unknown" && carrier == "1")) {
        return 2;
    }
    return 7;
}

// Adds the adapter or replaces the entry of the same name as a whole, so fields the caller left at
// their defaults overwrite the stored ones.
bool SetAdapter(const AdapterFact& adapter) {
    if (adapter.name.empty()) {
        return false;
    }
    AdapterFact stored = adapter;
    // The same default AdaptersOf applies on reading, so the file and its readers agree.
    if (stored.serviceName.empty()) {
        stored.serviceName = stored.name;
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

// Only adapters in the file can be changed; one known only from Linux gives false until SetAdapter
// has stored it.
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

// Succeeds for a name that is not there too, and writes the file either way. A Linux adapter of
// that name shows up in Adapters() again with its own values.
bool RemoveAdapter(const std::string& name) {
    return UpdateAdapters([&](std::vector<AdapterFact>& adapters) {
        adapters.erase(std::remove_if(adapters.begin(), adapters.end(),
                                      [&](const AdapterFact& a) { return a.name == name; }),
                       adapters.end());
        return true;
    });
}

std::vector<AdapterFact> FileAdapters() {
    rapidjson::Document doc;
    if (!LoadDocument(doc)) {
        return {};
    }
    return AdaptersOf(doc);
}

// A file entry replaces the Linux one of the same name in its place, and the others follow in file
// order. With eth0 and lo from Linux and vpn0 and eth0 in the file, the result is the file's eth0,
// lo, vpn0.
std::vector<AdapterFact> Adapters() {
    std::vector<AdapterFact> out = LinuxAdapters();
    for (auto& fact : FileAdapters()) {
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

// Each number is taken on its own: a missing, negative or non-integer one keeps its default while
// the others are still read.
OsVersionFact OsVersion() {
    OsVersionFact version;
    rapidjson::Document doc;
    if (!LoadDocument(doc)) {
        return version;
    }
    const auto os = doc.FindMember("os");
    if (os == doc.MemberEnd() || !os->value.IsObject()) {
        return version;
    }
    const auto read = [&](const char* name, unsigned& field) {
        const auto it = os->value.FindMember(name);
        if (it != os->value.MemberEnd() && it->value.IsUint()) {
            field = it->value.GetUint();
        }
    };
    read("platformId", version.platformId);
    read("major", version.major);
    read("minor", version.minor);
    read("build", version.build);
    return version;
}

bool SetOsVersion(const OsVersionFact& version) {
    FactsLock lock;
    rapidjson::Document doc;
    // The lock is tested first, so the document is never loaded for a change without it.
    if (!lock.Held() || !LoadDocument(doc)) {
        return false;
    }
    auto& alloc = doc.GetAllocator();
    rapidjson::Value os(rapidjson::kObjectType);
    os.AddMember("platformId", version.platformId, alloc);
    os.AddMember("major", version.major, alloc);
    os.AddMember("minor", version.minor, alloc);
    os.AddMember("build", version.build, alloc);
    doc.RemoveMember("os");
    doc.AddMember("os", os, alloc);
    return WriteDocument(doc);
}

std::optional<AdapterFact> FindAdapter(const std::string& name) {
    // Searches the merged list, so the file's values win over those from Linux.
    for (auto& fact : Adapters()) {
        if (fact.name == name) {
            return fact;
        }
    }
    return std::nullopt;
}

}  // namespace standin::facts
