#include "platform/suite/utilsdll/impersonation.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/token.h"

namespace {

namespace identity = standin::identity;

constexpr char kOtherUser[] = "S-1-5-21-1000-1000-1000-1002";

class Impersonation : public testing::Test {
protected:
    // Session 2 belongs to the user running the tests, 3 to someone else, and 4 exists with an
    // empty user, meaning nobody is logged on. Session 77 is left unregistered for the case of an
    // unknown number.
    void SetUp() override {
        self_ = identity::ProcessSid();
        ASSERT_TRUE(identity::control::AddUser(kOtherUser, "other", identity::Role::User));
        ASSERT_TRUE(identity::control::AddSession(2, self_, false));
        ASSERT_TRUE(identity::control::AddSession(3, kOtherUser, false));
        ASSERT_TRUE(identity::control::AddSession(4, "", false));
    }
    // Runs after a failed assertion too, so an identity taken on by one test does not reach the
    // next on the same thread.
    void TearDown() override { RevertToSelf(); }

    std::string self_;
};

TEST_F(Impersonation, ActsAsTheSessionUserOnTheCallingThreadOnly) {
    ASSERT_TRUE(ImpersonateUserInSession(2));
    EXPECT_TRUE(identity::ThreadIsImpersonating());
    EXPECT_EQ(identity::ThreadSid(), self_);
    // Starts as true, so the check passes only if the other thread really wrote false.
    bool otherThreadImpersonates = true;
    std::thread([&] { otherThreadImpersonates = identity::ThreadIsImpersonating(); }).join();
    EXPECT_FALSE(otherThreadImpersonates);
    RevertToSelf();
    EXPECT_FALSE(identity::ThreadIsImpersonating());
}

TEST_F(Impersonation, RefusesSessionsTheCallerMayNotActFor) {
    struct Case {
        DWORD session;
        DWORD error;
    };
    const Case cases[] = {
        {3, ERROR_ACCESS_DENIED},       // another user's session, and this process is no administrator
        {4, 1008},                      // nobody logged on (ERROR_NO_TOKEN)
        {77, ERROR_INVALID_PARAMETER},  // no such session
    };
    for (const Case& c : cases) {
        // Clears the error, so a code left by the previous case cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(ImpersonateUserInSession(c.session)) << c.session;
        EXPECT_EQ(GetLastError(), c.error) << c.session;
        EXPECT_FALSE(identity::ThreadIsImpersonating()) << c.session;
        // A non-null start value shows that a failing call itself sets the handle to null.
        HANDLE token = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(GetTokenOfSession(c.session, &token), c.error) << c.session;
        EXPECT_EQ(token, nullptr) << c.session;
    }
}

TEST_F(Impersonation, TriesTheConsoleUser) {
    ASSERT_TRUE(identity::control::AddSession(1, self_, true));
    EXPECT_TRUE(TryImpersonateLoggedOnUser());
    EXPECT_EQ(identity::ThreadSid(), self_);
    RevertToSelf();
    // Registering session 1 again puts another user at the console, so the same call that just
    // succeeded must now fail.
    ASSERT_TRUE(identity::control::AddSession(1, kOtherUser, true));
    EXPECT_FALSE(TryImpersonateLoggedOnUser());
    EXPECT_FALSE(identity::ThreadIsImpersonating());
}

TEST_F(Impersonation, ASessionTokenNamesItsUserAndCanBeImpersonated) {
    HANDLE token = nullptr;
    ASSERT_EQ(GetTokenOfSession(2, &token), 0u);
    ASSERT_NE(token, nullptr);
    // Has to hold the TOKEN_USER structure and also the SID it points to.
    BYTE buffer[256];
    DWORD needed = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed));
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    EXPECT_EQ(identity::ThreadSid(), self_);
    RevertToSelf();
    // The token belongs to the caller, who closes it after reverting.
    EXPECT_TRUE(CloseHandle(token));
    // This function returns its error code directly, with 0 for success.
    EXPECT_EQ(GetTokenOfSession(2, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
