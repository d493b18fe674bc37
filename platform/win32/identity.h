// The identity stand-in: who a process and a thread are, in the terms the registry, tokens, processes and
// pipes need.
//
// Three tables live in the root and are shared by every process (an SQLite database, "identity/identity.db"):
//   users     SID, name and role (user, administrator, guest, anonymous or system);
//   sessions  id, whether it is the console session, the user logged on in it;
//   processes pid, name, image path (Windows form), session and user SID.
// Tests fill them through identity_control.h. The tables start with SYSTEM (S-1-5-18), ANONYMOUS LOGON
// (S-1-5-7), the services session 0 and the console session 1.
//
// A process's own identity is the SID in TESSOLINK_SID, read once at first use. A SID that the users
// table does not hold yet is added on first use as a plain (non-administrator) user named "user<RID>";
// its role follows the usual RIDs (500 administrator, 501 guest). So the tests' default
// "S-1-5-21-1000-1000-1000-1001" is the non-administrator "user1001". Without TESSOLINK_SID the real
// Linux user serves, for the demo: root is SYSTEM (administrator and system), any other uid is the user
// "S-1-5-21-0-0-0-<uid + 1000>" with its login name.
//
// Every process registers itself in the processes table at first use (its start time guards against a
// recycled pid). Simulated processes, added by tests, get ids above the kernel's pid_max, so they never
// name a real process; nothing here ever signals a process.
//
// A thread runs as the process user unless it impersonates (token.h): one level, no stack, as on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/sddl.h"
#include "platform/win32/types.h"

namespace standin::identity {

enum class Role : int { User = 0, Administrator = 1, Guest = 2, Anonymous = 3, System = 4 };

struct UserRecord {
    std::string sid;  // canonical text, "S-1-5-..."
    std::string name;
    Role role = Role::User;
};

struct SessionRecord {
    DWORD id = 0;
    bool console = false;
    std::string userSid;  // empty: nobody logged on
};

struct ProcessRecord {
    DWORD pid = 0;
    std::string name;       // "explorer.exe"
    std::string imagePath;  // Windows form, "C:\Windows\explorer.exe"; empty when unknown
    DWORD session = 0;
    std::string userSid;
};

inline constexpr const char* kSystemSid = "S-1-5-18";
inline constexpr const char* kAnonymousSid = "S-1-5-7";
inline constexpr DWORD kNoSession = 0xFFFFFFFFu;

// The canonical text of a SID text ("s-1-5-18" -> "S-1-5-18"), or empty when it is not a SID.
std::string CanonicalSid(std::string_view text);

// The user a Linux account stands for when no SID is configured: root is SYSTEM, any other uid the user
// "S-1-5-21-0-0-0-<uid + 1000>".
std::string LinuxAccountSid(unsigned int uid);

// The process's own user and session.
const std::string& ProcessSid();
DWORD ProcessSession();

// The user the calling thread acts as: the impersonated user, else the process user.
std::string ThreadSid();
bool ThreadIsImpersonating();
// Used by the token stand-in. Impersonation does not nest: a second call replaces the first.
void ImpersonateOnThread(const std::string& sid);
void RevertThread();

// The user record of a SID: the table's row, else one derived from the SID (not stored).
UserRecord UserOf(const std::string& sid);
// True when the users table holds the SID (the process user always is, after first use).
bool IsKnownUser(const std::string& sid);
// The principals a token of `sid` carries: the SID itself and the groups of its role.
std::vector<security::Sid> PrincipalsOf(const std::string& sid);
bool IsAdministrator(const std::string& sid);  // administrators and the system

// A process by id: this process, a simulated one, or a registered live one; null when there is none.
std::optional<ProcessRecord> FindProcess(DWORD pid);
// Every process the table knows that is alive (simulated ones always are).
std::vector<ProcessRecord> ListProcesses();
bool IsSimulatedPid(DWORD pid);

std::optional<SessionRecord> FindSession(DWORD id);
DWORD ConsoleSessionId();  // kNoSession when no session is the console

// The Windows folder ("C:\Windows" unless a test sets another).
std::string SystemRoot();

}  // namespace standin::identity
