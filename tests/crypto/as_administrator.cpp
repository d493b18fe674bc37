/*
 * Adds an administrator account, creates a token for it and impersonates it on the calling thread.
 * The destructor first reverts the thread and then closes the token, so the object must be
 * destroyed on the thread that created it.
 */
#include "tests/crypto/as_administrator.h"

#include <gtest/gtest.h>

#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/token.h"

namespace cryptotest {

namespace {
constexpr const char* kAdministratorSid = "S-1-5-21-1000-1000-1000-500";
}

AsAdministrator::AsAdministrator() {
    standin::identity::control::AddUser(kAdministratorSid, "admin", standin::identity::Role::Administrator);
    token_ = standin::identity::control::CreateUserToken(kAdministratorSid);
    EXPECT_TRUE(token_ != nullptr && ImpersonateLoggedOnUser(token_));
}

AsAdministrator::~AsAdministrator() {
    RevertToSelf();
    if (token_ != nullptr) CloseHandle(token_);
}

}  // namespace cryptotest
