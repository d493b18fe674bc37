// Thread message queues: a queue exists once its thread peeks, messages come out in order and within
// the filter, and DispatchMessageW reaches the hook.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/messages.h"
#include "platform/win32/threads.h"

namespace {

TEST(ThreadMessages, PostPeekAndDispatch) {
    const DWORD self = GetCurrentThreadId();
    MSG message{};
    std::thread([&] { EXPECT_FALSE(PostThreadMessageW(self + 100000, WM_USER, 0, 0)); }).join();
    // False, as nothing has been posted yet, but the call is needed: posts to this thread succeed
    // only once it has a queue.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));  // makes the queue
    ASSERT_TRUE(PostThreadMessageW(self, WM_USER + 1, 11, 0));
    // The join makes sure that this message is queued second, after the one with 11.
    std::thread([&] { EXPECT_TRUE(PostThreadMessageW(self, WM_USER + 2, 22, 0)); }).join();

    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    // The filter reaches past the first message to the second, and PM_NOREMOVE leaves it in place,
    // so the loop below still gets both in the order of posting.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 22u);

    std::vector<WPARAM> dispatched;
    standin::messages::SetDispatchHook([&](const MSG& m) { dispatched.push_back(m.wParam); });
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The hook refers to the local vector and must be gone before the test returns.
    standin::messages::SetDispatchHook(nullptr);
    EXPECT_EQ(dispatched, (std::vector<WPARAM>{11, 22}));
}

TEST(ThreadMessages, AQueueThatIsNeverReadStopsAtItsLimit) {
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    // The bound of 20000 ends the loop even if no limit applied. The refused post is not counted,
    // so posted is the number of messages the queue took.
    int posted = 0;
    while (posted < 20000 && PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0)) ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
}

}  // namespace
