// The GUI pipe, global events, the tunnel table and process launches of the utility library.
#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "platform/suite/utilsdll/global_event.h"
#include "platform/suite/utilsdll/gui_pipe.h"
#include "platform/suite/utilsdll/msgpipe.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/suite/utilsdll/process_launch.h"
#include "platform/suite/utilsdll/tunnel_status.h"
#include "platform/win32/events.h"
#include "platform/win32/identity_control.h"
#include "tests/pipes/pipe_test_util.h"

namespace {

const std::u16string kGuiPipe = u"\\\\.\\pipe\\KC_{6D57D5C3-9CEA-4497-BE57-9E544137A437}_1";

TEST(GuiPipe, ReadyWhileAServerServesItAndGoneOtherwise) {
    standin::utilsdll::ClearMessageCalls();
    EXPECT_EQ(CheckGuiPipe(kGuiPipe.c_str()), kGuiPipeGone);
    EXPECT_EQ(CheckGuiPipe(nullptr), kGuiPipeGone);
    {
        // Declared before the server because the handler writes to it by reference and must not
        // outlive it.
        std::vector<standin::utilsdll::PipeMessage> posted;
        standin::utilsdll::MessagePipeServer gui(kGuiPipe, [&](const standin::utilsdll::PipeMessage& message) {
            posted.push_back(message);
            return std::nullopt;
        });
        EXPECT_EQ(CheckGuiPipe(kGuiPipe.c_str()), kGuiPipeReady);
        EXPECT_EQ(PostMessageGui(kGuiPipe.c_str(), 0x682, 0, 12, nullptr, 0), 0);
        // A state set by hand outranks the server that is really running. It has to be taken back
        // with nullopt before the block ends, or the last check would report the pipe gone because
        // of the override and prove nothing about the stopped server.
        standin::utilsdll::SetGuiPipeState(kGuiPipe, kGuiPipeGone);
        EXPECT_EQ(CheckGuiPipe(kGuiPipe.c_str()), kGuiPipeGone);
        standin::utilsdll::SetGuiPipeState(kGuiPipe, std::nullopt);
    }
    EXPECT_EQ(CheckGuiPipe(kGuiPipe.c_str()), kGuiPipeGone);
    auto calls = standin::utilsdll::MessageCalls();
    // Two checks before the server, then a check, a post and a check while it runs, and one check
    // after it. The call with a null name is counted, while SetGuiPipeState leaves no entry.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[2].result, kGuiPipeReady);
    EXPECT_EQ(calls[3].function, "PostMessageGui");
    EXPECT_EQ(calls[3].id, 0x682u);
    EXPECT_EQ(calls[3].param2, 12u);
    EXPECT_EQ(calls[3].result, 0);
}

// Sends 84680 bytes in one post. The first and last bytes differ from the 0x5A filling, so the
// test notices a record that lost its head or its tail as well as one of the wrong size.
TEST(GuiPipe, APromptRecordArrivesWhole) {
    std::promise<std::vector<uint8_t>> arrived;
    standin::utilsdll::MessagePipeServer gui(kGuiPipe, [&](const standin::utilsdll::PipeMessage& message) {
        arrived.set_value(message.data);
        return std::nullopt;
    });
    std::vector<uint8_t> prompt(84680, 0x5A);
    prompt.front() = 1;
    prompt.back() = 2;
    EXPECT_EQ(PostMessageGui(kGuiPipe.c_str(), 0x681, 0, 3, prompt.data(), 84680), 0);
    // Waits for the handler, which runs apart from this thread; the vector is complete once the
    // future is ready.
    std::vector<uint8_t> received = arrived.get_future().get();
    ASSERT_EQ(received.size(), 84680u);
    EXPECT_EQ(received.front(), 1);
    EXPECT_EQ(received.back(), 2);
}

// The event lives as long as some handle to it is open. The final check also shows that
// GlobalEventExists keeps no handle of its own, because one left open would keep the name alive.
TEST(GlobalEvents, ExistWhileAHandleIsHeld) {
    const char16_t* name = u"Global\\_KCTray_MsgBox_Button1_{F17233B9-FB70-4A44-8599-151E6F86256E}";
    EXPECT_FALSE(GlobalEventExists(name));
    HANDLE event = CreateGlobalEvent(nullptr, TRUE, FALSE, name);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(GlobalEventExists(name));
    HANDLE again = CreateGlobalEvent(nullptr, TRUE, FALSE, name);
    // Creating an existing name still succeeds and returns a second handle; only the last error
    // tells the difference, so it is read before another call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(SetEvent(again));
    // Signalled through one handle and seen through the other, which proves that both refer to the
    // same event. The time-out of 0 only polls.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(again);
    CloseHandle(event);
    EXPECT_FALSE(GlobalEventExists(name));
    EXPECT_EQ(CreateGlobalEvent(nullptr, TRUE, FALSE, u""), nullptr);
    EXPECT_FALSE(GlobalEventExists(nullptr));
}

TEST(TunnelTable, StatesComeFromTheTableByName) {
    ASSERT_TRUE(standin::utilsdll::SetTunnelState(u"Office", 2));
    // A name of 256 units fills its field of 512 bytes completely, so the lookup has to stop at
    // the end of the field and not search for a NUL.
    ASSERT_TRUE(standin::utilsdll::SetTunnelState(std::u16string(256, u'T'), 2));
    struct Case {
        std::u16string name;
        int32_t state;
    };
    // Names match by exact case: "office" does not find "Office" and reads as state 0, the same as
    // a name the table lacks.
    const Case cases[] = {{u"Office", 2}, {u"office", 0}, {u"Home", 0}, {std::u16string(256, u'T'), 2}};
    for (const Case& c : cases) {
        uint8_t record[kTunnelStatusRecordSize];
        // The 0xEE filling makes stray writes visible. Only the first 514 bytes are cleared, which
        // is the name field and one more unit, and byte 516 must still hold 0xEE after the call.
        std::memset(record, 0xEE, sizeof record);
        std::memset(record, 0, 514);
        std::memcpy(record, c.name.data(), c.name.size() * 2);  // 256 units fill the field without a NUL
        EXPECT_EQ(vpn_get_tunnel_status(record), 0);
        int32_t state = 0;
        std::memcpy(&state, record + kTunnelStatusStateOffset, 4);
        EXPECT_EQ(state, c.state) << c.name.size();
        EXPECT_EQ(record[516], 0xEE);  // the rest of the record is the caller's
    }
    ASSERT_TRUE(standin::utilsdll::RemoveTunnel(u"Office"));
    // "Office" spelled out as little-endian UTF-16 bytes; the remaining bytes are zero, which ends
    // the name.
    uint8_t record[kTunnelStatusRecordSize] = {'O', 0, 'f', 0, 'f', 0, 'i', 0, 'c', 0, 'e', 0};
    vpn_get_tunnel_status(record);
    EXPECT_EQ(record[kTunnelStatusStateOffset], 0);
    EXPECT_EQ(vpn_get_tunnel_status(nullptr), -1);
}

// Session 3 has a user, session 4 exists without one and session 77 does not exist. These give
// success, -2 with ERROR_NO_TOKEN and -1 with ERROR_INVALID_PARAMETER. Any forced failure and the
// launch log are reset first, so the count of 1 belongs to this test.
TEST(ProcessLaunch, ALaunchIsRecordedAsAProcessOfTheSessionsUser) {
    standin::utilsdll::FailProcessLaunch(std::nullopt);
    standin::utilsdll::ClearLaunchedProcesses();
    ASSERT_TRUE(standin::identity::control::AddUser("S-1-5-21-1000-1000-1000-1200", "gui-user",
                                                    standin::identity::Role::User));
    ASSERT_TRUE(standin::identity::control::AddSession(3, "S-1-5-21-1000-1000-1000-1200", false));
    ASSERT_TRUE(standin::identity::control::AddSession(4, "", false));
    HANDLE process = nullptr;
    const char16_t* command = u"\"C:\\Program Files\\Talmora\\KesvaClient\\KesvaClient.exe\" -shadow 3";
    ASSERT_EQ(CreateProcessInSession(3, command, &process), 0);
    ASSERT_NE(process, nullptr);
    auto launched = standin::utilsdll::LaunchedProcesses();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].session, 3u);
    EXPECT_EQ(launched[0].commandLine, command);
    auto record = standin::identity::FindProcess(launched[0].pid);
    ASSERT_TRUE(record.has_value());
    // The name is the last part of the quoted path; the space in the folder name and the arguments
    // after the closing quote must not affect it.
    EXPECT_EQ(record->name, "KesvaClient.exe");
    EXPECT_EQ(record->userSid, "S-1-5-21-1000-1000-1000-1200");
    EXPECT_TRUE(CloseHandle(process));

    EXPECT_EQ(CreateProcessInSession(77, command, &process), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateProcessInSession(4, command, &process), -2);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    standin::utilsdll::FailProcessLaunch(-9);
    EXPECT_EQ(CreateProcessInSession(3, command, &process), -9);
    // CloseHandle left the old value in the variable, so null here means that a failed launch
    // cleared it. Failed launches add nothing to the log either.
    EXPECT_EQ(process, nullptr);
    EXPECT_EQ(standin::utilsdll::LaunchedProcesses().size(), 1u);
}

}  // namespace
