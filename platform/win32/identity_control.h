// The test-control interface of the identity stand-in: the one place tests (and test doubles) fill the
// shared tables of users, sessions and processes. Every change is committed at once and seen by every
// process of the same root. Each call returns false (and logs why) when it cannot do what it is asked.
#pragma once

#include <string_view>

#include "platform/win32/identity.h"

namespace standin::identity::control {

// Adds or replaces a user.
bool AddUser(std::string_view sid, std::string_view name, Role role);

// Adds or replaces a session. A console session takes the console flag from any other session.
bool AddSession(DWORD id, std::string_view userSid, bool console);

// Adds a simulated process and returns its id (0 on failure). With pid 0 an id above the kernel's pid_max
// is chosen; an explicit pid must lie above pid_max too, so it never names a real process.
DWORD AddProcess(std::string_view name, std::string_view imagePath, DWORD session, std::string_view userSid,
                 DWORD pid = 0);
bool RemoveProcess(DWORD pid);

// The Windows folder the system reports ("C:\Windows" by default).
bool SetSystemRoot(std::string_view windowsFolder);

// A token of `sid`, as a logon would make one: for tests that impersonate a user without a process of
// theirs. Close it with CloseHandle. Null when the SID is not valid.
HANDLE CreateUserToken(std::string_view sid);

}  // namespace standin::identity::control
