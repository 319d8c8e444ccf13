// Host channels, the USB host library (against the simulator at the libusb boundary for the
// success paths, against real libusb for the failures), UART driver rules, serial/QR ports.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "link/bus/usb_host.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using testsupport::fromHex;
using testsupport::toHex;

// Sends the same small exchanges over host callbacks, the USB host library and the UART driver,
// and checks the rules special to each, ending with the QR scanner's serial port. The fixtures
// mark a connect mode first, because sp::exchange and sp::call pick their transport from it.
// Callbacks, the USB function table, the port name and the speed are library-wide state, so the
// tests that change them put them back. RealLibUsb differs: it removes the function table and
// meets the real library.
constexpr sp::Cmd kEcho{spsim::kTestClass, spsim::kTestEcho};
constexpr sp::Cmd kFill{spsim::kTestClass, spsim::kTestFill};

// ---- host channels ---------------------------------------------------------------------

class HostLink : public ::testing::TestWithParam<u8> {
protected:
    void SetUp() override {
        SDK_CALLBACK_FUNC f{spsim::HostChannel::send, spsim::HostChannel::recv};
        sdkSetCallBackFunc(&f);
        sp::markInitialised(GetParam());
        sdkShowLog(1);
    }
    // The callbacks would outlive the fixture; a pair of nulls keeps a later exchange from
    // reaching a channel that is already destroyed.
    void TearDown() override {
        SDK_CALLBACK_FUNC none{nullptr, nullptr};
        sdkSetCallBackFunc(&none);
        sdkShowLog(0);
    }
    spsim::Sim sim;
    spsim::HostChannel channel{sim};
    testsupport::LogCapture log;
};

TEST_P(HostLink, FrameGoesOutWholeAndTheBodyComesBackBare) {
    sp::Response rsp;
    // The result 2 counts the status byte 00 and the echoed 33; the start byte, length and LRC are
    // already stripped.
    ASSERT_EQ(sp::exchange(kEcho, sp::req(u8{0x33}), sp::kDefaultTimeout, rsp), 2);
    EXPECT_EQ(toHex(rsp.raw(), 2), "00 33");
    EXPECT_EQ(toHex(sim.requests()[0]), toHex(spsim::requestFrame(spsim::kTestClass, spsim::kTestEcho, {0x33})));
    // Both modes use the same callbacks, so only the log shows which of the two roads the exchange
    // took.
    const bool bt = GetParam() == sp::kModeBluetooth;
    EXPECT_TRUE(log.contains(bt ? "in sdkBluetoothSend" : "in sdkUsbSend"));
    EXPECT_TRUE(log.contains(bt ? "in sdkBluetoothRecvData" : "in sdkUsbRecvData"));
}

TEST_P(HostLink, BrokenAnswerIsNotRecoveredOnHostChannels) {
    sim.faults().drop = 1;
    EXPECT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), SDK_TIMEOUT);
    // A single request shows that nothing was asked again after the timeout.
    EXPECT_EQ(sim.requestCount(), 1u);
}

TEST_P(HostLink, MissingCallbacksAreParameterErrors) {
    SDK_CALLBACK_FUNC none{nullptr, nullptr};
    sdkSetCallBackFunc(&none);
    u8 body[sp::kMsgBuf];
    EXPECT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), SDK_PARAMERR);
    // Receive is also called directly, because the exchange above yields one code for sending and
    // receiving together.
    EXPECT_EQ(GetParam() == sp::kModeBluetooth ? sdkBluetoothRecvData(body, 10) : sdkUsbRecvData(body, 10),
              SDK_PARAMERR);
    EXPECT_TRUE(log.contains("SDK_PARAMERR"));
}

INSTANTIATE_TEST_SUITE_P(Modes, HostLink, ::testing::Values(sp::kModeBluetooth, sp::kModeUsbHost),
                         [](const auto& info) {
                             return std::string(info.param == sp::kModeBluetooth ? "Bluetooth" : "UsbHostChannel");
                         });

// ---- USB host library --------------------------------------------------------------------

class UsbLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The entries are matched by position, so their order must follow the members of usb::Ops.
        // Several of these functions share a signature, and swapping two of them would still
        // compile.
        ops = usb::Ops{spsim::UsbDevice::init,
                       spsim::UsbDevice::exit,
                       spsim::UsbDevice::get_device_list,
                       spsim::UsbDevice::free_device_list,
                       spsim::UsbDevice::get_device_descriptor,
                       spsim::UsbDevice::open,
                       spsim::UsbDevice::close,
                       spsim::UsbDevice::get_config_descriptor,
                       spsim::UsbDevice::free_config_descriptor,
                       spsim::UsbDevice::kernel_driver_active,
                       spsim::UsbDevice::detach_kernel_driver,
                       spsim::UsbDevice::claim_interface,
                       spsim::UsbDevice::release_interface,
                       spsim::UsbDevice::bulk_transfer,
                       spsim::UsbDevice::reset_device};
        usb::setOps(&ops);
        sp::markInitialised(sp::kModeLibUsb);
        sdkShowLog(1);
    }
    void TearDown() override {
        // Close while the simulated functions are still installed: the open handle came from them
        // and means nothing to the real library.
        sdkLibUsbClose();
        usb::setOps(nullptr);
        sdkShowLog(0);
    }
    spsim::Sim sim;
    spsim::UsbDevice dev{sim};
    usb::Ops ops{};
    testsupport::LogCapture log;
};

TEST_F(UsbLink, ExchangeOpensOnceAndKeepsTheDeviceOpen) {
    for (int i = 0; i < 2; ++i) {
        sp::Response rsp;
        ASSERT_EQ(sp::exchange(kEcho, sp::req(u8{0x44}), sp::kDefaultTimeout, rsp), 2);
        EXPECT_EQ(toHex(rsp.raw(), 2), "00 44");
    }
    EXPECT_EQ(dev.opens, 1);
    // The flag is named for the UART but also tracks the USB connection.
    EXPECT_EQ(uartConnected, 1);
    EXPECT_EQ(usb::inEndpoint(), 0x82);  // the last IN endpoint of the configuration
    EXPECT_TRUE(log.contains("sdkLibUsbOpen sucess"));
}

// True when part occurs as one unbroken run anywhere in the buffer; std::search returns the end
// pointer when it finds none.
bool holds(const u8* buf, std::size_t size, const Bytes& part) {
    return std::search(buf, buf + size, part.begin(), part.end()) != buf + size;
}

TEST_F(UsbLink, ASecretExchangeLeavesNothingInTheSendFrameOrTheStagingBuffer) {
    const Bytes key = fromHex("A1 B2 C3 D4 E5 F6 07 18 29 3A 4B 5C 6D 7E 8F 90");
    // The plain pass goes first and leaves the key in both buffers, which proves that the search
    // can find it. The secret pass must then end with neither buffer holding it, earlier leftovers
    // included.
    for (bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "plain");
        sp::Request r = sp::req(sp::bytes(key.data(), key.size()));
        if (secret) r.secret();
        sp::Response rsp;
        // One status byte and the 16 key bytes make 17.
        ASSERT_EQ(sp::exchange(kEcho, r, sp::kDefaultTimeout, rsp), 17);
        EXPECT_EQ(toHex(rsp.raw() + 1, 16), toHex(key)) << "the answer still reaches the caller";
        const sp::Buffer frame = sp::spSendFrame();
        std::size_t stagingSize = 0;
        const u8* staging = usb::staging(&stagingSize);
        // A plain exchange shows where the bytes would stay.
        EXPECT_EQ(holds(frame.data, frame.size, key), !secret);
        EXPECT_EQ(holds(staging, stagingSize, key), !secret);
    }
}

TEST_F(UsbLink, FramesGoOutIn64BytePacketsWithZeroFill) {
    ASSERT_EQ(sdkLibUsbOpen(0, 0x0802, 0x0005), 0);
    u8 frame[70];
    // Setting the top bit makes each frame byte non-zero, so a zero in the packet can only be
    // fill.
    for (u8 i = 0; i < 70; ++i) frame[i] = static_cast<u8>(0x80 | i);
    ASSERT_EQ(sdkLibUsbSend(frame, sizeof frame), 0);
    ASSERT_EQ(dev.outTransfers, 2);
    ASSERT_EQ(dev.outPackets[1].size(), 64u);
    // 70 bytes are 64 + 6: the second packet holds frame[64] to frame[69] at 0 to 5, and the fill
    // starts at 6.
    EXPECT_EQ(dev.outPackets[1][5], frame[69]);
    for (std::size_t i = 6; i < 64; ++i) EXPECT_EQ(dev.outPackets[1][i], 0) << i;
}

TEST_F(UsbLink, OneTwentyByteTransferServesTheNextNineteenBytes) {
    // The answer has to be longer than 20 bytes, or the 21st read below would have no second
    // transfer to fetch.
    dev.inChunk = 20;
    ASSERT_EQ(sdkLibUsbOpen(0, 0x0802, 0x0005), 0);
    const u8 code[2] = {kFill.cls, kFill.num};
    const u8 n[2] = {0, 40};
    ASSERT_EQ(sdkAPSendData(code, n, 2), 0);
    u8 b = 0;
    ASSERT_EQ(sdkLibUsbRecv(&b, 100), 0);
    EXPECT_EQ(b, 0x02);
    EXPECT_EQ(dev.inTransfers, 1);
    // The first read took byte 1 of 20, so these 19 come from the staging buffer without touching
    // the bus. The read after them finds it empty and starts transfer 2.
    for (int i = 0; i < 19; ++i) ASSERT_EQ(sdkLibUsbRecv(&b, 100), 0);
    EXPECT_EQ(dev.inTransfers, 1);
    ASSERT_EQ(sdkLibUsbRecv(&b, 100), 0);
    EXPECT_EQ(dev.inTransfers, 2);
}

TEST_F(UsbLink, FailedTransferClosesAndTheNextExchangeReopens) {
    ASSERT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), 0);
    // Breaks one transfer. The failing call closes the device itself, and the call after it opens
    // the device again with no help from the caller, hence two opens in all.
    dev.failBulk = 1;
    EXPECT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), SDK_USBERR);
    EXPECT_TRUE(log.contains("libusb_bulk_transfer fail r=-1"));
    EXPECT_EQ(uartConnected, 0);
    EXPECT_FALSE(usb::isOpen());
    ASSERT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), 0);
    EXPECT_EQ(dev.opens, 2);
}

TEST_F(UsbLink, LongLenIsRefusedAndLrcChecked) {
    ASSERT_EQ(sdkLibUsbOpen(0, 0x0802, 0x0005), 0);
    u8 body[sp::kMsgBuf];
    const u8 code[2] = {spsim::kTestClass, spsim::kTestRaw};
    // Body of 3089 bytes announced: more than any caller holds.
    static u8 big[sp::kMsgBuf + 1];
    ASSERT_EQ(sdkAPSendData(code, big, sizeof big), 0);
    // A length that is too large gives SDK_RECVERR, while the wrong LRC further down gives
    // SDK_ERR; callers can tell the two apart.
    EXPECT_EQ(sdkLibUsbRecvData(body, 500), SDK_RECVERR);
    // The refused answer is left partly unread, so the connection is closed and opened afresh
    // before the next request.
    sdkLibUsbClose();
    ASSERT_EQ(sdkLibUsbOpen(0, 0x0802, 0x0005), 0);
    sim.faults().badLrc = 1;
    ASSERT_EQ(sdkAPSendData(code, big, 3), 0);
    EXPECT_EQ(sdkLibUsbRecvData(body, 500), SDK_ERR);
}

TEST_F(UsbLink, ClaimFailureGetsASecondAttempt) {
    // One failed claim is absorbed by the second attempt; two use up both attempts and the open
    // fails.
    dev.failClaim = 1;
    EXPECT_EQ(sdkLibUsbOpen(0, 0x0802, 0x0005), 0);
    dev.failClaim = 2;
    // The device is still open from the call above, yet this open claims the interface anew
    // instead of reusing the old handle.
    EXPECT_EQ(sdkLibUsbOpen(0, 0x0802, 0x0005), SDK_USBERR);
    EXPECT_TRUE(log.contains("libusb claim interface failed"));
}

TEST_F(UsbLink, NoDeviceOrWrongIdsAreRefused) {
    // A device is on the bus but its ids do not match, which gives SDK_USBERR. With no device
    // present the code is SDK_USBLISTERR.
    EXPECT_EQ(sdkLibUsbOpen(0, 0x1234, 0x0005), SDK_USBERR);
    EXPECT_TRUE(log.contains("sdkLibUsbOpen fail"));
    dev.present = false;
    EXPECT_EQ(sdkLibUsbOpen(0, 0x0802, 0x0005), SDK_USBLISTERR);
    u8 b;
    EXPECT_EQ(sdkLibUsbSend(&b, 1), SDK_USBERR);
    EXPECT_EQ(sdkLibUsbRecvData(&b, 10), SDK_USBERR);
    EXPECT_TRUE(log.contains("libusb not open"));
}

// Real libusb: this machine has no SP on its bus, so every open must fail cleanly and leave
// the connection closed, whatever stage refuses it.
TEST(RealLibUsb, ExchangeWithoutTheDeviceFailsAndStaysClosed) {
    usb::setOps(nullptr);
    sp::markInitialised(sp::kModeLibUsb);
    s32 ret = sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet);
    EXPECT_TRUE(ret == SDK_USBERR || ret == SDK_USBINITERR || ret == SDK_USBLISTERR || ret == SDK_USBDESCERR ||
                ret == SDK_USBOPENERR)
        << ret;
    EXPECT_EQ(uartConnected, 0);
    EXPECT_FALSE(usb::isOpen());
    u8 b;
    // The direct calls do not open the device themselves; after the failed exchange they simply
    // refuse.
    EXPECT_EQ(sdkLibUsbSend(&b, 1), SDK_USBERR);
    EXPECT_EQ(sdkLibUsbRecv(&b, 10), SDK_USBERR);
    EXPECT_NE(resetUsb(), 0);
    EXPECT_FALSE(usb::isOpen());
}

// ---- UART driver rules ----------------------------------------------------------------------

using UartDriver = UartLink;

TEST_F(UartDriver, UnsupportedRateClosesTheOpenPortFirst) {
    ASSERT_EQ(sdkUartOpen(3, 115200), 0);
    // The rate is refused only after port 3 has been closed, so the caller cannot carry on at
    // 115200: the receive below finds no open port.
    EXPECT_EQ(sdkUartOpen(3, 500000), SDK_PARAMERR);
    EXPECT_TRUE(log.contains("speed error"));
    u8 b;
    EXPECT_EQ(sdkUartRecv(3, &b, 1), SDK_COMNOTOPEN);
    EXPECT_EQ(sdkUartOpen(4, 115200), SDK_PARAMERR);
    EXPECT_TRUE(log.contains("com no over"));
    // Send and close check the port number themselves, so 4 is a parameter error here and not a
    // port that is not open.
    EXPECT_EQ(sdkUartSend(4, &b, 1), SDK_PARAMERR);
    EXPECT_EQ(sdkUartClose(4), SDK_PARAMERR);
}

TEST_F(UartDriver, PortIsRawAtTheRequestedRate) {
    ASSERT_EQ(sdkUartOpen(3, 460800), 0);
    // Terminal settings belong to the device, not to the descriptor, so a second descriptor sees
    // what the driver set. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    int fd = ::open(root.at("/dev/ttyMT1").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios tio {};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B460800));
    // With any of these on, the terminal could hold a frame back until a newline, echo it to the
    // SP or turn a data byte into a signal.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // With VMIN at 0 a read may return without data instead of blocking until a byte comes.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    ::close(fd);
}

TEST_F(UartDriver, NodeNameOfThirteenCharactersIsRefused) {
    EXPECT_EQ(sdkSetUartName("/dev/ttyABCDE"), -1);
    ASSERT_EQ(sdkUartOpen(3, 115200), 0);  // still the old node
    // The setter does not look for the node; a missing one shows up when the port is opened.
    EXPECT_EQ(sdkSetUartName("/dev/ttyS9"), 0);
    EXPECT_EQ(sdkUartOpen(3, 115200), SDK_ERR);
    EXPECT_TRUE(log.contains("open /dev/ttyS9 error"));
    // The name is kept by the library, not by the fixture, so the usual node is put back for later
    // tests.
    EXPECT_EQ(sdkSetUartName("/dev/ttyMT1"), 0);
}

TEST_F(UartDriver, SpeedSettingIsUsedByTheExchange) {
    EXPECT_EQ(sdkSetUartSpeed(921600), 0);
    EXPECT_TRUE(log.contains("sdkSetUartSpeed  =921600"));
    EXPECT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), 0);
    // The unsupported rate takes effect at the next exchange, which opens the port with it and
    // returns SDK_PARAMERR.
    sdkSetUartSpeed(123);
    EXPECT_EQ(sp::call(kEcho, sp::req(), sp::kDefaultTimeout, processSysSpRet), SDK_PARAMERR);
    sdkSetUartSpeed(115200);
}

TEST_F(UartDriver, LargestRequestFrameIsWrittenWhole) {
    static u8 data[sp::kMsgBuf];
    for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<u8>(i * 7);
    sp::Response rsp;
    // The echo adds a status byte, so kMsgBuf - 1 bytes of data give an answer of exactly kMsgBuf,
    // the full buffer.
    ASSERT_EQ(sp::exchange(kEcho, sp::req(sp::bytes(data, sp::kMsgBuf - 1)), sp::kDefaultTimeout, rsp),
              static_cast<s32>(sp::kMsgBuf));
    // The status byte shifts the echo by one, so the last answer byte matches the last data byte
    // sent, at kMsgBuf - 2.
    EXPECT_EQ(rsp.raw()[sp::kMsgBuf - 1], data[sp::kMsgBuf - 2]);
}

// ---- serial ports and the QR scanner -------------------------------------------------------

TEST_F(UartDriver, QrScannerConnectsReadsAndDisconnects) {
    EXPECT_EQ(check_ttyUSB0_node(), -1);
    // Without the node the check returns -1 but connecting returns -2, and a read with no
    // connection returns -1.
    EXPECT_EQ(sdkQRScanConnect(), -2);
    EXPECT_TRUE(log.contains("/dev/ttyUSB0 does not exist"));
    EXPECT_EQ(sdkQRScanRead(nullptr, 0), -1);

    // The scanner gets a simulator of its own, apart from the fixture's SP; its endpoint makes the
    // ttyUSB0 node appear in the sysroot.
    spsim::Sim scannerSide;
    spsim::PtyEndpoint scanner(scannerSide, root.at("/dev/ttyUSB0").string());
    ASSERT_EQ(check_ttyUSB0_node(), 0);
    ASSERT_EQ(sdkQRScanConnect(), 0);
    EXPECT_TRUE(log.contains("openSerialPort() QRScanFd ="));
    static u8 code[2000];
    std::fill(std::begin(code), std::end(code), 'Q');
    scanner.inject(spsim::Bytes(code, code + sizeof code));
    u8 got[2000];
    s32 n = -1;
    // The injected bytes may not be there at the first read, so reads are repeated about 1 ms
    // apart, at most 1000 times.
    for (int i = 0; i < 1000 && n < 1024; ++i, ::usleep(1000)) n = sdkQRScanRead(got, sizeof got);
    EXPECT_EQ(n, 1024);  // one read takes at most 1024 bytes
    EXPECT_EQ(sdkQRScanSend(got, 4), 4);
    EXPECT_EQ(sdkQRScanDisconnect(), 0);
    EXPECT_EQ(sdkQRScanSend(got, 4), -1);
}

}  // namespace
}  // namespace linktest
