// The crypto-service client against the service double: the request and reply table, the chunking of
// random bytes, and every failure the double can produce.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/root.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "tests/peers/crypto_service/crypto_service_double.h"

extern char** environ;

namespace {

using peers::crypto_service::CryptoServiceDouble;
using peers::crypto_service::Fault;
using peers::crypto_service::StreamByte;

class CryptdClient : public testing::Test {
protected:
    // Runs before each test body with a service double of its own, so the list of recorded
    // requests starts empty every time.
    void SetUp() override { ASSERT_TRUE(service_.Start()); }
    CryptoServiceDouble service_;
};

TEST_F(CryptdClient, RandomBytesOf250000ComeInThreeChunks) {
    std::vector<uint8_t> buffer(250000, 0);
    ASSERT_EQ(CryptdGetRandomBytes(buffer.data(), 250000, 0, 5000), 250000);
    // Two full chunks of 101376 bytes make 202752, which leaves 47248 for the third.
    EXPECT_EQ(service_.Logic().ChunkSizes(), (std::vector<uint32_t>{101376, 101376, 47248}));
    EXPECT_EQ(service_.Logic().ChunkOptions(), (std::vector<uint32_t>{0, 0, 0}));
    // The double's byte stream continues from one request to the next, so an index in the buffer
    // is also an index in the stream. A chunk stored at the wrong offset would show up here. Steps
    // of 997 sample all three chunks but miss the last byte, which is checked separately.
    for (size_t i = 0; i < buffer.size(); i += 997) ASSERT_EQ(buffer[i], StreamByte(i)) << i;
    EXPECT_EQ(buffer.back(), StreamByte(249999));
}

TEST_F(CryptdClient, EntropyAsksWithOptionsOne) {
    std::vector<uint8_t> buffer(48, 0);
    ASSERT_EQ(CryptdGetEntropyBytes(buffer.data(), 48), 48);
    EXPECT_EQ(service_.Logic().ChunkOptions(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(buffer[47], StreamByte(47));
}

TEST_F(CryptdClient, RandomBytesArgumentChecks) {
    uint8_t byte = 0;
    EXPECT_EQ(CryptdGetRandomBytes(nullptr, 4, 0, 5000), -1);
    EXPECT_EQ(CryptdGetRandomBytes(&byte, -1, 0, 5000), -1);
    // A length of zero is a success with nothing to do, unlike the negative length and the null
    // buffer above.
    EXPECT_EQ(CryptdGetRandomBytes(&byte, 0, 0, 5000), 0);
    EXPECT_TRUE(service_.Logic().Requests().empty()) << "nothing is sent for these";
    EXPECT_EQ(CryptdCallPipeServer(nullptr, nullptr, 0), -1);
}

// One row holds the expected results of three different requests under the same fault, since they
// do not report it alike.
struct FaultCase {
    const char* name;
    Fault fault;
    int randomResult;
    int errorModeResult;
    int controlResult;
};

class CryptdClientFault : public CryptdClient, public testing::WithParamInterface<FaultCase> {};

TEST_P(CryptdClientFault, EachRequestReportsIt) {
    service_.Logic().SetFault(GetParam().fault);
    std::vector<uint8_t> buffer(300, 0);
    EXPECT_EQ(CryptdGetRandomBytes(buffer.data(), 300, 0, 5000), GetParam().randomResult);
    EXPECT_EQ(CryptdFipsEnterErrorMode(u"FIPS Error: Failed to obtain entropy."), GetParam().errorModeResult);
    // A recognisable starting value: finding 77 afterwards shows that a failed call stored
    // nothing.
    DWORD out1 = 77;
    DWORD out2 = 77;
    EXPECT_EQ(CryptdControl(3, 0, nullptr, 0, &out1, &out2, nullptr, 0), GetParam().controlResult);
    if (GetParam().controlResult != 0) {
        EXPECT_EQ(out1, 77u) << "outputs untouched on failure";
    }
}

// A reply with the wrong id fails all three requests, but the error-mode call reports it as
// positive 100 and the others as -100. A short first value matters to the random-bytes request
// alone, which returns -200.
INSTANTIATE_TEST_SUITE_P(
    Faults, CryptdClientFault,
    testing::Values(FaultCase{"None", Fault::None, 300, 0, 0},
                    FaultCase{"WrongReplyId", Fault::WrongReplyId, -100, 100, -100},
                    FaultCase{"ShortFirstValue", Fault::ShortFirstValue, -200, 0, 0}),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

TEST_F(CryptdClient, ErrorModeSendsTheFormattedTextWithItsTerminator) {
    ASSERT_EQ(CryptdFipsEnterErrorMode(u"code %d: %s", 7, u"entropy"), 0);
    const auto requests = service_.Logic().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, 8u);
    const std::u16string expected = u"code 7: entropy";
    // The size is in bytes: 15 characters and the terminator, two bytes each, make 32.
    ASSERT_EQ(requests[0].data.size(), (expected.size() + 1) * 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(requests[0].data.data()), expected.size()), expected);
    EXPECT_EQ(requests[0].data[expected.size() * 2], 0);
    EXPECT_EQ(requests[0].data[expected.size() * 2 + 1], 0);
}

TEST_F(CryptdClient, ErrorModeWithoutTextSendsTheEmptyString) {
    ASSERT_EQ(CryptdFipsEnterErrorMode(nullptr), 0);
    const auto requests = service_.Logic().Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A null text is sent as a lone UTF-16 terminator, two zero bytes, and not as an empty
    // payload.
    EXPECT_EQ(requests[0].data, (std::vector<uint8_t>{0, 0}));
}

TEST_F(CryptdClient, ControlCodesPickTheirRequests) {
    service_.Logic().SetControlValues(11, 22);
    struct Case {
        int control;
        uint32_t request;
    };
    // Several control codes share a request: 6 and 9 go out as 14, and 1 and 10 as 2, while 7 and
    // 8 have their own. The code itself travels as the first parameter, so the service can still
    // tell them apart.
    for (const Case& c : {Case{7, 10}, Case{8, 12}, Case{6, 14}, Case{9, 14}, Case{1, 2}, Case{10, 2}}) {
        DWORD out1 = 0;
        DWORD out2 = 0;
        const uint8_t data[3] = {1, 2, 3};
        // The parameter has a bit set above the low 32, which is lost on the way, so the service
        // sees 5.
        ASSERT_EQ(CryptdControl(c.control, 0x1'0000'0005ull, data, 3, &out1, &out2, nullptr, 0), 0) << c.control;
        EXPECT_EQ(out1, 11u);
        EXPECT_EQ(out2, 22u);
        // Requests pile up over the loop, so the newest one is at the back.
        const auto last = service_.Logic().Requests().back();
        EXPECT_EQ(last.id, c.request) << c.control;
        EXPECT_EQ(last.param1, static_cast<uint32_t>(c.control));
        EXPECT_EQ(last.param2, 5u) << "the parameter travels in 32 bits";
        EXPECT_EQ(last.data, (std::vector<uint8_t>{1, 2, 3}));
    }
    EXPECT_EQ(CryptdControl(2, 0, nullptr, 0, nullptr, nullptr, nullptr, 0), 0) << "null outputs are allowed";
}

TEST_F(CryptdClient, ReceiveTextIsAlwaysTerminated) {
    service_.Logic().SetText(u"0123456789");
    std::vector<WCHAR> big(32, u'#');
    ASSERT_EQ(CryptdReceiveText(big.data(), 32), 0);
    EXPECT_EQ(std::u16string(big.data()), u"0123456789");
    // Ten characters and the terminator: the smallest buffer that takes this text.
    std::vector<WCHAR> fits(11, u'#');
    ASSERT_EQ(CryptdReceiveText(fits.data(), 11), 0);
    EXPECT_EQ(std::u16string(fits.data()), u"0123456789");
    // A text that fills the whole buffer leaves no room for the terminator: one character is kept back,
    // so the reply does not fit and the buffer holds the empty text.
    std::vector<WCHAR> full(10, u'#');
    EXPECT_LT(CryptdReceiveText(full.data(), 10), 0);
    EXPECT_EQ(full[0], 0);
    // In bytes: nine of the ten characters at two bytes each, with the last one held back for the
    // terminator.
    EXPECT_EQ(service_.Logic().Requests().back().replyCapacity, 18u);
    EXPECT_EQ(CryptdReceiveText(nullptr, 10), -1);
    service_.Logic().SetText(u"");
    EXPECT_EQ(CryptdReceiveText(big.data(), 32), -200) << "an empty reply";
}

TEST_F(CryptdClient, SilentServiceBreaksTheExchange) {
    service_.Logic().SetFault(Fault::Silent);
    std::vector<uint8_t> buffer(16, 0);
    const int result = CryptdGetRandomBytes(buffer.data(), 16, 0, 5000);
    EXPECT_LT(result, 0);
    // Silence must be distinguishable from a reply with the wrong id, -100, and from a short one,
    // -200.
    EXPECT_NE(result, -100);
    EXPECT_NE(result, -200);
}

// Runs one request on another thread and moves the manual clock by `advanceMs` once both the client's
// wait for the reply and the service's delay have taken their deadlines. A client that waited in real
// time would never show its deadline to the clock.
int RandomBytesAfter(uint32_t timeoutMs, uint64_t advanceMs) {
    std::vector<uint8_t> buffer(16, 0);
    // Starts at a value that is neither a failure nor the 16 bytes of a success, so a result that
    // was not stored would be noticed.
    std::atomic<int> result{1};
    std::thread caller([&] { result = CryptdGetRandomBytes(buffer.data(), 16, 0, timeoutMs); });
    // The clock may move only after both sides have registered their deadlines. A wait that began
    // after the move would count from the new time and not expire.
    EXPECT_TRUE(standin::clock::WaitForPendingDeadlines(2)) << "the client or the service waited in real time";
    standin::clock::Advance(advanceMs);
    // The thread uses the buffer and the result by reference, so it must end before they go out of
    // scope.
    caller.join();
    return result;
}

// Waits in real time until no wait holds a deadline: the service's delayed reply has been given up.
bool NothingPending() {
    // Measured with the real clock, because the manual one stands still while this loop runs. The
    // ten seconds keep a stuck wait from hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (standin::clock::PendingDeadlines() != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(CryptdClient, ReplyAfterTheTimeOutIsATransportFailure) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    service_.Logic().SetFault(Fault::Delay, 6000);
    // Moving by 5000 reaches the client's deadline, while the service's reply is not due until
    // 6000.
    const int result = RandomBytesAfter(5000, 5000);
    EXPECT_LT(result, 0);
    EXPECT_NE(result, -100);
    // The service's reply comes after the client gave up; it is lost with the connection.
    standin::clock::Advance(1000);
    // A deadline left over from the first exchange would be counted among the two that the next
    // call waits for, and the clock could then move too early.
    ASSERT_TRUE(NothingPending());
    // The same delay within a longer time-out is answered.
    EXPECT_EQ(RandomBytesAfter(7000, 6000), 16);
}

TEST(CryptdClientAbsent, FailsAtOnceWhenNoServiceListens) {
    std::vector<uint8_t> buffer(16, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(CryptdGetRandomBytes(buffer.data(), 16, 0, 5000), 0);
    EXPECT_LT(CryptdFipsEnterErrorMode(u"x"), 0);
    // Both calls together must end well within the 5000 ms time-out, which shows that a missing
    // service is detected without waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace

namespace {

using peers::crypto_service::StreamByte;

// The double as a program of its own: the client reaches it across processes through the real pipe.
TEST(CryptdClientAcrossProcesses, GetsBytesFromTheDoubleProgram) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = CRYPTO_SERVICE_DOUBLE_PATH;
    char* argv[] = {program.data(), nullptr};
    const std::string root = std::string(standin::kRootVariable) + "=" + standin::Root();
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        // Leaves out an inherited root, 15 being the length of the name with its equals sign, so
        // that the entry added below is the single one the child finds.
        if (std::strncmp(*e, "TESSOLINK_ROOT=", 15) != 0) envp.push_back(*e);
    }
    envp.push_back(const_cast<char*>(root.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its copy of the write end. Otherwise the read below would block for good
    // if the child ended without writing, since the pipe would not report its end.
    close(out[1]);
    char ready[16] = {};
    // Blocks until the program announces that it is serving, so the client does not call too
    // early. Reading one byte less than the zeroed array holds keeps the text terminated.
    ASSERT_GT(read(out[0], ready, sizeof ready - 1), 0);
    EXPECT_STREQ(ready, "serving\n");

    std::vector<uint8_t> buffer(1000, 0);
    EXPECT_EQ(CryptdGetRandomBytes(buffer.data(), 1000, 0, 5000), 1000);
    // A newly started program begins its stream at 0, so the indexes match from the first byte.
    for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], StreamByte(i)) << i;

    kill(pid, SIGTERM);
    int status = 0;
    // Waiting for the exit confirms a clean end with status 0 after SIGTERM, and ensures that the
    // process is gone before the last request is tried.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(out[0]);
    EXPECT_LT(CryptdGetRandomBytes(buffer.data(), 16, 0, 5000), 0) << "the service is gone";
}

}  // namespace
