// Named events and mutexes within one process: names, kinds, sharing, ownership and mixed waits.
#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/events.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/semaphores.h"
#include "tests/pipes/pipe_test_util.h"

namespace {

using pipetest::Handle;

TEST(NamedObjects, NamesSelectTheSameOrAnotherObject) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        bool same;
    };
    const Case cases[] = {
        {u"Global\\Shared", u"Global\\Shared", true},
        {u"Global\\Shared", u"GLOBAL\\Shared", true},  // the prefix compares without case
        {u"Global\\Shared", u"Global\\shared", false},  // the name itself with case
        {u"Global\\Shared", u"Shared", false},          // plain names live in the session
        {u"Local\\Shared", u"Shared", true},
    };
    // Four rows start with the same first name, yet each first creation expects ERROR_SUCCESS.
    // That holds because both handles close at the end of a round and the object disappears with
    // them.
    for (const Case& c : cases) {
        Handle first(CreateEventW(nullptr, TRUE, FALSE, c.first));
        ASSERT_NE(first.get(), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        Handle second(CreateEventW(nullptr, TRUE, FALSE, c.second));
        ASSERT_NE(second.get(), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.same ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS));
        // The error code alone could mislead, so the signal is sent through one handle and looked
        // for through the other. It arrives just when both refer to one object.
        ASSERT_TRUE(SetEvent(first.get()));
        EXPECT_EQ(WaitForSingleObject(second.get(), 0), static_cast<DWORD>(c.same ? WAIT_OBJECT_0 : WAIT_TIMEOUT))
            << std::string(c.first, c.first + std::char_traits<char16_t>::length(c.first));
    }
}

TEST(NamedObjects, OpenFindsOnlyAHeldObjectOfItsKind) {
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Global\\Nobody"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Events and mutexes share one set of names. Once a mutex holds this name, opening or creating
    // an event under it fails with ERROR_INVALID_HANDLE, unlike the unused name above, which is
    // not found.
    Handle mutex(CreateMutexW(nullptr, FALSE, u"Global\\Kind"));
    ASSERT_NE(mutex.get(), nullptr);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Global\\Kind"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Global\\Kind"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    Handle opened(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\Kind"));
    EXPECT_NE(opened.get(), nullptr);
    // Both handles have to go, since either one alone would keep the mutex and its name in
    // existence.
    mutex.Close();
    opened.Close();
    // The last handle of the last process closed: the object is gone.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\Kind"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(NamedObjects, AMutexIsOwnedByOneThreadRecursivelyAndOnlyTheCreatorOwnsItInitially) {
    Handle mutex(CreateMutexW(nullptr, TRUE, u"Global\\Owned"));
    ASSERT_NE(mutex.get(), nullptr);
    // Asking for initial ownership has no effect when the mutex already exists. The count stays at
    // 1 from the first creation, and the wait below raises it to 2. Two releases therefore succeed
    // and the third fails; had this call counted as well, the third would succeed too.
    Handle again(CreateMutexW(nullptr, TRUE, u"Global\\Owned"));
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));  // recursion 2
    DWORD otherWait = 0;
    // Starts as TRUE, the opposite of the expected result, so the check cannot pass on an
    // untouched value.
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    std::thread other([&] {
        // Ownership belongs to the thread and not to the handle, so the same handle that succeeded
        // above times out here, and the release is refused.
        otherWait = WaitForSingleObject(mutex.get(), 0);
        otherRelease = ReleaseMutex(mutex.get());
        otherError = GetLastError();
    });
    other.join();
    EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_FALSE(ReleaseMutex(mutex.get()));
    // The count is back at 0, so another thread can take the mutex, this time through the second
    // handle. It releases before it ends, because a thread that exits as owner leaves the mutex
    // abandoned.
    std::thread taker([&] {
        otherWait = WaitForSingleObject(again.get(), 1000);
        ReleaseMutex(again.get());
    });
    taker.join();
    EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(NamedObjects, AWaitMixesNamedAndLocalObjects) {
    Handle local(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle named(CreateEventW(nullptr, FALSE, FALSE, u"Global\\Mixed"));
    HANDLE both[] = {local.get(), named.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread setter([&] { SetEvent(named.get()); });
    // The named event is at index 1 of the array, hence WAIT_OBJECT_0 + 1. Being auto-reset, it is
    // cleared by this wait and must be set again for the next step.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    setter.join();
    // A wait-all takes the auto-reset named event only together with the local one.
    SetEvent(named.get());
    // The failed wait leaves the named event signalled. That is why setting just the local one is
    // enough for the next wait-all to succeed.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(local.get());
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The successful wait-all consumed the named event, while the manual-reset local one stays
    // signalled until it is reset.
    EXPECT_EQ(WaitForSingleObject(named.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ResetEvent(local.get()));
}

TEST(NamedObjects, AnEmptyNameAfterItsPrefixAndNamedSemaphoresAreRefused) {
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    // The counts 0 and 1 are valid, so the refusal is due to the name.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 1, u"Global\\Counted"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
