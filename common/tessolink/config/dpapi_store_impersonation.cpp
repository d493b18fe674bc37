// The store's impersonation of the interactive user.
//
// Any account can start a process named "explorer.exe", so only the system's own shell,
// "<Windows folder>\explorer.exe", counts as the interactive user's.
#include <string>
#include <vector>

#include "common/tessolink/config/dpapi_store.h"
#include "common/tessolink/config/system_shell.h"
#include "platform/crt/string_functions.h"
#include "platform/suite/utilsdll/impersonation.h"
#include "platform/suite/utilsdll/process_lookup.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/token.h"

using tessolink::config::IsSystemShell;
using tessolink::config::SystemShellPath;

namespace {

// Size of the id array handed to ps_find_process. The loop over the ids stops at both the returned
// count and this bound, so a count above 16 can't index past the array.
constexpr int kMaxShells = 16;

// Owns one handle and closes it once; null means there is nothing to close. Out() exposes the slot
// without closing what it holds, so use it only on an empty object.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Reset(); }
    HANDLE Get() const { return handle_; }
    HANDLE* Out() { return &handle_; }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void Reset() {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

// What each thread was before each of its store impersonations: the token it impersonated, or null for
// none. A revert takes the latest one back.
std::vector<HANDLE>& PreviousTokens() {
    thread_local std::vector<HANDLE> previous;
    return previous;
}

HANDLE CurrentImpersonation() {
    HANDLE token = nullptr;
    // TRUE makes the access check use the process's own identity: a user the thread already
    // impersonates may lack the right to open this token.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token)) {
        return nullptr;
    }
    return token;
}

// Impersonates `token`, remembering what to go back to.
bool ImpersonateRemembering(HANDLE token) {
    // Must be read before the next call, which replaces the thread's token. If impersonation
    // fails, nothing is pushed, so a failed call must not be paired with a revert.
    OwnedHandle previous(CurrentImpersonation());
    if (!ImpersonateLoggedOnUser(token)) return false;
    PreviousTokens().push_back(previous.Release());
    return true;
}

int ImpersonateShellUser() {
    DWORD ids[kMaxShells] = {};
    const int found = ps_find_process("explorer.exe", ids, kMaxShells);
    const std::u16string shellPath = SystemShellPath();
    if (found <= 0 || shellPath.empty()) return 0;
    std::vector<DWORD> shells;
    for (int i = 0; i < found && i < kMaxShells; ++i) {
        if (IsSystemShell(ids[i], shellPath)) shells.push_back(ids[i]);
    }
    // Zero shells or several leave the user undecided. With two users' shells running, the result
    // is 0 rather than a pick between them.
    if (shells.size() != 1) return 0;
    OwnedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shells.front()));
    if (process.Get() == nullptr) return 0;
    OwnedHandle token;
    if (!OpenProcessToken(process.Get(), TOKEN_QUERY | TOKEN_DUPLICATE | READ_CONTROL, token.Out())) return 0;
    return ImpersonateRemembering(token.Get()) ? 1 : 0;
}

}  // namespace

int ImpersonateConsoleSessionUser() {
    const DWORD session = WTSGetActiveConsoleSessionId();
    if (session == 0xFFFFFFFFu) return 0;
    OwnedHandle token;
    if (GetTokenOfSession(session, token.Out()) != 0 || token.Get() == nullptr) return 0;
    return ImpersonateRemembering(token.Get()) ? 1 : 0;
}

int KcDpapiImpersonateLoggedOnUser() {
    // Whichever route succeeds pushes exactly one entry, so one revert undoes one successful call.
    if (ImpersonateConsoleSessionUser()) return 1;
    return ImpersonateShellUser();
}

int KcDpapiImpersonateRevertToSelf() {
    // The stack is per thread, so revert on the thread that impersonated. For a thread already
    // acting as user X, the entry holds X's token and SetThreadToken puts it back; a null entry
    // means plain RevertToSelf.
    std::vector<HANDLE>& previous = PreviousTokens();
    if (previous.empty()) return RevertToSelf() ? 1 : 0;
    OwnedHandle token(previous.back());
    previous.pop_back();
    if (token.Get() == nullptr) return RevertToSelf() ? 1 : 0;
    return SetThreadToken(nullptr, token.Get()) ? 1 : 0;
}
