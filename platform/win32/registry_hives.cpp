/*
 * Opens the machine hive and the user hives on first use and hands out plain pointers to them. The
 * getters share one table and hold its mutex while opening, so two threads cannot open the same
 * hive twice. A failed open is not remembered, and the next call tries again. User hives are found
 * on disk by their file names, and dropping the volatile keys goes through that list after the
 * machine hive.
 */
#include "platform/win32/registry_hives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/identity.h"
#include "platform/win32/registry.h"
#include "platform/win32/registry_control.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin::registry {
namespace {

// Administrators and the system may do anything on the machine; everyone else may read.
constexpr const char* kMachineSddl = "D:(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;WD)";

// Gives full access to the user, the system and the administrators, and unlike the machine hive
// has no entry that lets everyone read. CI passes the entries on to subkeys.
std::string UserSddl(const std::string& sid) { return "D:(A;CI;KA;;;" + sid + ")(A;CI;KA;;;SY)(A;CI;KA;;;BA)"; }

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

struct Hives {
    std::mutex lock;
    Hive* machine = nullptr;
    std::map<std::string, Hive*> users;
};

// Hives are never closed: handles and clean-ups of any thread may still reach them at exit.
Hives& State() {
    static Hives* hives = new Hives;
    return *hives;
}

// The same relative name serves both files: users/X.db becomes registry/users/X.db and
// registry/volatile/users/X.db. Ownership is released to the caller, which keeps the pointer for
// the life of the process; null means that the open failed and was logged.
Hive* OpenLogged(std::u16string nativeName, const std::string& relative, std::string_view sddl,
                 const std::vector<std::u16string>& initialKeys) {
    std::unique_ptr<Hive> hive = Hive::Open(std::move(nativeName), RootPath("registry/" + relative, true),
                                            RootPath("registry/volatile/" + relative, true), sddl, initialKeys);
    if (!hive) std::fprintf(stderr, "tessolink stand-in: registry hive %s cannot be opened\n", relative.c_str());
    return hive.release();
}

}  // namespace

Hive* MachineHive() {
    Hives& hives = State();
    std::lock_guard<std::mutex> guard(hives.lock);
    if (hives.machine == nullptr) {
        hives.machine = OpenLogged(u"\\REGISTRY\\MACHINE", "machine.db", kMachineSddl,
                                   {u"SOFTWARE", u"SOFTWARE\\Classes", u"SOFTWARE\\WOW6432Node"});
    }
    return hives.machine;
}

Hive* UserHive(const std::string& sid) {
    // The canonical form is both map key and file name, so different spellings of one SID lead to
    // the same hive.
    std::string canonical = identity::CanonicalSid(sid);
    if (canonical.empty()) return nullptr;
    Hives& hives = State();
    std::lock_guard<std::mutex> guard(hives.lock);
    auto found = hives.users.find(canonical);
    if (found != hives.users.end()) return found->second;
    std::string relative = "users/" + canonical + ".db";
    // An unknown SID gets a hive only if its file is already there, so merely asking for one
    // creates no database.
    if (!identity::IsKnownUser(canonical) && !Exists(RootPath("registry/" + relative))) return nullptr;
    Hive* hive = OpenLogged(u"\\REGISTRY\\USER\\" + Utf8ToUtf16(canonical), relative, UserSddl(canonical), {u"Software"});
    if (hive != nullptr) hives.users.emplace(canonical, hive);
    return hive;
}

std::vector<std::string> UserHiveSids() {
    // The process user comes first even when no file exists yet, and is the whole list when the
    // folder cannot be opened.
    std::vector<std::string> sids{identity::ProcessSid()};
    std::string folder = RootPath("registry/users");
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Only names with something before .db count, which also passes over SQLite's
            // companions such as X.db-wal.
            if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".db") != 0) continue;
            std::string sid = identity::CanonicalSid(name.substr(0, name.size() - 3));
            if (!sid.empty() && sid != sids.front()) sids.push_back(sid);
        }
        closedir(dir);
    }
    return sids;
}

namespace control {

// Goes on after a failure so that one bad hive does not keep the others from being cleared, and
// returns the first error. A hive that cannot be opened counts as ERROR_REGISTRY_IO_FAILED.
DWORD DropVolatileKeys() {
    DWORD first = ERROR_SUCCESS;
    auto drop = [&](Hive* hive) {
        DWORD error = hive != nullptr ? hive->DropVolatile() : ERROR_REGISTRY_IO_FAILED;
        if (first == ERROR_SUCCESS) first = error;
    };
    drop(MachineHive());
    for (const std::string& sid : UserHiveSids()) drop(UserHive(sid));
    return first;
}

}  // namespace control
}  // namespace standin::registry
