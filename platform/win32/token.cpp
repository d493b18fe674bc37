/*
 * Represents a token as a handle object holding a user's SID as text and the access mask it was
 * opened with. Opening a process or thread token captures the SID, querying turns it into binary
 * form, and impersonating hands it to the identity module's per-thread state. Access is decided in
 * two places: who may open a process token is checked at opening, while later uses test the mask
 * stored in the token.
 */
#include "platform/win32/token.h"

#include <cstring>

#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/process.h"

extern "C" BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token) {
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = nullptr;
    standin::identity::ProcessRecord record;
    DWORD error = standin::QueriedProcess(process, record);
    if (error != ERROR_SUCCESS) {
        // An invalid parameter from the process lookup means a bad process handle to this caller;
        // other errors pass through unchanged.
        SetLastError(error == ERROR_INVALID_PARAMETER ? ERROR_INVALID_HANDLE : error);
        return FALSE;
    }
    std::string caller = standin::identity::ThreadSid();
    // The caller is judged by the thread's SID. A different user is admitted only as an
    // administrator.
    if (caller != record.userSid && !standin::identity::IsAdministrator(caller)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *token = standin::InsertHandle(std::make_shared<standin::TokenObject>(record.userSid, desiredAccess));
    return TRUE;
}

extern "C" BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                                    DWORD length, PDWORD returnLength) {
    std::shared_ptr<standin::TokenObject> object = standin::LookupHandleAs<standin::TokenObject>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (returnLength == nullptr || informationClass != TokenUser) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((object->Access() & TOKEN_QUERY) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::optional<standin::security::Sid> sid = standin::security::Sid::Parse(object->Sid());
    if (!sid) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::vector<uint8_t> bytes = sid->ToBytes();
    // The structure and the SID share one buffer. On a 64-bit build TOKEN_USER takes 16 bytes, so
    // a 28-byte SID needs 44.
    DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + bytes.size());
    *returnLength = needed;
    // The size has already been stored, so a caller can pass a null buffer first, allocate what
    // was reported and call again.
    if (information == nullptr || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* user = static_cast<TOKEN_USER*>(information);
    auto* sidBytes = static_cast<uint8_t*>(information) + sizeof(TOKEN_USER);
    std::memcpy(sidBytes, bytes.data(), bytes.size());
    // Points into the caller's own buffer: the SID lives only as long as that buffer, and a byte
    // copy of the structure would still point at the old one.
    user->User.Sid = sidBytes;
    user->User.Attributes = 0;
    return TRUE;
}

extern "C" BOOL ImpersonateLoggedOnUser(HANDLE token) {
    std::shared_ptr<standin::TokenObject> object = standin::LookupHandleAs<standin::TokenObject>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Both bits must be present, hence the comparison with the full mask 0x000A. A token with
    // TOKEN_QUERY alone yields 0x0008 and is refused.
    if ((object->Access() & (TOKEN_QUERY | TOKEN_DUPLICATE)) != (TOKEN_QUERY | TOKEN_DUPLICATE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    standin::identity::ImpersonateOnThread(object->Sid());
    return TRUE;
}

extern "C" BOOL RevertToSelf() {
    standin::identity::RevertThread();
    // Succeeds also when the thread was not impersonating.
    return TRUE;
}

extern "C" BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL /*openAsSelf*/, PHANDLE token) {
    if (token == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = nullptr;
    if (thread != standin::CurrentThreadPseudoHandle()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // There is no fallback to the process token; a caller that wants one must open it itself after
    // ERROR_NO_TOKEN.
    if (!standin::identity::ThreadIsImpersonating()) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    *token = standin::InsertHandle(std::make_shared<standin::TokenObject>(standin::identity::ThreadSid(), desiredAccess));
    return TRUE;
}

extern "C" BOOL SetThreadToken(PHANDLE thread, HANDLE token) {
    // A null pointer means the calling thread, the same as its pseudo-handle.
    if (thread != nullptr && *thread != standin::CurrentThreadPseudoHandle()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Handled before the lookup, since here a null token is a request to stop impersonating and
    // not a bad handle.
    if (token == nullptr) {
        standin::identity::RevertThread();
        return TRUE;
    }
    std::shared_ptr<standin::TokenObject> object = standin::LookupHandleAs<standin::TokenObject>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // This asks for a different right than ImpersonateLoggedOnUser: a token opened with only query
    // and duplicate access (0x000A) works there and is refused here.
    if ((object->Access() & TOKEN_IMPERSONATE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    standin::identity::ImpersonateOnThread(object->Sid());
    return TRUE;
}

namespace standin::identity::control {

HANDLE CreateUserToken(std::string_view sid) {
    std::string canonical = CanonicalSid(sid);
    // A SID that has no canonical form gives null, and no last error is set here.
    if (canonical.empty()) return nullptr;
    // Full access, so the token passes the mask checks of every function above.
    return InsertHandle(std::make_shared<TokenObject>(canonical, TOKEN_ALL_ACCESS));
}

}  // namespace standin::identity::control
