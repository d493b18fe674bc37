#include "platform/crypt/dpapi_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/crt/wipe_memory.h"
#include "platform/crypt/dpapi.h"
#include "platform/crypt/private_crypto.h"
#include "platform/win32/atomic_file.h"
#include "platform/win32/identity.h"
#include "platform/win32/root.h"

namespace standin::dpapi {
namespace {

bool ReadKey(const std::string& path, Key& key) { return ReadExactFile(path, key.data(), key.size()); }

// Of two processes racing, the loser reads the winner's key.
bool CreateKey(const std::string& path, mode_t mode) {
    Key key{};
    if (!KernelRandom(key.data(), key.size())) return false;
    const bool created = CreateFileOnce(path, key.data(), key.size(), mode);
    WipeMemory(key.data(), key.size());
    return created;
}

std::optional<Key> LoadOrCreate(const std::string& path, mode_t mode) {
    Key key{};
    if (ReadKey(path, key)) return key;
    if (CreateKey(path, mode) && ReadKey(path, key)) return key;
    std::fprintf(stderr, "crypt: cannot create or read the data-protection key %s\n", path.c_str());
    return std::nullopt;
}

}  // namespace

std::optional<Key> KeyOf(Scope scope) {
    if (scope == Scope::Machine) return LoadOrCreate(DpapiMachineKeyPath(), 0644);  // every local account
    const std::string sid = identity::CanonicalSid(identity::ThreadSid());
    if (sid.empty()) return std::nullopt;
    return LoadOrCreate(DpapiUserKeyPath(sid), 0600);  // its owner alone
}

}  // namespace standin::dpapi

namespace standin {

std::string DpapiMachineKeyPath() { return RootPath("crypt/dpapi/machine.key", true); }

std::string DpapiUserKeyPath(const std::string& sid) {
    // The canonical SID text holds only "S", digits and "-", so it is a safe file name.
    return RootPath("crypt/dpapi/users/" + identity::CanonicalSid(sid) + ".key", true);
}

}  // namespace standin
