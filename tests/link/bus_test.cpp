// SPI (ready bytes, bulk windows, byte path, vendor node, node table) and I2C (STX offsets,
// LEN bounds) receive paths against the simulator's in-process buses.
#include <linux/spi/spidev.h>

#include "bus_fixture.h"
#include "link/exchange.h"
#include "link/frame.h"

namespace linktest {
namespace {

using testsupport::toHex;

// Sends one of two simulator commands, echo or fill, and checks what the drivers make of the
// answer. Most cases are table rows that set up a bus condition or a frame fault, then open the
// device, send and receive, in that order. The returned length or error is compared, for many SPI
// rows a log line too. Separate tests cover the recovery exchange, the choice of node and clock,
// the vendor node and a short I2C read.
constexpr sp::Cmd kEcho{spsim::kTestClass, spsim::kTestEcho};
constexpr sp::Cmd kFill{spsim::kTestClass, spsim::kTestFill};

struct SpiCase {
    const char* name;
    std::uint16_t fill;  // body = status + fill bytes
    void (*setup)(spsim::SpiBus&, spsim::Faults&);
    s32 result;
    const char* logLine;
    // Handed to the bus only after the request has gone out, so that the failure hits the receive
    // and not the send.
    int failAfterSend = 0;
};
void PrintTo(const SpiCase& c, std::ostream* os) { *os << c.name; }

void none(spsim::SpiBus&, spsim::Faults&) {}
// A fill of n gives a body of n + 1 bytes, since the status byte comes first: 400 returns 401. The
// log line is a fragment to search for, and an empty one skips that check.
const SpiCase kSpi[] = {
    {"shortWindow", 3, none, 4, "sdkSpiRecv ="},
    {"longWindow", 400, none, 401, "sdkSpiRecv ="},
    {"bytePath", 10, [](spsim::SpiBus& b, spsim::Faults&) { b.forceReady = 0x77; }, 11, "sdkSpiRecv ="},
    {"stxAfterFiller", 3, [](spsim::SpiBus& b, spsim::Faults&) { b.stxOffset = 7; }, 4, ""},
    {"readyAfterManyPolls", 3, [](spsim::SpiBus& b, spsim::Faults&) { b.readyAfterPolls = 300; }, 4, ""},
    {"lenZeroIsNak", 3, [](spsim::SpiBus&, spsim::Faults& f) { f.lenZero = 1; }, SDK_SPNAK, "rcvLen error = 0"},
    {"windowWithoutStx", 3, [](spsim::SpiBus&, spsim::Faults& f) { f.truncate = 1, f.truncateTo = 0; }, SDK_RECVERR,
     "rcvLen error = 300"},
    {"frameLongerThanWindow", 400, [](spsim::SpiBus& b, spsim::Faults&) { b.forceReady = 0x55; }, SDK_RECVERR,
     "rcvLen error = 401"},
    {"lrcCutOffByWindow", 293,
     [](spsim::SpiBus& b, spsim::Faults&) {
         // Three filler bytes, STX, two length bytes, a body of 294 and the LRC make 3 + 1 + 2 +
         // 294 + 1 = 301 bytes. That is one more than a 300-byte window, so only the LRC is
         // missing.
         b.forceReady = 0x55;
         b.stxOffset = 3;
     },
     SDK_RECVERR, "rcvLen error = 294"},
    {"wrongLrc", 3, [](spsim::SpiBus&, spsim::Faults& f) { f.badLrc = 1; }, SDK_ERR, "ucLRC error"},
    {"bytePathLenZero", 3,
     [](spsim::SpiBus& b, spsim::Faults& f) {
         // On the byte path a zero length is a receive error, while the same fault on the window
         // path is reported as SDK_SPNAK.
         b.forceReady = 0x77;
         f.lenZero = 1;
     },
     SDK_RECVERR, "rcvLen error = 0"},
    {"bytePathLenAbove3072", 3072, [](spsim::SpiBus& b, spsim::Faults&) { b.forceReady = 0x77; }, SDK_RECVERR,
     "rcvLen error = 3073"},
    {"bytePathLargest", 3071, [](spsim::SpiBus& b, spsim::Faults&) { b.forceReady = 0x77; }, 3072, ""},
    {"silence", 3, [](spsim::SpiBus&, spsim::Faults& f) { f.drop = 1; }, SDK_TIMEOUT, "sdkSpiRecv timeout 01"},
    {"transferFails", 3, none, SDK_SPIERR, "can't recv spi message01", 1},
};

class SpiPath : public BusLink, public ::testing::WithParamInterface<SpiCase> {};

TEST_P(SpiPath, Receive) {
    const SpiCase& c = GetParam();
    c.setup(spi, sim.faults());
    platform::testclock::enable(true);
    // The mode has to be set before the open, which takes the same arguments for SPI and I2C.
    sp::markInitialised(sp::kModeSpi);
    ASSERT_EQ(sdkDeviceOpen(3, 115200), 0);
    const u8 code[2] = {kFill.cls, kFill.num};
    const u8 n[2] = {static_cast<u8>(c.fill >> 8), static_cast<u8>(c.fill)};
    // STX, two length bytes, two command bytes, two count bytes and the LRC make the 8 bytes
    // reported as sent.
    ASSERT_EQ(sdkDeviceSendData(code, n, 2), 8);
    spi.failTransfers = c.failAfterSend;
    u8 body[sp::kMsgBuf];
    s32 ret = sdkSpiRecvData(body, 1024, sp::kDefaultTimeout);
    EXPECT_EQ(ret, c.result);
    if (ret > 1) {
        EXPECT_EQ(body[0], 0x00);
        // The fill bytes count up from 0 after the status byte, so the last one is ret - 2 cut to
        // 8 bits: for 401 it is 399, or 0x8F. A body shifted or shortened by one byte would fail
        // here.
        EXPECT_EQ(body[ret - 1], static_cast<u8>(ret - 2));
    }
    if (c.logLine[0] != '\0') {
        EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
    }
}

INSTANTIATE_TEST_SUITE_P(Spi, SpiPath, ::testing::ValuesIn(kSpi),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(BusLink, SpiExchangeSendsPreambleInMode2AndRecoversFromLenZero) {
    sp::markInitialised(sp::kModeSpi);
    sim.faults().lenZero = 1;
    sp::Response rsp;
    ASSERT_EQ(sp::exchange(kEcho, sp::req(u8{0x5A}), sp::kDefaultTimeout, rsp), 2);
    EXPECT_EQ(toHex(rsp.raw(), 2), "00 5A");
    EXPECT_EQ(spi.mode, SPI_MODE_2);
    EXPECT_EQ(spi.lastSpeed, 5000000u);
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The second frame is not the echo sent again, yet the echo's answer still arrives. Its LRC is
    // the XOR of the bytes after STX: 00 ^ 02 ^ 0C ^ 00 = 0E.
    EXPECT_EQ(toHex(reqs[1]), "02 00 02 0C 00 0E");
}

TEST_F(BusLink, SpiNodeAndClockFollowThePlatformTag) {
    struct Row {
        s32 tag;
        const char* node;
        std::uint32_t clock;
    };
    // Tags 10 and 22 share a node but not a clock, so node and speed have to be checked
    // separately.
    const Row rows[] = {{10, "/dev/spidev2.0", 5000000}, {22, "/dev/spidev2.0", 3000000},
                        {18, "/dev/spidev0.0", 5000000}, {20, "/dev/spidev0.0", 5000000},
                        {21, "/dev/spidev0.0", 5000000}, {3, "/dev/spidev1.0", 5000000}};
    sp::markInitialised(sp::kModeSpi);
    for (const Row& r : rows) {
        // Clears the node of the previous row, so an open can succeed only through the node that
        // belongs to the current tag.
        std::filesystem::remove_all(root.at("/dev"));
        sp::setPlatformTag(r.tag);
        EXPECT_EQ(sdkDeviceOpen(3, 115200), SDK_ERR) << r.tag;  // node absent
        root.write(r.node, "");
        // No open comes before this call: it has to open the device itself, even after the failed
        // attempt above.
        EXPECT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), 0) << r.tag;
        EXPECT_EQ(spi.lastSpeed, r.clock) << r.tag;
    }
}

TEST_F(BusLink, VendorNodeTakesModeAndClockThroughItsConfiguration) {
    root.write("/dev/arafp0", "");
    ASSERT_EQ(sdkSpiOpen("/dev/arafp0", 3, 4000000), 0);
    EXPECT_TRUE(log.contains("K47M Ddevice"));
    EXPECT_EQ(spi.mode, 3);
    EXPECT_EQ(spi.vendorClock, 4000000u);
    const auto frame = spsim::requestFrame(spsim::kTestClass, spsim::kTestEcho, {0x01});
    // An SPI send returns the number of bytes in the frame, unlike an I2C send, which returns 0.
    ASSERT_EQ(sdkSpiSend(frame.data(), static_cast<u32>(frame.size())), static_cast<s32>(frame.size()));
    u8 body[sp::kMsgBuf];
    ASSERT_EQ(sdkSpiRecvData(body, 1024, 500), 2);
    EXPECT_EQ(toHex(body, 2), "00 01");
}

// ---- I2C ------------------------------------------------------------------------------

struct I2cCase {
    const char* name;
    std::size_t stxOffset;
    std::uint16_t fill;
    // An exclusive limit on the body length: 1029 passes under 1030, while a body of 4 under a
    // limit of 4 is dropped and the receive runs on until it times out.
    u32 maxLen;
    void (*fault)(spsim::Faults&);
    s32 result;
};
void PrintTo(const I2cCase& c, std::ostream* os) { *os << c.name; }
void noFault(spsim::Faults&) {}

const I2cCase kI2c[] = {
    {"stxAtOffset0", 0, 5, 1030, noFault, 6},
    {"stxAtOffset1", 1, 5, 1030, noFault, 6},
    {"stxAtOffset2", 2, 5, 1030, noFault, 6},
    {"largestBelowMaxLen", 0, 1028, 1030, noFault, 1029},
    // Echoed 11 11 11: a body of 4 whose bytes hold no further STX.
    {"lenAtMaxLenIsDropped", 0, 0, 4, noFault, SDK_TIMEOUT},
    {"wrongLrc", 1, 5, 1030, [](spsim::Faults& f) { f.badLrc = 1; }, SDK_ERR},
    {"silence", 0, 5, 1030, [](spsim::Faults& f) { f.drop = 1; }, SDK_TIMEOUT},
};

class I2cPath : public BusLink, public ::testing::WithParamInterface<I2cCase> {};

TEST_P(I2cPath, Receive) {
    const I2cCase& c = GetParam();
    i2c.stxOffset = c.stxOffset;
    c.fault(sim.faults());
    platform::testclock::enable(true);
    sp::markInitialised(sp::kModeI2c);
    ASSERT_EQ(sdkDeviceOpen(3, 115200), 0);
    const u8 fill[2] = {kFill.cls, kFill.num};
    const u8 echo[2] = {kEcho.cls, kEcho.num};
    const u8 n[3] = {static_cast<u8>(c.fill >> 8), static_cast<u8>(c.fill)};
    const u8 ones[3] = {0x11, 0x11, 0x11};
    // I2C sends report 0, not the count.
    EXPECT_EQ(c.fill != 0 ? sdkDeviceSendData(fill, n, 2) : sdkDeviceSendData(echo, ones, 3), 0);
    // The address reaches the simulated bus through the I2C_SLAVE request, so this also shows that
    // the driver selected its slave.
    EXPECT_EQ(i2c.address, 0x54);
    u8 body[sp::kMsgBuf];
    s32 ret = sdkIICRecvData(body, c.maxLen, sp::kDefaultTimeout);
    EXPECT_EQ(ret, c.result);
    if (ret > 1) {
        EXPECT_EQ(body[ret - 1], static_cast<u8>(ret - 2));
    }
}

INSTANTIATE_TEST_SUITE_P(I2c, I2cPath, ::testing::ValuesIn(kI2c),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(BusLink, I2cBodyReadFailureEndsTheReceive) {
    sp::markInitialised(sp::kModeI2c);
    ASSERT_EQ(sdkDeviceOpen(3, 115200), 0);
    const u8 code[2] = {kFill.cls, kFill.num};
    const u8 n[2] = {0, 5};
    ASSERT_EQ(sdkDeviceSendData(code, n, 2), 0);
    // The first read (the header) succeeds, the body read comes back short.
    struct Once {
        static ssize_t read(void* self, int fd, void* buf, std::size_t size) {
            ssize_t r = BusLink::read(self, fd, buf, size);
            // A read of 3 bytes is the header, STX and the two length bytes. Any other read
            // reports one byte less than it got, which the driver must treat as a failure. The 6
            // in the log is the status byte plus five fill bytes.
            return size == 3 ? r : r - 1;
        }
    };
    // The copy keeps the fixture as its self pointer, which the replaced read needs to forward to
    // BusLink::read. It is installed after the send, so the open and the request run undisturbed.
    sp::BusOps cut = ops;
    cut.read = Once::read;
    sp::setBusOps(&cut);
    u8 body[sp::kMsgBuf];
    EXPECT_EQ(sdkIICRecvData(body, 1030, 500), SDK_RECVERR);
    EXPECT_TRUE(log.contains("read fail in i2c uiRecvDataLen  = 6"));
}

}  // namespace
}  // namespace linktest
