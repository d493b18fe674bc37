// Access tokens: OpenProcessToken, GetTokenInformation(TokenUser), ImpersonateLoggedOnUser, RevertToSelf.
//
// Reproduced: a token names the user of the process it was opened from (identity.h); opening the token
// of another user's process needs an administrator or the system, as the default process security
// allows; TokenUser is written as Windows lays it out (a TOKEN_USER whose SID pointer points behind it
// into the same buffer), with ERROR_INSUFFICIENT_BUFFER and the needed size when the buffer is short;
// impersonation is per thread and does not nest (a second impersonation replaces the first, one
// RevertToSelf ends it); the token handle needs TOKEN_QUERY and TOKEN_DUPLICATE to be impersonated;
// OpenThreadToken gives the token the calling thread impersonates (ERROR_NO_TOKEN when it impersonates
// nobody) and SetThreadToken puts one back, so a caller can restore an impersonation it interrupts.
// Left out: groups, privileges, impersonation levels and SeImpersonatePrivilege, token duplication, the
// tokens of other threads (only GetCurrentThread()'s pseudo-handle, or null for SetThreadToken, names a
// thread), and every information class but TokenUser (they fail with ERROR_INVALID_PARAMETER).
#pragma once

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/security.h"

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_QUERY_SOURCE 0x0010u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ADJUST_GROUPS 0x0040u
#define TOKEN_ADJUST_DEFAULT 0x0080u
#define TOKEN_ADJUST_SESSIONID 0x0100u
#define TOKEN_READ 0x00020008u
#define TOKEN_ALL_ACCESS 0x000F01FFu

enum TOKEN_INFORMATION_CLASS { TokenUser = 1 };

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};

struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};
using PTOKEN_USER = TOKEN_USER*;

namespace standin {

class TokenObject : public KernelObject {
public:
    TokenObject(std::string sid, ACCESS_MASK access) : sid_(std::move(sid)), access_(access) {}
    const char* KindName() const override { return "token"; }
    const std::string& Sid() const { return sid_; }
    ACCESS_MASK Access() const { return access_; }

private:
    const std::string sid_;
    const ACCESS_MASK access_;
};

}  // namespace standin

extern "C" {
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information, DWORD length,
                         PDWORD returnLength);
BOOL ImpersonateLoggedOnUser(HANDLE token);
BOOL RevertToSelf();
BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, PHANDLE token);
BOOL SetThreadToken(PHANDLE thread, HANDLE token);
}
