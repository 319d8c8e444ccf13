// The label printer over the pty: package split and more flags, refused geometries, the label
// mode record, busy polling and its deadline, the codes it shares with the external port and the
// clock, and the label read back from its PNG.
#include "printer_fixture.h"
#include "spsim/families.h"
#include "tarvix/system.h"

namespace prntest {
namespace {

// 0C 35 packages: more flag and line count of each.
std::vector<std::pair<int, int>> labelPackages(const std::vector<Bytes>& cmds) {
    std::vector<std::pair<int, int>> out;
    for (const Bytes& c : cmds) {
        if (c[0] == 0x0C && c[1] == 0x35) out.emplace_back(c[2], (c[5] << 8) | c[6]);
    }
    return out;
}

std::size_t count(const std::vector<Bytes>& cmds, std::uint8_t cls, std::uint8_t num) {
    std::size_t n = 0;
    for (const Bytes& c : cmds) n += c[0] == cls && c[1] == num ? 1 : 0;
    return n;
}

struct SplitCase {
    const char* name;
    u32 bpl, lines;
    s32 result;
    std::vector<std::pair<int, int>> packages;
};

const SplitCase kSplits[] = {
    {"hundredLinesOf48", 48, 100, 0, {{1, 40}, {1, 40}, {0, 20}}},
    {"eightyLines", 48, 80, 0, {{1, 40}, {0, 40}}},
    {"fewerThanAPackage", 48, 7, 0, {{0, 7}}},
    {"noLinesGives123", 48, 0, SDK_PRN_NOTHING, {}},
    {"widestThatFits", 77, 41, 0, {{1, 40}, {0, 1}}},
    {"wideLinesInAShortPackage", 200, 10, 0, {{0, 10}}},
    {"bplZeroRefused", 0, 10, SDK_PARAMERR, {}},
    {"bplAboveOneByteRefused", 256, 1, SDK_PARAMERR, {}},
    {"fullPackageOverTheRequestRefused", 78, 40, SDK_PARAMERR, {}},
    {"shortPackageOverTheRequestRefused", 200, 16, SDK_PARAMERR, {}},
};

class Splits : public PrinterLink, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Splits, PackagesOfFortyLines) {
    const SplitCase& c = GetParam();
    Bytes data(static_cast<std::size_t>(c.bpl) * c.lines, 0x81);
    EXPECT_EQ(sdkPrnBitmap2(0, data.data(), c.bpl, c.lines, 3), c.result);
    EXPECT_EQ(labelPackages(commands()), c.packages);
    for (const Bytes& cmd : commands()) {
        ASSERT_EQ(cmd[3], 0x00);
        ASSERT_EQ(cmd[4], c.bpl);
        ASSERT_EQ(cmd.size(), 7 + c.bpl * static_cast<std::size_t>((cmd[5] << 8) | cmd[6]));
    }
}

INSTANTIATE_TEST_SUITE_P(Label, Splits, ::testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterLink, LabelModeIsSentWhenItChangesAndRememberedOnlyOnceAccepted) {
    Bytes data(48, 0xFF);
    // Mode 0 is the remembered one at start: nothing to send.
    ASSERT_EQ(sdkPrnBitmap2(0, data.data(), 48, 1, 1), 0);
    EXPECT_EQ(count(commands(), 0x0C, 0x37), 0u);

    // A refused mode is asked for again next time.
    sim.clearRequests();
    printer().labelModeStatus = 0x09;
    ASSERT_EQ(sdkPrnBitmap2(2, data.data(), 48, 1, 1), 0);
    ASSERT_EQ(sdkPrnBitmap2(2, data.data(), 48, 1, 1), 0);
    EXPECT_EQ(count(commands(), 0x0C, 0x37), 2u);
    EXPECT_EQ(request(0), "0C 37 07 02 0F 00");
}

TEST_F(PrinterLink, AcceptedLabelModeIsNotSentAgain) {
    Bytes data(48, 0xFF);
    ASSERT_EQ(sdkPrnBitmap2(3, data.data(), 48, 1, 1), 0);
    ASSERT_EQ(sdkPrnBitmap2(3, data.data(), 48, 1, 1), 0);
    EXPECT_EQ(request(0), "0C 37 07 03 0F 00");
    EXPECT_EQ(count(commands(), 0x0C, 0x37), 1u);
    EXPECT_EQ(printer().labelMode, 3);
    ASSERT_EQ(sdkPrnBitmap2(0, data.data(), 48, 1, 1), 0);
    EXPECT_EQ(printer().labelModeRecord, (Bytes{0x00, 0x04, 0x00}));
}

struct BusyCase {
    const char* name;
    std::deque<std::uint8_t> packageStatus;
    int busyPolls;
    u32 attempts;
    s32 result;
    std::size_t packages, polls;
};

const BusyCase kLabelBusy[] = {
    {"busyThenReadyOnThirdPoll", {1}, 2, 5, 0, 4, 3},
    {"allPollsBusyGivesTheLastStatus", {1}, 5, 2, -1401, 1, 2},
    {"otherFailureIsReturnedNotZero", {5}, 0, 5, -1405, 1, 0},
    {"remainderFailureIsReturned", {0, 0, 7}, 0, 5, -1407, 3, 0},
    {"zeroAttemptsResendsAtOnceFirst", {1}, 0, 0, 0, 4, 0},
    {"zeroAttemptsThenPollsUntilReady", {1, 1}, 4, 0, 0, 5, 5},
};

class LabelBusy : public PrinterLink, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(LabelBusy, PolledAndResent) {
    const BusyCase& c = GetParam();
    platform::testclock::enable(true);
    printer().labelPackageStatus = c.packageStatus;
    printer().labelBusyPolls = c.busyPolls;
    Bytes data(48 * 90, 0x18);
    EXPECT_EQ(sdkPrnBitmap2(0, data.data(), 48, 90, c.attempts), c.result);
    EXPECT_EQ(count(commands(), 0x0C, 0x35), c.packages);
    EXPECT_EQ(count(commands(), 0x0C, 0x36), c.polls);
}

INSTANTIATE_TEST_SUITE_P(Label, LabelBusy, ::testing::ValuesIn(kLabelBusy),
                         [](const auto& info) { return std::string(info.param.name); });

// With no limit on the polls, a label printer that stays busy ends the operation after
// SDK_PRN_STALL_MS on the test clock.
TEST_F(PrinterLink, ALabelPrinterThatStaysBusyEndsWithATimeout) {
    platform::testclock::enable(true);
    Bytes data(48 * 40, 0x18);
    printer().labelPackageStatus = {1, 1};
    printer().labelBusyPolls = 1 << 30;
    u32 start = sdkSysGetTimer();
    EXPECT_EQ(sdkPrnBitmap2(0, data.data(), 48, 40, 0), SDK_TIMEOUT);
    EXPECT_GE(sdkSysGetTimer() - start, static_cast<u32>(SDK_PRN_STALL_MS));
    EXPECT_EQ(count(commands(), 0x0C, 0x35), 2u);
}

TEST_F(PrinterLink, LabelRasterIsWrittenBitExactWhenTheLastPackageArrives) {
    const u32 bpl = 10, lines = 45;
    Bytes data(bpl * lines);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 5);
    ASSERT_EQ(sdkPrnBitmap2(0, data.data(), bpl, lines, 1), 0);
    ASSERT_EQ(printer().labels.size(), 1u);
    testsupport::Image img;
    ASSERT_TRUE(testsupport::readPng(printer().labels[0], &img));
    ASSERT_EQ(img.width, 80);
    ASSERT_EQ(img.height, 45);
    int wrong = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            bool black =
                (data[static_cast<std::size_t>(y) * bpl + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
            wrong += (*img.at(x, y) == 0) != black ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // A set label length pads a shorter label with blank rows.
    ASSERT_EQ(sdkSetLabelLength(10), 0);
    ASSERT_EQ(sdkPrnBitmap2(0, data.data(), bpl, lines, 1), 0);
    ASSERT_TRUE(testsupport::readPng(printer().labels.at(1), &img));
    EXPECT_EQ(img.height, 80);
}

// 0C 35 and 0C 36 are the external port's while it is switched on; off, a label package goes to
// the label printer and 0C 36 follows the last 0C 35; 0C 37 without a body is the clock.
TEST_F(PrinterLink, SharedCodesReachTheFamilyTheSpIsIn) {
    auto& port = sim.state<spsim::ExternalPort>();
    Bytes data(48, 0xF0);
    ASSERT_EQ(sdkPrnBitmap2(0, data.data(), 48, 1, 1), 0);
    EXPECT_EQ(printer().labelPackages.size(), 1u);
    ASSERT_EQ(sdkgetLabelPrnStatus(), 0);
    EXPECT_EQ(printer().labelStatusPolls, 1);
    EXPECT_EQ(port.pollCount, 0);

    ASSERT_EQ(sdkSetExternalPort(1, 0), 0);
    // A body laid out like a label package still belongs to the port while it is on.
    ASSERT_EQ(sendLabelPackage(data.data(), 0, 48, 1), 0);
    ASSERT_EQ(sdkExternalPortSend(4, reinterpret_cast<const u8*>("ABCD")), 0);
    EXPECT_EQ(printer().labelPackages.size(), 1u);
    ASSERT_EQ(port.sink.packages.size(), 1u);
    EXPECT_EQ(port.sink.packages[0], (Bytes{'A', 'B', 'C', 'D'}));
    int polls = port.pollCount;
    ASSERT_EQ(sdkgetLabelPrnStatus(), 0);
    EXPECT_EQ(port.pollCount, polls + 1);
    EXPECT_EQ(printer().labelStatusPolls, 1);

    ASSERT_EQ(sdkSetExternalPort(0, 0), 0);
    ASSERT_EQ(sdkPrnBitmap2(0, data.data(), 48, 1, 1), 0);
    EXPECT_EQ(printer().labelPackages.size(), 2u);

    u8 rtc[32] = {};
    ASSERT_EQ(sdkGetRtcDateTime(rtc), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rtc), 2), "20");
    EXPECT_EQ(printer().labelFeeds, 0);
    ASSERT_EQ(sdkLocationkFeed(), 0);
    EXPECT_EQ(printer().labelFeeds, 1);
}

}  // namespace
}  // namespace prntest
