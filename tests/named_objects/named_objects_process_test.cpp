// Named events and mutexes between two processes: the test and the pipe peer.
#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/mutexes.h"
#include "tests/peers/pipe_peer/peer_process.h"
#include "tests/pipes/pipe_test_util.h"

namespace {

using pipepeer::PeerProcess;
using pipetest::Handle;

// Each name is kept twice, narrow for the peer's argument list and wide for the calls made here.
// Both spellings must stay equal, or the two processes would use different objects.
constexpr const char* kEventName = "Global\\KesvaTestEvent";
const std::u16string kEvent = u"Global\\KesvaTestEvent";
constexpr const char* kMutexName = "Global\\{D5AC758E-2BCC-4F30-9FE1-2D24AF8E387D}";
const std::u16string kMutex = u"Global\\{D5AC758E-2BCC-4F30-9FE1-2D24AF8E387D}";

TEST(NamedObjectsAcrossProcesses, AnEventSetByThePeerWakesAWaitHere) {
    Handle event(CreateEventW(nullptr, FALSE, FALSE, kEvent.c_str()));
    ASSERT_NE(event.get(), nullptr) << GetLastError();
    DWORD result = WAIT_FAILED;
    // The peer may set the event before or after this wait begins. An auto-reset event stays
    // signalled until a wait takes it, so both orders end in WAIT_OBJECT_0.
    std::thread waiting([&] { result = WaitForSingleObject(event.get(), 20000); });
    PeerProcess peer({"set-event", kEventName});
    EXPECT_EQ(peer.ReadLine(), "ready");
    waiting.join();
    EXPECT_EQ(result, static_cast<DWORD>(WAIT_OBJECT_0));
    // Auto-reset: the wait took the signal.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(NamedObjectsAcrossProcesses, AnEventSetHereWakesTheWaitingPeer) {
    // Manual reset keeps the event signalled, so the peer still sees it if it reports ready
    // shortly before it enters its wait.
    Handle event(CreateEventW(nullptr, TRUE, FALSE, kEvent.c_str()));
    ASSERT_NE(event.get(), nullptr);
    PeerProcess peer({"wait-event", kEventName});
    ASSERT_EQ(peer.ReadLine(), "ready");
    ASSERT_TRUE(SetEvent(event.get()));
    EXPECT_EQ(peer.ReadLine(), "signalled");
    EXPECT_EQ(peer.Finish(), 0);
}

TEST(NamedObjectsAcrossProcesses, AMutexHeldByAKilledProcessNoLongerExists) {
    PeerProcess peer({"hold-mutex", kMutexName});
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle seen(OpenMutexW(SYNCHRONIZE, FALSE, kMutex.c_str()));
    EXPECT_NE(seen.get(), nullptr) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(seen.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the peer owns it
    // A named mutex lives as long as some process holds a handle to it. With this one left open,
    // the object would outlive the peer and the open below would succeed.
    seen.Close();
    peer.Kill();
    Handle gone(OpenMutexW(SYNCHRONIZE, FALSE, kMutex.c_str()));
    EXPECT_EQ(gone.get(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(NamedObjectsAcrossProcesses, TheNextWaiterFindsTheMutexOfADeadOwnerAbandoned) {
    PeerProcess peer({"hold-mutex", kMutexName});
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle mutex(OpenMutexW(SYNCHRONIZE, FALSE, kMutex.c_str()));
    ASSERT_NE(mutex.get(), nullptr);

    // On the manual clock the 5000 ms pass only through Advance. The deadline must be registered
    // first: a wait that began after the advance would be due at 10000 instead of 5000, and join
    // would hang.
    standin::clock::SetMode(standin::clock::Mode::Manual);
    DWORD timedOut = WAIT_FAILED;
    std::thread waiting([&] { timedOut = WaitForSingleObject(mutex.get(), 5000); });
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    standin::clock::Advance(5000);
    waiting.join();
    EXPECT_EQ(timedOut, static_cast<DWORD>(WAIT_TIMEOUT));

    peer.Kill();  // dies owning it; this process keeps the mutex in existence
    EXPECT_EQ(WaitForSingleObject(mutex.get(), INFINITE), static_cast<DWORD>(WAIT_ABANDONED));
    // WAIT_ABANDONED also hands over ownership, so this release succeeds. The abandoned state is
    // reported once, which is why the next wait gives a plain WAIT_OBJECT_0.
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
}

}  // namespace
