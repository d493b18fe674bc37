// The text SID of the interactive user: the user of the shell process of the one session that runs it.
//
// Any account can start a process named "explorer.exe", so a process counts as the shell only when its
// image is the system's own shell, "<Windows folder>\explorer.exe".
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/system_shell.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"
#include "platform/suite/utilsdll/process_lookup.h"
#include "platform/suite/utilsdll/sid_text.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/token.h"

using tessolink::config::IsSystemShell;
using tessolink::config::SystemShellPath;

namespace {

constexpr int kMaxShells = 16;
constexpr DWORD kTokenUserBufferSize = 1024;

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }
    HANDLE* Out() { return &handle_; }

private:
    HANDLE handle_;
};

// Impersonates for the scope, then puts back what the thread was before: the impersonation a caller had
// is restored, not dropped (a plain RevertToSelf would leave the caller running as this process).
class Impersonation {
public:
    explicit Impersonation(HANDLE token) {
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, previous_.Out())) {
            *previous_.Out() = nullptr;
        }
        active_ = ImpersonateLoggedOnUser(token) != FALSE;
    }
    Impersonation(const Impersonation&) = delete;
    Impersonation& operator=(const Impersonation&) = delete;
    ~Impersonation() {
        if (!active_) return;
        if (previous_.Get() != nullptr) {
            SetThreadToken(nullptr, previous_.Get());
        } else {
            RevertToSelf();
        }
    }

private:
    OwnedHandle previous_;
    bool active_ = false;
};

bool TokenUserText(HANDLE token, WCHAR* out, DWORD capacity) {
    alignas(TOKEN_USER) BYTE buffer[kTokenUserBufferSize] = {};
    DWORD length = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) return false;
    DWORD size = capacity;
    return get_textual_sidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, out, &size) != FALSE;
}

}  // namespace

int GetLoggedOnUserSid(WCHAR* out, DWORD capacity) {
    if (out == nullptr || capacity == 0) return 0;
    DWORD ids[kMaxShells] = {};
    int found = ps_find_process("explorer.exe", ids, kMaxShells);
    if (found <= 0) return 0;
    std::u16string shellPath = SystemShellPath();
    if (shellPath.empty()) return 0;
    std::vector<DWORD> shells;
    std::set<DWORD> sessions;
    for (int i = 0; i < found && i < kMaxShells; ++i) {
        DWORD session = 0;
        if (!IsSystemShell(ids[i], shellPath) || !ProcessIdToSessionId(ids[i], &session)) continue;
        shells.push_back(ids[i]);
        sessions.insert(session);
    }
    if (sessions.size() != 1) return 0;
    OwnedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shells.back()));
    if (process.Get() == nullptr) return 0;
    OwnedHandle token;
    if (!OpenProcessToken(process.Get(), TOKEN_QUERY | TOKEN_DUPLICATE | READ_CONTROL, token.Out())) return 0;
    if (TokenUserText(token.Get(), out, capacity)) return 1;
    Impersonation asUser(token.Get());
    return TokenUserText(token.Get(), out, capacity) ? 1 : 0;
}

int GetLoggedOnUserSidA(char* out, DWORD capacity) {
    if (out == nullptr || capacity == 0) return 0;
    std::u16string wide(capacity, u'\0');
    if (!GetLoggedOnUserSid(wide.data(), capacity)) return 0;
    std::string narrow = WStringToAnsiString(wide);
    if (narrow.size() >= capacity) return 0;
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return 1;
}
