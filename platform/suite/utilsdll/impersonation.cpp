/*
 * One check decides for all three entry points who a session's user is and whether this process
 * may act as that user. What differs is the use made of the answer: the user is impersonated on
 * the calling thread or wrapped in a token handle. The BOOL functions report a refusal through the
 * last error, while GetTokenOfSession returns the code directly.
 */
#include "platform/suite/utilsdll/impersonation.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/token.h"

#ifndef ERROR_NO_TOKEN
#define ERROR_NO_TOKEN 1008L
#endif

namespace {

// The user of a session the caller may act as, or the reason it may not.
DWORD SessionUser(DWORD sessionId, std::string& sid) {
    const auto session = standin::identity::FindSession(sessionId);
    if (!session) return ERROR_INVALID_PARAMETER;
    if (session->userSid.empty()) return ERROR_NO_TOKEN;
    // The rights are judged by the process's own user, so an impersonation already active on the
    // thread does not change the outcome.
    const std::string& caller = standin::identity::ProcessSid();
    if (caller != session->userSid && !standin::identity::IsAdministrator(caller)) {
        std::fprintf(stderr, "utilsdll: %s may not act as the user of session %u\n", caller.c_str(), sessionId);
        return ERROR_ACCESS_DENIED;
    }
    sid = session->userSid;
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" BOOL ImpersonateUserInSession(DWORD sessionId) {
    std::string sid;
    const DWORD error = SessionUser(sessionId, sid);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    standin::identity::ImpersonateOnThread(sid);
    return TRUE;
}

extern "C" BOOL TryImpersonateLoggedOnUser() {
    const DWORD console = standin::identity::ConsoleSessionId();
    // A missing console session is reported like a session without a logged-on user.
    if (console == standin::identity::kNoSession) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    return ImpersonateUserInSession(console);
}

extern "C" DWORD GetTokenOfSession(DWORD sessionId, HANDLE* token) {
    if (token == nullptr) return ERROR_INVALID_PARAMETER;
    *token = nullptr;
    std::string sid;
    const DWORD error = SessionUser(sessionId, sid);
    if (error != ERROR_SUCCESS) return error;
    *token = standin::InsertHandle(std::make_shared<standin::TokenObject>(sid, TOKEN_ALL_ACCESS));
    return ERROR_SUCCESS;
}
