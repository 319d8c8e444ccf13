// External port (0C 34/35/36, the tunnel receive) and the Bluetooth printer pass-through.
#include "link/exchange.h"
#include "link/frame.h"
#include "link_fixture.h"
#include "spsim/families.h"

namespace linktest {
namespace {

using testsupport::toHex;

using ExternalPort = UartLink;

// Drives the external port, its tunnel receive and the Bluetooth printer calls over the pty link,
// then checks what reached the simulator's sinks, which record packages and count room queries.
// Answers are scripted either through the sink's state and poll queue or by replacing one
// command's handler with sim.on. Tests that wait for a limit turn on the test clock, so the limit
// need not pass in real time.
TEST_F(ExternalPort, SendSplitsInto1024BytePackages) {
    struct Row {
        u32 count;
        std::vector<std::size_t> packages;
        s32 result;
    };
    // A count of 0 sends no package and returns 123, not success.
    const Row rows[] = {{1024, {1024}, 0}, {1500, {1024, 476}, 0}, {10, {10}, 0}, {0, {}, 123}};
    static u8 data[1500];
    for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<u8>(i);
    for (const Row& r : rows) {
        auto& sink = sim.state<spsim::ExternalPort>().sink;
        sink.packages.clear();
        EXPECT_EQ(sdkExternalPortSend(r.count, data), r.result) << r.count;
        ASSERT_EQ(sink.packages.size(), r.packages.size()) << r.count;
        for (std::size_t i = 0; i < r.packages.size(); ++i) {
            EXPECT_EQ(sink.packages[i].size(), r.packages[i]);
            EXPECT_EQ(sink.packages[i][0], static_cast<u8>(i * 1024));
        }
    }
}

TEST_F(ExternalPort, SendWaitsWhileTheSpHasNoRoom) {
    auto& sink = sim.state<spsim::ExternalPort>().sink;
    sink.script = {1000, 1000, 1000, 2000};  // three "wait" answers, then room
    static u8 data[1024];
    EXPECT_EQ(sdkExternalPortSend(sizeof data, data), 0);
    // One query per scripted answer: three refusals at 1000, then the 2000 that lets the package
    // go.
    EXPECT_EQ(sink.queries, 4);
    EXPECT_TRUE(log.contains("checkRestBufLen = -1"));
}

TEST_F(ExternalPort, SendGivesUpWhenTheSpNeverHasRoom) {
    platform::testclock::enable(true);
    // An SP that keeps saying "no room", each answer 100 ms after the last on the test clock
    // (its queries are only 100 us apart, so the clock alone would take long to run out).
    int queries = 0;
    sim.on(0x0C, 0x35, [&queries](spsim::Sim&, const spsim::Command&, spsim::Bytes& body) {
        ++queries;
        platform::testclock::advanceMs(100);
        // Status 00, then the free space high byte first: 0x03E8 = 1000. The package is only 10
        // bytes, so 1000 is refused by a fixed threshold, not by comparing it with the package
        // size.
        body = {0x00, 0x03, 0xE8};
    });
    static u8 data[10];
    std::uint32_t before = sdkSysGetTimer();
    EXPECT_EQ(sdkExternalPortSend(sizeof data, data), SDK_TIMEOUT);
    EXPECT_GE(sdkSysGetTimer() - before, 10000u);
    // At 100 ms a query, 100 queries use up the 10,000 ms; one more is allowed at the edge.
    EXPECT_LE(queries, 101);
    EXPECT_TRUE(sim.state<spsim::ExternalPort>().sink.packages.empty());
}

TEST_F(ExternalPort, PackageStatusMapsLikeThePrinter) {
    // A package whose length prefix disagrees with its size: the sink answers status 2.
    EXPECT_EQ(sp::call(cmd::EXT_PORT_SEND, sp::req(sp::be16(5), u8{1}), 3000, processPrSpRet), -1402);
}

TEST_F(ExternalPort, SetEnablesAndDrains) {
    auto& port = sim.state<spsim::ExternalPort>();
    port.polls = {{0xAA, 0xBB}};
    EXPECT_EQ(sdkSetExternalPort(1, 2), 0);
    EXPECT_TRUE(port.enabled);
    EXPECT_EQ(port.port, 2);
    EXPECT_TRUE(port.polls.empty());  // drained
    EXPECT_EQ(sdkSetExternalPort(0, 2), 0);
    // Counted after both calls: the poll that took AA BB, and none added by disabling the port.
    EXPECT_EQ(port.pollCount, 1);
}

// One tunnel receive: the pieces the SP hands out and what the caller should get. A positive
// result is the body length; an empty body or logLine is not checked.
struct Tunnel {
    const char* name;
    std::vector<const char*> polls;  // hex of each 0C 36 answer
    s32 result;
    const char* body;
    const char* logLine;
};
// GoogleTest finds this overload by argument type and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const Tunnel& t, std::ostream* os) { *os << t.name; }

// Frames are 02, a two-byte length, the body and an LRC, the XOR of length and body: 00 ^ 02 ^ 00
// ^ 07 = 05 in the first row. The second row has a stray 33 before the 02, so the frame starts at
// index 1. 01 2D is 301, one more than the longest body accepted. In the last row 5 body bytes are
// announced and one comes.
const Tunnel kTunnel[] = {
    {"wholeFrameAtOnce", {"02 00 02 00 07 05"}, 2, "00 07", "index = 0"},
    {"frameInPieces", {"", "33 02", "00", "03 00 01 02 00"}, 3, "00 01 02", "index = 1"},
    {"lrcIsNotChecked", {"02 00 01 00 FF"}, 1, "00", ""},
    {"longestTunnelFrame", {}, 300, "", ""},
    {"lenAbove300", {"02 01 2D 00"}, SDK_ERR, "", "bufTrueLen = 301"},
    {"nothingFor200Polls", {}, SDK_TIMEOUT, "", "SDK_TIMEOUT timeCount = 200"},
    {"noStxFor200Polls", {"11 22"}, SDK_TIMEOUT, "", "no 0x02 timeCount = 199"},
    {"restNeverComes", {"02 00 05 00"}, SDK_TIMEOUT, "", "SDK_TIMEOUT timeCount = 200"},
};

class TunnelRecv : public UartLink, public ::testing::WithParamInterface<Tunnel> {};

TEST_P(TunnelRecv, Assembly) {
    const Tunnel& t = GetParam();
    platform::testclock::enable(true);
    auto& port = sim.state<spsim::ExternalPort>();
    for (const char* p : t.polls) port.polls.push_back(testsupport::fromHex(p));
    // This row's frame is built here, with a valid length and LRC around 300 bytes, instead of
    // being spelled out as hex in the table.
    if (std::string(t.name) == "longestTunnelFrame") {
        spsim::Bytes body(300, 0x11);
        port.polls.push_back(spsim::responseFrame(body));
    }
    sdkShowLog(1);
    u8 buf[sp::kMsgBuf];
    u32 len = 0;
    s32 ret = sdkExternalPortRcvT(&len, buf);
    EXPECT_EQ(ret, t.result);
    if (ret > 0) {
        EXPECT_EQ(len, static_cast<u32>(ret));
        if (t.body[0] != '\0') {
            EXPECT_EQ(toHex(buf, len), t.body);
        }
    }
    if (t.logLine[0] != '\0') {
        EXPECT_TRUE(log.contains(t.logLine)) << t.logLine;
    }
}

INSTANTIATE_TEST_SUITE_P(ExternalPort, TunnelRecv, ::testing::ValuesIn(kTunnel),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ExternalPort, TunnelSendCarriesAWholeRequestFrame) {
    EXPECT_EQ(sdkAPSendDataT(reinterpret_cast<const u8*>("\x0C\x00"), nullptr, 0), 0);
    auto& sink = sim.state<spsim::ExternalPort>().sink;
    ASSERT_EQ(sink.packages.size(), 1u);
    // The sink holds the inner frame complete with its own header. With no data the length still
    // counts the two code bytes, and the LRC is 00 ^ 02 ^ 0C ^ 00 = 0E.
    EXPECT_EQ(toHex(sink.packages[0]), "02 00 02 0C 00 0E");
}

// ---- Bluetooth printer pass-through -----------------------------------------------------------

using BluePrinter = UartLink;

TEST_F(BluePrinter, BusySpGivesMinus101AfterFiftyChecks) {
    platform::testclock::enable(true);
    auto& sink = sim.state<spsim::BluePrinter>().sink;
    // 1000 free bytes count as busy at each check and nothing raises the figure, so not even the
    // first package goes out.
    sink.room = 1000;
    static u8 data[2048];
    std::uint32_t before = sdkSysGetTimer();
    EXPECT_EQ(sendBluePri(sizeof data, data), -101);
    EXPECT_EQ(sink.queries, 50);
    // 49 pauses of 50 ms between the checks (the exchanges add their own short waits).
    EXPECT_GE(sdkSysGetTimer() - before, 49u * 50u);
    EXPECT_TRUE(sink.packages.empty());
}

// The free-space count is stored whatever the status; a success without it is no answer.
TEST_F(BluePrinter, APackageAnswerWithoutItsFreeSpaceIsNoSuccess) {
    // The body is a status byte, then a two-byte count: 01 00 is 256. Half a count leaves the
    // caller's value alone, and a non-zero status is reported ahead of the missing count.
    struct Case {
        const char* body;
        s32 result;
        u32 room;  // 77: the caller's count left as it was
    } cases[] = {
        {"00 01 00", 0, 256},       {"03 01 00", SDK_PRNERR_BASE - 3, 256}, {"00", SDK_RECVERR, 77},
        {"00 01", SDK_RECVERR, 77}, {"03", SDK_PRNERR_BASE - 3, 77},
    };
    static const u8 data[3] = {1, 2, 3};
    for (const Case& c : cases) {
        const Bytes body = testsupport::fromHex(c.body);
        // The handler stays installed after this pass of the loop, so it captures body by value; a
        // reference would dangle.
        sim.on(0x60, 0x13, [body](spsim::Sim&, const spsim::Command&, Bytes& b) { b = body; });
        u32 room = 77;
        EXPECT_EQ(sdkBlue(sizeof data, data, &room), c.result) << c.body;
        EXPECT_EQ(room, c.room) << c.body;
    }
    // Without a free-space output nothing is missing.
    EXPECT_EQ(sdkBlue(sizeof data, data, nullptr), SDK_PRNERR_BASE - 3);
    // The same one-byte answer gave SDK_RECVERR in the table, where the caller asked for the
    // count.
    sim.on(0x60, 0x13, [](spsim::Sim&, const spsim::Command&, Bytes& b) { b = {0x00}; });
    EXPECT_EQ(sdkBlue(sizeof data, data, nullptr), 0);
}

TEST_F(BluePrinter, PackagesFlowWhileThereIsRoom) {
    auto& sink = sim.state<spsim::BluePrinter>().sink;
    static u8 data[2100];
    EXPECT_EQ(sdkBluePri(sizeof data, data), 0);
    // 2100 bytes go as 1024 + 1024 + 52.
    ASSERT_EQ(sink.packages.size(), 3u);
    EXPECT_EQ(sink.packages[2].size(), 52u);
    EXPECT_TRUE(log.contains("sendBluePri = 0"));
    // Zero bytes are a success here, unlike on the external port, which returns 123.
    EXPECT_EQ(sendBluePri(0, data), 0);
    u32 room = 0;
    EXPECT_EQ(sdkBlue(3, data, &room), 0);
    EXPECT_EQ(room, 4096u);
    EXPECT_EQ(BlueCheckBuf(), 0);
    sink.room = 1024;
    // 4096 free bytes passed the check above; 1024 do not, and the caller gets 520 instead of 0.
    EXPECT_EQ(BlueCheckBuf(), 520);
    EXPECT_TRUE(log.contains("resBuf = 1024  0400"));
}

}  // namespace
}  // namespace linktest
