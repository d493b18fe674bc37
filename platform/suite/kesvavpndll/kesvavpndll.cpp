/*
 * Stores one status code per session in a text file and serialises its writers with a lock that
 * works at two levels. Threads of this process wait on a condition variable until the depth is 0;
 * the winner then takes an exclusive flock on a companion file to shut out other processes. A
 * status change loads the table, alters one entry and replaces the file, all under that lock. The
 * exported calls are also recorded in memory, with whether the calling thread held the lock.
 */
#include "platform/suite/kesvavpndll/kesvavpndll.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/suite/kesvavpndll/test_control.h"
#include "platform/win32/recent_records.h"
#include "platform/win32/root.h"

namespace standin::kesvavpndll {
namespace {

constexpr const char* kTableFile = "suite/kesvavpndll/status.txt";
constexpr const char* kLockFile = "suite/kesvavpndll/status.lock";

size_t CallBytes(const Call& call) { return call.function.size(); }

// The connection lock of this process: which thread holds it, how often, and the locked file.
struct State {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;  // guarded by mutex
    int depth = 0;          // guarded by mutex; 1 also while the owner waits for the file
    int fd = -1;            // guarded by mutex
    RecentRecords<Call> calls{CallBytes};  // guarded by mutex
};

State& TheState() {
    static auto* state = new State();
    return *state;
}

// The caller must hold `state.mutex`.
bool HeldByCaller(const State& state) { return state.depth > 0 && state.owner == std::this_thread::get_id(); }

void Record(State& state, Call call) {
    std::lock_guard<std::mutex> lock(state.mutex);
    call.locked = HeldByCaller(state);
    state.calls.Add(std::move(call));
}

// The lock lasts as long as the returned descriptor stays open, so the caller keeps it and closes
// it to unlock.
int LockTableFile() {
    const int fd = open(RootPath(kLockFile, true).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

bool Acquire() {
    State& state = TheState();
    std::unique_lock<std::mutex> lock(state.mutex);
    // A nested call only counts up; waiting below for depth 0 would block the thread on itself.
    if (HeldByCaller(state)) {
        ++state.depth;
        return true;
    }
    state.released.wait(lock, [&] { return state.depth == 0; });
    // Reserved for this thread while it waits for the other processes, without holding the mutex.
    state.owner = std::this_thread::get_id();
    state.depth = 1;
    lock.unlock();
    const int fd = LockTableFile();
    lock.lock();
    // The reservation is undone and the waiters are woken, so another thread can try the file
    // itself.
    if (fd < 0) {
        std::fprintf(stderr, "kesvavpndll: cannot lock %s\n", RootPath(kLockFile).c_str());
        state.owner = std::thread::id();
        state.depth = 0;
        state.released.notify_all();
        return false;
    }
    state.fd = fd;
    return true;
}

void Release() {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // After two acquires, the first release takes the depth from 2 to 1 and returns; the second
    // reaches 0 and closes the file.
    if (!HeldByCaller(state) || --state.depth > 0) return;
    close(state.fd);  // closing the description releases the file lock
    state.fd = -1;
    state.owner = std::thread::id();
    state.released.notify_all();
}

std::map<DWORD, DWORD> LoadTable() {
    std::map<DWORD, DWORD> table;
    std::ifstream file(RootPath(kTableFile));
    std::string line;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        // The line "3=17" gives session 3 the code 17, as strtoul stops at the '='. Lines without
        // '=' or with nothing before it are skipped, and a repeated session keeps its last code.
        if (equals == std::string::npos || equals == 0) continue;
        table[static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10))] =
            static_cast<DWORD>(std::strtoul(line.c_str() + equals + 1, nullptr, 10));
    }
    return table;
}

// Replaces the table whole, so a reader without the lock never sees half of it.
bool StoreTable(const std::map<DWORD, DWORD>& table) {
    const std::string path = RootPath(kTableFile, true);
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const auto& [session, code] : table) file << session << '=' << code << '\n';
        file.flush();
        if (!file) {
            std::fprintf(stderr, "kesvavpndll: cannot write %s\n", temporary.c_str());
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "kesvavpndll: cannot replace %s\n", path.c_str());
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Reads without the lock and relies on the rename in StoreTable to present a whole table.
std::optional<DWORD> CurrentStatusCode(DWORD session) {
    const std::map<DWORD, DWORD> table = LoadTable();
    auto found = table.find(session);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().calls.Snapshot();
}

void ClearCalls() {
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().calls.Clear();
}

}  // namespace standin::kesvavpndll

using namespace standin::kesvavpndll;

extern "C" int VpnConn_Lock() {
    const bool locked = Acquire();
    // Recorded after the attempt, so `locked` shows whether it succeeded.
    Record(TheState(), Call{"VpnConn_Lock", 0, 0, false});
    return locked ? 1 : 0;
}

extern "C" void VpnConn_Unlock() {
    // Recorded before the release, so `locked` tells whether the caller had anything to release.
    Record(TheState(), Call{"VpnConn_Unlock", 0, 0, false});
    Release();
}

extern "C" int VpnConnInfo_SetCurrentSSLVPNStatusCode(DWORD session, DWORD code) {
    Record(TheState(), Call{"VpnConnInfo_SetCurrentSSLVPNStatusCode", session, code, false});
    // Load, change and store form one step under the lock; otherwise two writers could load the
    // same table and one change would be lost. If the caller already holds the lock, this only
    // nests, and the Release below leaves it held.
    if (!Acquire()) return 0;
    std::map<DWORD, DWORD> table = LoadTable();
    table[session] = code;
    const bool stored = StoreTable(table);
    Release();
    return stored ? 1 : 0;
}
