// The status queries against the tunnel service's double in another process, over the real pipe.
#include <chrono>
#include <cstring>
#include <future>

#include "common/tessolink/tunnel/connected_marker.h"
#include "common/tessolink/tunnel/sslvpn_pipe_exchange.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "platform/win32/unicode.h"
#include "tests/daemon_client/daemon_client_fixture.h"
#include "tests/peers/pipe_peer/peer_process.h"

namespace daemontest {
namespace {

using tessolink::tunnel::LoadLittleEndian32;

// Checks the client's status queries end to end: most tests start a service process, set raw bytes
// in the status it answers with, then read the client's record back by byte offset, so the layout
// is tested along with the values. The client keeps one pipe connection between queries, and in
// these tests a failed exchange is what raises the connection count. A failure is armed by a
// command to the service before the query that is to meet it. Records are filled with a pattern
// before a failing query, because the client must clear them even when it has nothing to report.
const uint8_t* Bytes(const void* record) { return static_cast<const uint8_t*>(record); }

uint32_t At32(const void* record, size_t offset) { return LoadLittleEndian32(Bytes(record) + offset); }

// The dword at the offset is the low half and the one four bytes on is the high half. The cast
// comes before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t At64(const void* record, size_t offset) {
    return At32(record, offset) | (static_cast<uint64_t>(At32(record, offset + 4)) << 32);
}

// Every byte of `record` outside the listed spans [offset, offset + size) is zero.
void ExpectZeroOutside(const void* record, size_t size, const std::vector<std::pair<size_t, size_t>>& spans) {
    for (size_t i = 0; i < size; ++i) {
        bool inside = false;
        // Spans are half open: {512, 4} admits bytes 512 to 515. With an empty list nothing is
        // inside, so the whole record must be zero.
        for (const auto& [offset, length] : spans) inside = inside || (i >= offset && i < offset + length);
        if (!inside) {
            // The assertion leaves this helper at the first bad byte, but the calling test carries
            // on with its next line.
            ASSERT_EQ(Bytes(record)[i], 0) << "byte " << i;
        }
    }
}

// The query runs on another thread, so that a wait on the clock shows as a test failure, not a hang.
template <class Query>
auto Promptly(Query query) {
    // The async policy is needed: a deferred call would not start by itself, and wait_for would
    // return at once without the query having run. Callers may capture locals by reference because
    // the result is collected before this function returns.
    std::future<decltype(query())> running = std::async(std::launch::async, query);
    EXPECT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the query waited";
    return running.get();
}

// The name is UTF-16 in the library but travels to the helper process as a command-line argument,
// hence the conversion.
std::string MarkerName() { return standin::Utf16ToUtf8(tessolink::tunnel::kConnectedMarkerMutexName); }

TEST_F(DaemonClientTest, WithoutTheServiceEveryQueryReportsNoPipeAndLeavesNothingStale) {
    TunnelStatusRecord record;
    // A record that started out zero would pass even if the query never touched it, so it is
    // filled with 0xAA first.
    std::memset(&record, 0xAA, sizeof record);
    EXPECT_EQ(QueryTunnelStatus(&record), -1);
    ExpectZeroOutside(&record, sizeof record, {});
    std::memset(&record, 0xAA, sizeof record);
    EXPECT_EQ(QueryTunnelStatusWithMutex(&record), -1);
    ExpectZeroOutside(&record, sizeof record, {});

    std::u16string first = u"stale", second = u"stale";
    std::vector<uint8_t> traffic(sizeof(TunnelTrafficRecord), 0xAA);
    // No pipe gives -1 here too, while a failed exchange on an open pipe gives 0 from this query.
    // Both names and the traffic buffer must be cleared in either case where the caller passes
    // them.
    EXPECT_EQ(QueryTunnelStatusEx(&first, &second, traffic.data()), -1);
    EXPECT_EQ(first, u"");
    EXPECT_EQ(second, u"");
    ExpectZeroOutside(traffic.data(), traffic.size(), {});
    EXPECT_EQ(IsTunnelConnected(u"Office"), 0);
    EXPECT_EQ(DaemonPipeOpen(), INVALID_HANDLE_VALUE);
    // A null record gives 0 even with no service running, so that case is settled before a missing
    // pipe can be reported.
    EXPECT_EQ(QueryTunnelStatus(nullptr), 0);
}

TEST_F(DaemonClientTest, TheRecordCarriesEachStatusFieldAtItsOffset) {
    peers::TunnelServiceProcess service = StartService();
    ASSERT_TRUE(service.Ready());
    SetStatusBytes(service, 8, U32(1));  // bConnectionUp
    // Three neighbouring dwords, each of one repeated byte: 152 must arrive at 536, 156 at 540 and
    // 160 at 544.
    SetStatusBytes(service, 152, {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33});
    SetStatusBytes(service, 172, {1});
    // The third byte is carried over as a value, 0xAB at 524, while its three neighbours are
    // folded into single bits of the dword at 528.
    SetStatusBytes(service, 512, {1, 0, 0xAB, 7});
    SetStatusBytes(service, 520, Text("B\xC3\xBCro \xF0\x9F\x98\x80"));  // "Büro 😀"

    TunnelStatusRecord record;
    ASSERT_EQ(QueryTunnelStatus(&record), 0);
    EXPECT_EQ(std::u16string(record.szName), u"B\u00FCro \U0001F600");
    // The service's 1 becomes state 2 in the record, and its 0 stays 0, as the end of this test
    // shows.
    EXPECT_EQ(At32(&record, 512), 2u);
    EXPECT_EQ(At32(&record, 524), 0xABu);
    EXPECT_EQ(At32(&record, 528), 3u);  // 515 nonzero, 512 set, 513 clear
    EXPECT_EQ(At32(&record, 536), 0x11111111u);
    EXPECT_EQ(At32(&record, 540), 0x22222222u);
    EXPECT_EQ(At32(&record, 544), 0x33333333u);
    EXPECT_EQ(At32(&record, 552), 1u);
    // The name takes bytes 0 to 15: four letters, a space and a surrogate pair are 7 units, and
    // the terminator makes 8, of two bytes each. The span {524, 8} covers both the copied byte's
    // dword and the flags.
    ExpectZeroOutside(&record, sizeof record, {{0, 16}, {512, 4}, {524, 8}, {536, 12}, {552, 4}});
    // The service's connection is named differently, yet the answer is 1 for this name, for
    // another and for null: the argument does not have to match the connection name.
    EXPECT_EQ(IsTunnelConnected(u"Office"), 1);
    EXPECT_EQ(IsTunnelConnected(u"any other name"), 1);
    EXPECT_EQ(IsTunnelConnected(nullptr), 1);

    // Each flag byte has its own bit; byte 172 counts only as exactly 1.
    struct FlagCase {
        std::vector<uint8_t> bytes512;  // 512..515
        uint8_t byte172;
        uint32_t flags;
        uint32_t flag552;
    };
    // Byte 515 gives bit value 1, byte 512 gives 2 and byte 513 gives 4, for whatever nonzero
    // content. So {5, 5, 0, 5} yields 2 + 4 + 1 = 7, while 0xFF in byte 172 leaves the dword at
    // 552 zero.
    const FlagCase cases[] = {
        {{1, 0, 0, 0}, 2, 2, 0}, {{0, 1, 0, 0}, 0, 4, 0}, {{0, 0, 0, 9}, 1, 1, 1}, {{5, 5, 0, 5}, 0xFF, 7, 0}};
    for (const FlagCase& flagCase : cases) {
        SetStatusBytes(service, 512, flagCase.bytes512);
        SetStatusBytes(service, 172, {flagCase.byte172});
        ASSERT_EQ(QueryTunnelStatus(&record), 0);
        EXPECT_EQ(At32(&record, 528), flagCase.flags) << flagCase.flags;
        EXPECT_EQ(At32(&record, 552), flagCase.flag552) << int(flagCase.byte172);
    }
    SetStatusBytes(service, 8, U32(0));
    ASSERT_EQ(QueryTunnelStatus(&record), 0);
    EXPECT_EQ(At32(&record, 512), 0u);
    EXPECT_EQ(IsTunnelConnected(u"Office"), 0);
    EXPECT_EQ(Connections(service), 1u) << "one cached connection for every query";
}

TEST_F(DaemonClientTest, TheExtendedQueryGivesTheWholeNameAndTheTrafficRecord) {
    peers::TunnelServiceProcess service = StartService();
    ASSERT_TRUE(service.Ready());
    // The first number comes back at 560 and the second at 544. 4294967280 is 16 below 2^32, so
    // its top bit is set and a sign-extended copy would show in the upper dword.
    ASSERT_EQ(service.Command("counters 4294967280 7"), "ok");
    // The two dwords change places on the way: 780 arrives at 552 and 784 at 536. Each value
    // repeats the digits of its source offset, so a swap can be read from the failure message.
    SetStatusBytes(service, 780, U32(0x78078078));
    SetStatusBytes(service, 784, U32(0x78478478));
    // A name that fills its whole field without a terminator: the 260 bytes and nothing after them.
    SetStatusBytes(service, 520, Text(std::string(260, 'n'), false));

    std::u16string first = u"old", second = u"old";
    std::vector<uint8_t> traffic(sizeof(TunnelTrafficRecord), 0xAA);
    ASSERT_EQ(QueryTunnelStatusEx(&first, &second, traffic.data()), 0);
    EXPECT_EQ(first, std::u16string(260, u'n'));
    EXPECT_EQ(second, first);
    EXPECT_EQ(At32(traffic.data(), 536), 0x78478478u);
    EXPECT_EQ(At64(traffic.data(), 544), 7u);
    EXPECT_EQ(At32(traffic.data(), 552), 0x78078078u);
    EXPECT_EQ(At64(traffic.data(), 560), 4294967280u);
    ExpectZeroOutside(traffic.data(), traffic.size(), {{536, 4}, {544, 8}, {552, 4}, {560, 8}});
    // Each output is optional by itself; a null first name must not stop the second from being
    // filled.
    EXPECT_EQ(QueryTunnelStatusEx(nullptr, &second, nullptr), 0);
    EXPECT_EQ(second, first);

    TunnelStatusRecord record;
    ASSERT_EQ(QueryTunnelStatus(&record), 0);
    // The same 260-byte name is cut here because the record's field is fixed, whereas the extended
    // query returns strings that can hold all of it.
    EXPECT_EQ(std::u16string(record.szName), std::u16string(254, u'n')) << "the record's name takes 254";
}

TEST_F(DaemonClientTest, AFailedExchangeFailsAtOnceClosesThePipeAndTheNextQueryReopens) {
    peers::TunnelServiceProcess service = StartService();
    ASSERT_TRUE(service.Ready());
    SetStatusBytes(service, 8, U32(1));
    TunnelStatusRecord record;
    // This first query opens the connection, so the break that follows hits a pipe already in use
    // rather than a first connect.
    ASSERT_EQ(QueryTunnelStatus(&record), 0);

    // The service drops the connection instead of answering: no wait on the clock, the record zero.
    ASSERT_EQ(service.Command("fail break"), "ok");
    std::memset(&record, 0xAA, sizeof record);
    // The result 2 means the exchange failed on an open pipe, as opposed to -1, where no pipe
    // could be had.
    EXPECT_EQ(Promptly([&] { return QueryTunnelStatus(&record); }), 2);
    ExpectZeroOutside(&record, sizeof record, {});
    // Nothing is reset in between: the query after the failure must open a new connection by
    // itself, which makes the count 2, and the break was good for one exchange only.
    EXPECT_EQ(QueryTunnelStatus(&record), 0);
    EXPECT_EQ(At32(&record, 512), 2u);
    EXPECT_EQ(Connections(service), 2u);

    // The extended query reports 0 for a failed exchange, and the names stay empty.
    ASSERT_EQ(service.Command("fail break"), "ok");
    std::u16string name = u"old";
    // The return value does not tell this failure from success, so the cleared name is what the
    // caller is left with.
    EXPECT_EQ(Promptly([&] { return QueryTunnelStatusEx(&name, nullptr, nullptr); }), 0);
    EXPECT_EQ(name, u"");
    EXPECT_EQ(QueryTunnelStatus(&record), 0);
    EXPECT_EQ(Connections(service), 3u);
}

TEST_F(DaemonClientTest, AReplyThatComesTooLateIsNeverTakenForALaterOne) {
    peers::TunnelServiceProcess service = StartService();
    ASSERT_TRUE(service.Ready());
    ASSERT_EQ(service.Command("fail slow"), "ok");
    TunnelStatusRecord record;
    // The manual clock stands still, so the read's deadline is known before the query starts. Waiting
    // for that one deadline, not for any, keeps an earlier wait of the query from taking the advance.
    const int64_t readDeadline = standin::clock::DeadlineAfterMs(tessolink::tunnel::kSslvpnReadTimeoutMs);
    std::future<int> slow = std::async(std::launch::async, [&] { return QueryTunnelStatus(&record); });
    // The double has taken the request, and with it the slow reply, before the client gives up on it.
    std::vector<peers::TunnelRequest> requests = service.Dump(1);
    EXPECT_EQ(requests.size(), 1u);
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlineFrom(readDeadline));
    // The clock has not moved since the deadline was worked out, so one advance by the full
    // time-out lands exactly on it.
    standin::clock::Advance(tessolink::tunnel::kSslvpnReadTimeoutMs);  // the read's time-out
    EXPECT_EQ(slow.get(), 2);

    _STATUS status{};
    // The exchange is made directly because the test needs the raw reply, whose first bytes do not
    // appear in the converted record.
    ASSERT_EQ(DaemonPipeTransact(DaemonPipeOpen(), kSslvpnQueryTunnelStatus, &status), 1);
    // The earlier dump already took the first request, so this one adds just the second, for a
    // total of two.
    for (const peers::TunnelRequest& later : service.Dump(2)) requests.push_back(later);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(LoadLittleEndian32(status.abReserved0), 13u);
    // Bytes 0 to 3 of the reply hold the request code and bytes 4 to 7 the sequence number. Had
    // the late reply been read here, the number would be that of requests[0].
    EXPECT_EQ(LoadLittleEndian32(status.abReserved0 + 4), requests[1].sequence) << "the reply is the second's own";
    for (const peers::TunnelRequest& request : requests) {
        EXPECT_EQ(request.decoded.code, 13);
        // Everything after the request's header must be zero, so no leftovers of the client's
        // memory or of an earlier reply go out.
        for (size_t i = kSslvpnPayloadOffset; i < kSslvpnRequestSize; ++i) ASSERT_EQ(request.bytes.bytes[i], 0);
    }
}

TEST_F(DaemonClientTest, TheEnginesMarkerMutexHeldByAnotherProcessCountsAsUp) {
    peers::TunnelServiceProcess service = StartService();
    ASSERT_TRUE(service.Ready());
    SetStatusBytes(service, 520, Text("Office"));
    TunnelStatusRecord record;
    ASSERT_EQ(QueryTunnelStatusWithMutex(&record), 0);
    EXPECT_EQ(At32(&record, 512), 0u);
    EXPECT_EQ(IsConnectedMutexPresent(), 0);

    pipepeer::PeerProcess engine({"hold-mutex", MarkerName()});
    // The helper's line is awaited before the marker is looked for; otherwise the check could run
    // before the mutex exists.
    ASSERT_EQ(engine.ReadLine(), "ready");
    EXPECT_EQ(IsConnectedMutexPresent(), 1);
    ASSERT_EQ(QueryTunnelStatusWithMutex(&record), 0);
    EXPECT_EQ(At32(&record, 512), 2u);
    EXPECT_EQ(std::u16string(record.szName), u"Office");
    ASSERT_EQ(QueryTunnelStatus(&record), 0);
    EXPECT_EQ(At32(&record, 512), 0u) << "the plain query asks the service only";

    // A failed exchange still reports 0, with the marker's answer alone in the record.
    ASSERT_EQ(service.Command("fail break"), "ok");
    std::memset(&record, 0xAA, sizeof record);
    // The plain query returns 2 for the same break. Here the marker still supplies the state, so
    // the result is 0 and only the dword at 512 is set.
    EXPECT_EQ(Promptly([&] { return QueryTunnelStatusWithMutex(&record); }), 0);
    EXPECT_EQ(At32(&record, 512), 2u);
    ExpectZeroOutside(&record, sizeof record, {{512, 4}});

    engine.Finish();
    EXPECT_EQ(IsConnectedMutexPresent(), 0) << "the marker goes with its holder";
    ASSERT_EQ(QueryTunnelStatusWithMutex(&record), 0);
    EXPECT_EQ(At32(&record, 512), 0u);
}

TEST_F(DaemonClientTest, APipeServedByAnotherAccountIsRefused) {
    peers::TunnelServiceProcess impostor = StartService("S-1-5-21-1000-1000-1000-1002");
    ASSERT_TRUE(impostor.Ready());
    TunnelStatusRecord record;
    // A refused server looks to the caller just like a missing one. The check has to come before
    // the first write, which the empty dump below confirms.
    EXPECT_EQ(QueryTunnelStatus(&record), -1);
    EXPECT_EQ(DaemonPipeOpen(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(impostor.Dump(0).empty()) << "nothing was sent to it";
}

}  // namespace
}  // namespace daemontest
