// WTSSendMessageW: handed to the installed session messenger with the texts cut to their byte lengths;
// no messenger, no message.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/win32/wts.h"

namespace {

// Both outputs are written whatever reachable says, so a test can tell which one the caller takes:
// the answer on success, the error on failure. The message is copied into seen, where it can be
// checked after the call returns.
class ScriptedMessenger : public standin::SessionMessenger {
public:
    bool Deliver(const standin::SessionMessage& message, DWORD* response, DWORD* error) override {
        seen = message;
        *response = answer;
        *error = ERROR_FILE_NOT_FOUND;
        return reachable;
    }
    standin::SessionMessage seen;
    DWORD answer = IDYES;
    bool reachable = true;
};

// Lengths go over in bytes without the terminator: u"Proceed?" has 8 units of two bytes and is
// passed as 16. The strings are taken by value so that data() gives writable text.
BOOL Send(DWORD session, std::u16string title, std::u16string text, DWORD timeout, DWORD* response, BOOL wait = TRUE) {
    return WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, session, title.data(), static_cast<DWORD>(title.size() * 2),
                           text.data(), static_cast<DWORD>(text.size() * 2), MB_YESNO | MB_ICONWARNING, timeout,
                           response, wait);
}

TEST(SessionMessages, GoToTheMessengerWithTheirSessionStyleAndTimeout) {
    auto messenger = std::make_shared<ScriptedMessenger>();
    standin::SetSessionMessenger(messenger);
    DWORD response = 0;
    ASSERT_TRUE(Send(3, u"Security Alert", u"Proceed?", 300, &response));
    EXPECT_EQ(response, static_cast<DWORD>(IDYES));
    EXPECT_EQ(messenger->seen.sessionId, 3u);
    EXPECT_EQ(messenger->seen.title, u"Security Alert");
    EXPECT_EQ(messenger->seen.text, u"Proceed?");
    // MB_YESNO is 0x04 and MB_ICONWARNING is 0x30, which together give 0x34.
    EXPECT_EQ(messenger->seen.style, 0x34u);
    EXPECT_EQ(messenger->seen.timeoutSeconds, 300u);

    messenger->answer = IDTIMEOUT;
    ASSERT_TRUE(Send(3, u"t", u"m", 300, &response));
    EXPECT_EQ(response, static_cast<DWORD>(IDTIMEOUT));
    // Without waiting, the response is IDASYNC even though the messenger still answers IDTIMEOUT.
    ASSERT_TRUE(Send(3, u"t", u"m", 300, &response, FALSE));
    EXPECT_EQ(response, static_cast<DWORD>(IDASYNC));

    // An unreachable messenger makes the call fail, and the error it wrote becomes the last error.
    messenger->reachable = false;
    EXPECT_FALSE(Send(3, u"t", u"m", 300, &response));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The messenger is shared by the whole process; left installed, it would break the next test,
    // which starts by expecting none.
    standin::SetSessionMessenger(nullptr);
}

TEST(SessionMessages, FailWithoutAMessengerOrWithBadArguments) {
    DWORD response = 0;
    EXPECT_FALSE(Send(1, u"t", u"m", 0, &response));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    standin::SetSessionMessenger(std::make_shared<ScriptedMessenger>());
    char16_t text[] = u"m";
    // One byte is half a char16_t, so the title length is refused although the two-byte text
    // length is good.
    EXPECT_FALSE(WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, 1, text, 1, text, 2, MB_OK, 0, &response, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "an odd byte length";
    // The lengths are valid here, leaving the server handle as the only bad argument.
    EXPECT_FALSE(WTSSendMessageW(reinterpret_cast<HANDLE>(8), 1, text, 2, text, 2, MB_OK, 0, &response, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    standin::SetSessionMessenger(nullptr);
}

}  // namespace
