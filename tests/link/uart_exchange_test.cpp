// The exchange over a real pty against the virtual SP: request frames, the UART receive
// path byte by byte, the last-response recovery, timeouts of each stage, SDK_NOTINIT.
#include <gtest/gtest.h>

#include "link/exchange.h"
#include "link/frame.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using testsupport::fromHex;
using testsupport::toHex;

// Drives whole exchanges with the virtual SP: a test arms a fault or injects raw bytes, calls the
// host side, then checks the return code, the requests the simulator recorded and the log. A
// successful exchange returns the body length with the leading status byte counted, so an echo of
// three bytes gives 4. sp::exchange opens and closes the port itself, while the raw receive tests
// must open it first.
constexpr sp::Cmd kEcho{spsim::kTestClass, spsim::kTestEcho};

TEST_F(UartLink, LastResponseRequestIsTheSixByteFrame) {
    // Runs the echo inside the simulator without a frame on the wire, so the only request counted
    // later is the one sdkSysGetLastCmd sends.
    sim.dispatch({spsim::kTestClass, spsim::kTestEcho, {0x42}});
    u8 body[sp::kMsgBuf];
    ASSERT_EQ(sdkSysGetLastCmd(body), 2);
    EXPECT_EQ(toHex(body, 2), "00 42");
    ASSERT_EQ(sim.requestCount(), 1u);
    // After 02 come the two-byte length, big-endian, then 0C 00, then the LRC, which is the XOR of
    // everything after 02: 00 ^ 02 ^ 0C ^ 00 = 0E.
    EXPECT_EQ(toHex(sim.requests()[0]), "02 00 02 0C 00 0E");
    EXPECT_TRUE(log.contains("sdkSysGetLastCmd"));
}

TEST_F(UartLink, ExchangeReturnsTheBodyAndClosesThePort) {
    sp::Response rsp;
    const u8 data[] = {1, 2, 3};
    ASSERT_EQ(sp::exchange(kEcho, sp::req(sp::bytes(data, 3)), sp::kDefaultTimeout, rsp), 4);
    EXPECT_EQ(toHex(rsp.raw(), rsp.length()), "00 01 02 03");
    EXPECT_EQ(toHex(sim.requests()[0]), toHex(spsim::requestFrame(spsim::kTestClass, spsim::kTestEcho, {1, 2, 3})));
    // Closed after the exchange: a raw receive now finds the port closed.
    u8 b;
    EXPECT_EQ(sdkUartRecv(sp::kSpPort, &b, 1), SDK_COMNOTOPEN);
    EXPECT_TRUE(log.contains("Send Data ="));
    EXPECT_TRUE(log.contains("_gConnect_mode=1"));
}

struct Broken {
    const char* name;
    void (*fault)(spsim::Faults&);
};
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }
const Broken kBroken[] = {
    {"nak", [](spsim::Faults& f) { f.nak = 1; }},
    {"badLrc", [](spsim::Faults& f) { f.badLrc = 1; }},
};

class Recovery : public UartLink, public ::testing::WithParamInterface<Broken> {};

TEST_P(Recovery, BrokenAnswerIsFetchedAgainWithLastResponse) {
    GetParam().fault(sim.faults());
    sp::Response rsp;
    ASSERT_EQ(sp::exchange(kEcho, sp::req(u8{0x11}, u8{0x22}), sp::kDefaultTimeout, rsp), 3);
    EXPECT_EQ(toHex(rsp.raw(), rsp.length()), "00 11 22");
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The second frame must be 0C 00 and not the echo again, because a repeated request would run
    // the command twice.
    EXPECT_EQ(toHex(reqs[1]), "02 00 02 0C 00 0E");
}

INSTANTIATE_TEST_SUITE_P(Uart, Recovery, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UartLink, RecoveryHappensOnceOnly) {
    // The count is used up one answer at a time: the echo takes the first, the recovery the
    // second. The NAK then goes to the caller instead of starting a third request.
    sim.faults().nak = 2;  // the 0C 00 answer is broken too
    sp::Response rsp;
    EXPECT_EQ(sp::exchange(kEcho, sp::req(), sp::kDefaultTimeout, rsp), SDK_SPNAK);
    EXPECT_EQ(sim.requestCount(), 2u);
}

TEST_F(UartLink, NothingIsSentBeforeInitialisation) {
    sysInitFlag = 0;
    EXPECT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), SDK_NOTINIT);
    EXPECT_EQ(sdkDeviceOpen(3, 115200), SDK_NOTINIT);
    EXPECT_TRUE(log.contains("SysInit interface not call"));
    EXPECT_EQ(sim.requestCount(), 0u);
}

// Raw wire bytes against sdkAPRecvData.
struct Wire {
    const char* name;
    const char* bytes;
    // Body length when positive, otherwise 0 or an error code.
    s32 result;
    const char* body;     // expected body on success
    const char* logLine;  // expected log fragment
};
void PrintTo(const Wire& w, std::ostream* os) { *os << w.name; }
// The rows follow the receive stages. A5 means NAK only while the start byte is awaited, and other
// bytes before 02 are skipped. 02 0C 11 announces 0x0C11 = 3089 bytes and is refused on the length
// alone. TimeOut 01, 02 and 03 tell a missing start byte, length byte and body apart.
const Wire kWire[] = {
    {"plainFrame", "02 00 02 00 07 05", 2, "00 07", "uiExpectLen=2"},
    {"junkBeforeStxIgnored", "11 FF 00 02 00 01 00 01", 1, "00", "sdkAPRecvData="},
    {"nakBeforeStx", "A5 02 00 01 00 01", SDK_SPNAK, "", ""},
    {"nakAfterJunk", "33 A5", SDK_SPNAK, "", ""},
    {"wrongLrc", "02 00 02 00 07 04", SDK_ERR, "", "ucLRC error"},
    {"lenAboveCallerBuffer", "02 0C 11", SDK_RECVERR, "", "rcvLen error = 3089"},
    {"lenZero", "02 00 00 00", 0, "", "uiExpectLen=0"},
    {"silence", "", SDK_TIMEOUT, "", "sdkAPRecvData TimeOut 01"},
    {"oneLenByte", "02 00", SDK_TIMEOUT, "", "sdkAPRecvData TimeOut 02"},
    {"bodyCutShort", "02 00 04 00 01", SDK_TIMEOUT, "", "sdkAPRecvData TimeOut 03"},
};

class UartWire : public UartLink, public ::testing::WithParamInterface<Wire> {};

TEST_P(UartWire, ReceivePath) {
    const Wire& w = GetParam();
    platform::testclock::enable(true);
    // Must come before the inject, since opening the UART flushes the pty and would drop bytes
    // already waiting.
    ASSERT_EQ(sdkUartOpen(sp::kSpPort, 115200), 0);
    pty->inject(fromHex(w.bytes));
    u8 body[sp::kMsgBuf];
    s32 ret = sdkAPRecvData(body, sp::kDefaultTimeout);
    EXPECT_EQ(ret, w.result);
    if (ret > 0) {
        EXPECT_EQ(toHex(body, static_cast<std::size_t>(ret)), w.body);
    }
    if (w.logLine[0] != '\0') {
        EXPECT_TRUE(log.contains(w.logLine)) << w.logLine;
    }
}

INSTANTIATE_TEST_SUITE_P(Uart, UartWire, ::testing::ValuesIn(kWire),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UartLink, LateAnswerPastTheTimeoutIsATimeout) {
    sim.faults().late = 1;
    sim.faults().lateMs = 300;
    sp::Response rsp;
    EXPECT_EQ(sp::exchange(kEcho, sp::req(), 100, rsp), SDK_TIMEOUT);
    EXPECT_TRUE(log.contains("sdkAPRecvData TimeOut 01"));
}

TEST_F(UartLink, LargestBodyArrivesWhole) {
    sp::Response rsp;
    // One status byte plus n filled bytes make exactly sp::kMsgBuf, the largest body this test
    // expects to be delivered.
    const std::size_t n = sp::kMsgBuf - 1;
    ASSERT_EQ(sp::exchange({spsim::kTestClass, spsim::kTestFill}, sp::req(sp::be16(n)), sp::kDefaultTimeout, rsp),
              static_cast<s32>(sp::kMsgBuf));
    // The status sits at index 0, so fill byte i lands at i + 1 and the last one, n - 1, at index
    // n, cut to eight bits.
    EXPECT_EQ(rsp.raw()[n], static_cast<u8>(n - 1));
}

}  // namespace
}  // namespace linktest
