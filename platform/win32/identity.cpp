/*
 * Answers who the process and its threads run as, and which users, sessions and processes exist.
 * The answers come from a SQLite database, with /proc used to check recorded processes and to
 * describe unrecorded ones. SelfIdentity works out the process's own identity once, on first use,
 * and records its user and process row; lookups that depend on those rows call it first. Functions
 * that touch the database take its mutex themselves, so none of them may be called while that
 * mutex is held. The control functions at the end change the tables.
 */
#include "platform/win32/identity.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/win32/identity_control.h"
#include "platform/win32/registry_sqlite.h"
#include "platform/win32/root.h"

namespace standin::identity {
namespace {

// The role column holds the numeric value of Role, so renumbering that enumeration would change
// the meaning of stored rows. An empty user_sid marks a session without a user. started is the
// start time of a real process, or 0 for a row written by AddProcess.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE users(sid TEXT PRIMARY KEY, name TEXT NOT NULL, role INTEGER NOT NULL);
CREATE TABLE sessions(id INTEGER PRIMARY KEY, console INTEGER NOT NULL, user_sid TEXT NOT NULL);
CREATE TABLE processes(pid INTEGER PRIMARY KEY, name TEXT NOT NULL, image TEXT NOT NULL,
                       session INTEGER NOT NULL, user_sid TEXT NOT NULL, started INTEGER NOT NULL);
CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO users VALUES('S-1-5-18', 'SYSTEM', 4), ('S-1-5-7', 'ANONYMOUS LOGON', 3);
INSERT INTO sessions VALUES(0, 0, ''), (1, 1, '');
INSERT INTO settings VALUES('system_root', 'C:\Windows');
)sql";

// The static initialiser opens the database once, and threads that arrive meanwhile wait for it.
// Callers get a reference and have no failure to handle, which is why a failed open aborts.
sqlite::Database& Db() {
    static sqlite::Database* db = [] {
        std::unique_ptr<sqlite::Database> opened =
            sqlite::Database::OpenOrCreate(RootPath("identity/identity.db", true), kSchema);
        if (!opened) {
            std::fprintf(stderr, "tessolink stand-in: the identity tables cannot be opened under %s\n", Root().c_str());
            std::abort();
        }
        return opened.release();  // lives as long as the process: clean-ups may still ask who they are
    }();
    return *db;
}

// Read once and kept, so the border between real and simulated process ids does not move while the
// process runs. 4194304 serves when the file cannot be read.
DWORD PidMax() {
    static const DWORD pidMax = [] {
        std::ifstream in("/proc/sys/kernel/pid_max");
        unsigned long value = 0;
        in >> value;
        return static_cast<DWORD>(value != 0 ? value : 4194304);
    }();
    return pidMax;
}

// Start time of a live process in clock ticks since boot; 0 when it is not alive.
int64_t StartTime(DWORD pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself contain spaces or ')', so the fields
    // are counted from the last ')'. In "42 (a) b) S 1 ..." the text after it begins with "S",
    // which is field 3.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Counting starts at 3 because the pid and the name were cut off; field 22 is the start time.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) return std::stoll(field);
    }
    return 0;
}

// Used when no stored role is at hand. "S-1-5-21-0-0-0-500" gives Administrator, while the same
// SID ending in 2000 gives User. Both the prefix and the last number must match, so a 500 at the
// end of another kind of SID means nothing.
Role RoleFromSid(const std::string& sid) {
    if (sid == kSystemSid) return Role::System;
    if (sid == kAnonymousSid) return Role::Anonymous;
    size_t dash = sid.rfind('-');
    std::string rid = dash != std::string::npos ? sid.substr(dash + 1) : std::string();
    if (sid.rfind("S-1-5-21-", 0) == 0 && rid == "500") return Role::Administrator;
    if (sid.rfind("S-1-5-21-", 0) == 0 && rid == "501") return Role::Guest;
    return Role::User;
}

// "S-1-5-21-0-0-0-2000" becomes "user2000"; a text without a dash is appended whole.
std::string DefaultName(const std::string& sid) {
    size_t dash = sid.rfind('-');
    return "user" + (dash != std::string::npos ? sid.substr(dash + 1) : sid);
}

std::optional<UserRecord> ReadUser(const std::string& sid) {
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement query = db.Prepare("SELECT name, role FROM users WHERE sid = ?1");
    query.Bind(1, sid);
    if (!query.Step()) return std::nullopt;
    return UserRecord{sid, query.Text(0), static_cast<Role>(query.Int(1))};
}

// With replace false an existing row keeps its name and role, and the result is still true: it
// says that the statement ran, not that a row was written.
bool WriteUser(const UserRecord& user, bool replace) {
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement insert = db.Prepare(replace ? "INSERT OR REPLACE INTO users VALUES(?1, ?2, ?3)"
                                                  : "INSERT OR IGNORE INTO users VALUES(?1, ?2, ?3)");
    insert.Bind(1, user.sid).Bind(2, user.name).Bind(3, static_cast<int64_t>(user.role));
    insert.Step();
    if (!insert.Ok()) db.LogFailure("writing a user", insert.Result());
    return insert.Ok();
}

// Accepts both separators, so "C:\A/b.exe" gives "b.exe"; a path without either is returned as it
// is.
std::string Basename(const std::string& windowsPath) {
    size_t slash = windowsPath.find_last_of("\\/");
    return slash == std::string::npos ? windowsPath : windowsPath.substr(slash + 1);
}

struct Self {
    std::string sid;
    DWORD session = 1;
    std::string name;
    std::string image;
};

// The system user belongs to session 0. Others get a session they own, the console one first and
// then the lowest id: owning 2 and 3 with 3 as console gives 3. A user who owns none is placed in
// the console session, or in 1 when there is no console.
DWORD SessionFor(const std::string& sid) {
    if (sid == kSystemSid) return 0;
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement owned = db.Prepare("SELECT id FROM sessions WHERE user_sid = ?1 ORDER BY console DESC, id");
    owned.Bind(1, sid);
    if (owned.Step()) return static_cast<DWORD>(owned.Int(0));
    sqlite::Statement console = db.Prepare("SELECT id FROM sessions WHERE console = 1");
    return console.Step() ? static_cast<DWORD>(console.Int(0)) : 1;
}

// Replaces the row because an earlier process with the same pid may have left one behind. The
// stored start time lets RowIsAlive tell the two apart.
void RegisterSelf(const Self& self) {
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement insert = db.Prepare("INSERT OR REPLACE INTO processes VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, static_cast<int64_t>(getpid())).Bind(2, self.name).Bind(3, self.image);
    insert.Bind(4, static_cast<int64_t>(self.session)).Bind(5, self.sid).Bind(6, StartTime(static_cast<DWORD>(getpid())));
    insert.Step();
    if (!insert.Ok()) db.LogFailure("registering this process", insert.Result());
}

// Must not be entered with the database mutex held, since WriteUser, SessionFor and RegisterSelf
// each lock it. Nothing called from the initialiser may lead back here either, as re-entering a
// static's initialisation is undefined behaviour.
const Self& SelfIdentity() {
    static const Self* self = [] {
        auto* built = new Self;
        std::string configured = EnvironmentValue(kIdentityVariable);
        built->sid = CanonicalSid(configured);
        std::string linuxName;
        // An unset or unreadable variable falls back to the Linux account. linuxName is filled
        // only on this path, so a configured SID without a stored row gets its name from
        // DefaultName.
        if (built->sid.empty()) {
            if (!configured.empty()) {
                std::fprintf(stderr, "tessolink stand-in: %s=%s is not a SID; the Linux user is used\n", kIdentityVariable,
                             configured.c_str());
            }
            built->sid = LinuxAccountSid(getuid());
            if (const passwd* entry = getpwuid(getuid())) linuxName = entry->pw_name;
        }
        Role role = RoleFromSid(built->sid);
        // Passing false keeps a name and role that AddUser stored for this SID earlier.
        WriteUser(UserRecord{built->sid, linuxName.empty() ? DefaultName(built->sid) : linuxName, role}, false);
        built->session = SessionFor(built->sid);
        built->image = EnvironmentValue(kHostExeVariable);
        if (built->image.empty()) {
            char path[4096];
            ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
            // readlink writes no terminator, so the string is built from the returned length. If
            // there is no '/', find_last_of gives npos, npos + 1 wraps to 0 and the whole name is
            // kept.
            std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("tessolink");
            built->image = "C:\\Program Files\\Talmora\\KesvaClient\\" + exe.substr(exe.find_last_of('/') + 1);
        }
        built->name = Basename(built->image);
        RegisterSelf(*built);
        return built;
    }();
    return *self;
}

// Empty means that the thread acts as the process user, which is also how each new thread starts.
thread_local std::string t_impersonated;

// Relies on the column order pid, name, image, session, user_sid, which both SELECTs over
// processes use; they read started, column 5, on their own.
ProcessRecord ProcessFromRow(const sqlite::Statement& row) {
    return ProcessRecord{static_cast<DWORD>(row.Int(0)), row.Text(1), row.Text(2), static_cast<DWORD>(row.Int(3)),
                         row.Text(4)};
}

// Pids are reused, so a live pid alone proves nothing. A row with started 5000 is dead if the pid
// is gone (0) or now belongs to a process started at 9000. Simulated rows hold 0 and count as
// alive until they are removed.
bool RowIsAlive(DWORD pid, int64_t started) { return started == 0 || StartTime(pid) == started; }

// Describes a Linux process that has no usable row: the owner of its /proc folder gives the user,
// the console session is assumed and the image stays empty.
std::optional<ProcessRecord> FromProc(DWORD pid) {
    std::string folder = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (pid == 0 || pid > PidMax() || stat(folder.c_str(), &info) != 0) return std::nullopt;
    std::ifstream comm(folder + "/comm");
    std::string name;
    std::getline(comm, name);
    return ProcessRecord{pid, name, "", ConsoleSessionId(), LinuxAccountSid(info.st_uid)};
}

}  // namespace

std::string LinuxAccountSid(unsigned int uid) {
    if (uid == 0) return kSystemSid;
    // The added 1000 keeps Linux ids clear of the numbers RoleFromSid treats specially: uid 500
    // becomes 1500, not the administrator's 500.
    return "S-1-5-21-0-0-0-" + std::to_string(static_cast<unsigned long>(uid) + 1000);
}

// SIDs are compared and stored as text, so input has to be brought into one spelling first. An
// empty result means that the text is not a SID.
std::string CanonicalSid(std::string_view text) {
    std::optional<security::Sid> sid = security::Sid::Parse(text);
    return sid ? sid->ToString() : std::string();
}

const std::string& ProcessSid() { return SelfIdentity().sid; }

DWORD ProcessSession() { return SelfIdentity().session; }

std::string ThreadSid() { return t_impersonated.empty() ? ProcessSid() : t_impersonated; }

bool ThreadIsImpersonating() { return !t_impersonated.empty(); }

// Affects the calling thread alone. An empty SID has the same effect as RevertThread.
void ImpersonateOnThread(const std::string& sid) { t_impersonated = sid; }

void RevertThread() { t_impersonated.clear(); }

UserRecord UserOf(const std::string& sid) {
    ProcessSid();  // the process user is in the table from its first use on
    if (std::optional<UserRecord> user = ReadUser(sid)) return *user;
    // An unknown SID still gets a record, derived from its text and not stored, so IsKnownUser
    // goes on answering false for it.
    return UserRecord{sid, DefaultName(sid), RoleFromSid(sid)};
}

bool IsKnownUser(const std::string& sid) {
    ProcessSid();  // the process user is known from its first use on
    return ReadUser(sid).has_value();
}

// The user's own SID comes first, when it parses, followed by the groups of its role.
std::vector<security::Sid> PrincipalsOf(const std::string& sid) {
    std::vector<security::Sid> principals;
    if (std::optional<security::Sid> own = security::Sid::Parse(sid)) principals.push_back(std::move(*own));
    auto add = [&](std::initializer_list<const char*> aliases) {
        for (const char* alias : aliases) principals.push_back(security::WellKnown(alias));
    };
    // The stored role decides, not the SID's last number: a user added as Administrator gets BA
    // even if the SID does not end in 500.
    switch (UserOf(sid).role) {
        case Role::System: add({"SY", "BA", "WD", "AU"}); break;
        case Role::Administrator: add({"BA", "BU", "WD", "AU", "IU"}); break;
        case Role::User: add({"BU", "WD", "AU", "IU"}); break;
        case Role::Guest: add({"BG", "WD"}); break;
        case Role::Anonymous: add({"AN"}); break;
    }
    return principals;
}

bool IsAdministrator(const std::string& sid) {
    Role role = UserOf(sid).role;
    return role == Role::Administrator || role == Role::System;
}

std::optional<ProcessRecord> FindProcess(DWORD pid) {
    if (pid == static_cast<DWORD>(getpid())) {
        const Self& self = SelfIdentity();
        return ProcessRecord{pid, self.name, self.image, self.session, self.sid};
    }
    // Called before the lock is taken, because its first run needs the same mutex.
    SelfIdentity();
    {
        sqlite::Database& db = Db();
        std::lock_guard<std::mutex> guard(db.Lock());
        sqlite::Statement query =
            db.Prepare("SELECT pid, name, image, session, user_sid, started FROM processes WHERE pid = ?1");
        query.Bind(1, static_cast<int64_t>(pid));
        // A stale row is passed over, so that FromProc can describe the process that has the pid
        // now.
        if (query.Step() && RowIsAlive(pid, query.Int(5))) return ProcessFromRow(query);
    }
    // Stays outside the block above: FromProc asks ConsoleSessionId, which locks the mutex again.
    return FromProc(pid);
}

// Lists recorded processes only, so a Linux process that FindProcess can describe through /proc
// may be absent. Stale rows are skipped but not deleted. Simulated processes come last, as their
// pids lie above pid_max.
std::vector<ProcessRecord> ListProcesses() {
    SelfIdentity();
    std::vector<ProcessRecord> processes;
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement query = db.Prepare("SELECT pid, name, image, session, user_sid, started FROM processes ORDER BY pid");
    while (query.Step()) {
        if (RowIsAlive(static_cast<DWORD>(query.Int(0)), query.Int(5))) processes.push_back(ProcessFromRow(query));
    }
    return processes;
}

bool IsSimulatedPid(DWORD pid) { return pid > PidMax(); }

std::optional<SessionRecord> FindSession(DWORD id) {
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement query = db.Prepare("SELECT id, console, user_sid FROM sessions WHERE id = ?1");
    query.Bind(1, static_cast<int64_t>(id));
    if (!query.Step()) return std::nullopt;
    return SessionRecord{static_cast<DWORD>(query.Int(0)), query.Int(1) != 0, query.Text(2)};
}

// Without a console session this returns kNoSession, whereas SessionFor falls back to 1.
DWORD ConsoleSessionId() {
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement query = db.Prepare("SELECT id FROM sessions WHERE console = 1");
    return query.Step() ? static_cast<DWORD>(query.Int(0)) : kNoSession;
}

std::string SystemRoot() {
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement query = db.Prepare("SELECT value FROM settings WHERE name = 'system_root'");
    return query.Step() ? query.Text(0) : std::string("C:\\Windows");
}

namespace control {

namespace {

// The text is printed with an explicit length because a string_view need not end in a null
// character.
std::string CheckedSid(std::string_view text, const char* what) {
    std::string sid = CanonicalSid(text);
    if (sid.empty()) {
        std::fprintf(stderr, "tessolink stand-in: %s: \"%.*s\" is not a SID\n", what, static_cast<int>(text.size()),
                     text.data());
    }
    return sid;
}

}  // namespace

// Replaces an existing row, so it can also change the name or role of a user already in use.
bool AddUser(std::string_view sid, std::string_view name, Role role) {
    std::string canonical = CheckedSid(sid, "AddUser");
    return !canonical.empty() && WriteUser(UserRecord{canonical, std::string(name), role}, true);
}

bool AddSession(DWORD id, std::string_view userSid, bool console) {
    std::string canonical;
    // An empty userSid is accepted and stored as a session without a user; only a text that fails
    // to parse is refused.
    if (!userSid.empty() && (canonical = CheckedSid(userSid, "AddSession")).empty()) return false;
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Transaction transaction(db, sqlite::Transaction::Kind::Write);
    if (!transaction.Begun()) return false;
    // The old console mark is cleared in the same transaction that inserts the new one, which
    // keeps at most one console session. Storing the current console session again with console
    // false leaves none.
    if (console) db.Exec("UPDATE sessions SET console = 0");
    sqlite::Statement insert = db.Prepare("INSERT OR REPLACE INTO sessions VALUES(?1, ?2, ?3)");
    insert.Bind(1, static_cast<int64_t>(id)).Bind(2, console ? 1 : 0).Bind(3, canonical);
    insert.Step();
    return insert.Ok() && transaction.Commit();
}

// Returns the pid, or 0 on failure. Passing pid 0 asks for a free one, while an explicit pid must
// lie above pid_max and replaces a row that already has it.
DWORD AddProcess(std::string_view name, std::string_view imagePath, DWORD session, std::string_view userSid,
                 DWORD pid) {
    std::string canonical = CheckedSid(userSid, "AddProcess");
    if (canonical.empty()) return 0;
    if (pid != 0 && !IsSimulatedPid(pid)) {
        std::fprintf(stderr, "tessolink stand-in: AddProcess: pid %u could name a real process (pid_max %u)\n", pid,
                     PidMax());
        return 0;
    }
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    // Choosing the highest pid and inserting the new row share one write transaction, so two
    // processes adding at once do not pick the same number.
    sqlite::Transaction transaction(db, sqlite::Transaction::Kind::Write);
    if (!transaction.Begun()) return 0;
    if (pid == 0) {
        // Multiples of 4 above pid_max, as Windows hands out process ids.
        int64_t next = (static_cast<int64_t>(PidMax()) / 4 + 1) * 4;
        // With pid_max 4194304 the first pid is 4194308. If the highest stored one is 4194310, the
        // next is (4194310 / 4 + 1) * 4 = 4194312. max() yields a row holding NULL when nothing
        // matches, hence the IsNull test.
        sqlite::Statement highest = db.Prepare("SELECT max(pid) FROM processes WHERE pid >= ?1");
        highest.Bind(1, next);
        if (highest.Step() && !highest.IsNull(0)) next = (highest.Int(0) / 4 + 1) * 4;
        // Stops before the 64-bit value would no longer fit a DWORD.
        if (next > 0xFFFFFFF0) return 0;
        pid = static_cast<DWORD>(next);
    }
    sqlite::Statement insert = db.Prepare("INSERT OR REPLACE INTO processes VALUES(?1, ?2, ?3, ?4, ?5, 0)");
    insert.Bind(1, static_cast<int64_t>(pid)).Bind(2, name).Bind(3, imagePath).Bind(4, static_cast<int64_t>(session));
    insert.Bind(5, canonical);
    insert.Step();
    if (!insert.Ok() || !transaction.Commit()) return 0;
    return pid;
}

bool RemoveProcess(DWORD pid) {
    // Rows of real processes cannot be removed this way.
    if (!IsSimulatedPid(pid)) return false;
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement remove = db.Prepare("DELETE FROM processes WHERE pid = ?1");
    remove.Bind(1, static_cast<int64_t>(pid));
    remove.Step();
    // The change count belongs to the connection, so it is read while the mutex is still held. It
    // is 0, and the result false, when the pid had no row.
    return remove.Ok() && sqlite3_changes(db.Handle()) > 0;
}

bool SetSystemRoot(std::string_view windowsFolder) {
    sqlite::Database& db = Db();
    std::lock_guard<std::mutex> guard(db.Lock());
    sqlite::Statement update = db.Prepare("INSERT OR REPLACE INTO settings VALUES('system_root', ?1)");
    update.Bind(1, windowsFolder);
    update.Step();
    return update.Ok();
}

}  // namespace control
}  // namespace standin::identity
