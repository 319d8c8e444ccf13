// The receipt printer over the pty against the virtual printer: request bodies, statuses and
// outputs, the raster transfer's packages, busy retries and flow control, its deadline, and the
// pages read back from their PNG files.
#include <cstring>
#include <functional>
#include <random>

#include "printer_fixture.h"

namespace prntest {
namespace {

// 1152 bytes are 24 raster rows, as a row of 384 dots takes 48 bytes.
constexpr std::size_t kPkg = SDK_PRN_PACKAGE;

// `call` runs one library function and `request` is the hex text that PrinterLink::request() must
// then give: command class and number, then the data, without framing.
struct RequestCase {
    const char* name;
    std::function<s32()> call;
    const char* request;
};

// At namespace scope so that the captureless lambda in the labelMode row can use it when the test
// runs later.
const u8 kMode[3] = {0x01, 0x0F, 0x00};

// Numbers wider than a byte travel high byte first: 300 is 0x12C and goes out as 00 00 01 2C. Text
// gets a line feed (0A) appended, so an empty string still sends one byte of data.
const RequestCase kRequests[] = {
    {"status", [] { return sdkPrnStatus(); }, "60 00"},
    {"speed", [] { return sdkPrnSetSpeed(5); }, "60 01 05"},
    {"rowGap", [] { return sdkPrnSetRowGap(4); }, "60 02 04"},
    {"fontSize", [] { return sdkPrnSetFontSize(2); }, "60 03 02"},
    {"align", [] { return sdkPrnSetAlign(1); }, "60 04 01"},
    {"fontLib", [] { return sdkPrnSetFontLib(7); }, "60 05 07"},
    {"openBox", [] { return sdkOpenBox(); }, "60 06"},
    {"gray", [] { return sdkPrnSetGray(3); }, "60 08 03"},
    {"cutter", [] { return sdkPrnCutter(1); }, "60 09 01"},
    {"continuePrint", [] { return sdkContinuePrint(); }, "60 0B 01"},
    {"selectId", [] { return sdkSelectPrnId(2); }, "60 0F 02"},
    {"paperForward300", [] { return sdkPrnPaperForward(300); }, "60 10 00 00 01 2C"},
    {"strAbc", [] { return sdkPrnStr("ABC"); }, "60 11 41 42 43 0A"},
    {"strEmpty", [] { return sdkPrnStr(""); }, "60 11 0A"},
    {"prnType", [] { return sdkSetPrnType(1); }, "60 14 01"},
    {"labelLength", [] { return sdkSetLabelLength(60); }, "60 15 3C"},
    {"labelStatus", [] { return sdkgetLabelPrnStatus(); }, "0C 36"},
    {"labelMode", [] { return sdksetPrnMode(kMode); }, "0C 37 07 01 0F 00"},
    {"locationFeed", [] { return sdkLocationkFeed(); }, "0C 37 05"},
    {"backFeed", [] { return sdkBackFeed(7); }, "0C 37 02 07"},
    {"forwardFeed", [] { return sdkForwardFeed(9); }, "0C 37 04 09"},
};

class Requests : public PrinterLink, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, BodyAsTheSpReadsIt) {
    EXPECT_EQ(GetParam().call(), 0);
    // One call must cause exactly one request; this is an ASSERT because request(0) is meaningful
    // only then.
    ASSERT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(request(0), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(Printer, Requests, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// A non-zero status s comes back as -1400 - s, so paper out (1) gives -1401 and an open cover (2)
// gives -1402.
TEST_F(PrinterLink, StatusesMapBelowThePrinterBase) {
    printer().state = spsim::PrinterState::kPaperOut;
    EXPECT_EQ(sdkPrnStatus(), -1401);
    EXPECT_EQ(sdkPrnStr("x"), -1401);
    // Paper out is cleared first, so the next refusal can come only from the cover.
    printer().state = spsim::PrinterState::kReady;
    printer().cover = 1;
    EXPECT_EQ(sdkPrnPaperForward(1), -1402);
    u8 cover = 0xCC;
    // Asking for the cover state succeeds although the cover is open; the state goes to the output
    // and not into the result.
    EXPECT_EQ(sdkPrnGetCoverStatus(&cover), 0);
    EXPECT_EQ(cover, 1);
}

TEST_F(PrinterLink, InfoIsStoredInMemoryOrderAndABareStatusStoresZero) {
    // The filler value makes a store visible: where it is still there afterwards, the call left
    // the output alone.
    u32 info = 0xCCCCCCCC;
    ASSERT_EQ(sdkPrnGetInfo(&info), 0);
    const u8 expected[4] = {0x80, 0x01, 0xCB, 0x01};
    // The bytes are compared in memory order, so the check does not depend on the host's byte
    // order. On a little-endian host the number reads 0x01CB0180.
    EXPECT_EQ(std::memcmp(&info, expected, 4), 0);

    // Replaces the simulator's answer to 60 0A. A body of just the status 0 is a success without
    // data, and the output becomes 0.
    sim.on(0x60, 0x0A, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = {0x00}; });
    info = 0xCCCCCCCC;
    EXPECT_EQ(sdkPrnGetInfo(&info), 0);
    EXPECT_EQ(info, 0u);

    // Two bytes are neither the info word nor nothing.
    sim.on(0x60, 0x0A, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = {0x00, 0x01, 0x02}; });
    info = 0xCCCCCCCC;
    EXPECT_EQ(sdkPrnGetInfo(&info), SDK_RECVERR);
    EXPECT_EQ(info, 0xCCCCCCCCu);

    // A failing status wins over the data behind it: four bytes are present, yet the result is
    // -1405 and the output keeps its filler.
    sim.on(0x60, 0x0A, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = {0x05, 1, 2, 3, 4}; });
    EXPECT_EQ(sdkPrnGetInfo(&info), -1405);
    EXPECT_EQ(info, 0xCCCCCCCCu);
}

TEST_F(PrinterLink, TextThatCannotTravelWithItsLineFeedIsRefusedUnsent) {
    // With the line feed, 3087 characters make 3088 bytes of data, the most that is sent; one
    // character more is refused.
    std::string fits(3087, 'A');
    std::string over(3088, 'A');
    EXPECT_EQ(sdkPrnStr(fits.c_str()), 0);
    EXPECT_EQ(sdkPrnStr(over.c_str()), SDK_PARAMERR);
    EXPECT_EQ(sdkPrnStr(nullptr), SDK_PARAMERR);
    // Only the text that fits reached the printer; the long one and the null pointer were turned
    // down before anything was sent.
    EXPECT_EQ(sim.requestCount(), 1u);
}

// ---- raster transfer ------------------------------------------------------------------------
Bytes raster(std::size_t n, unsigned seed = 7) {
    // A fixed seed gives the same bytes on each run, so a failing comparison can be repeated.
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(gen());
    return b;
}

// Sizes of the 60 12 requests: 0 for a buffer query.
std::vector<std::size_t> bitmapRequests(const std::vector<Bytes>& cmds) {
    std::vector<std::size_t> out;
    for (const Bytes& c : cmds) {
        // The two bytes of the command code are taken off, so a request without data counts as 0.
        // That is how the tests tell a room query from a package.
        if (c[0] == 0x60 && c[1] == 0x12) out.push_back(c.size() - 2);
    }
    return out;
}

// `requests` lists the expected 60 12 requests in order, as bitmapRequests() returns them.
struct PackageCase {
    const char* name;
    std::size_t length;
    s32 result;
    std::vector<std::size_t> requests;  // the first is the initial room query
};

// 2304 is exactly two packages and must not be followed by an empty third; 2305 leaves one byte,
// which gets a package of its own. With no data the room query still goes out before
// SDK_PRN_NOTHING is returned.
const PackageCase kPackages[] = {
    {"onePackage", 1152, 0, {0, 1152}},
    {"twoFullNoLast", 2304, 0, {0, 1152, 1152}},
    {"thirdOfOneByte", 2305, 0, {0, 1152, 1152, 1}},
    {"shortOnly", 100, 0, {0, 100}},
    {"nothingGives123", 0, SDK_PRN_NOTHING, {0}},
};

class Packages : public PrinterLink, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(Packages, SplitIntoPackagesOf1152) {
    const PackageCase& c = GetParam();
    Bytes data = raster(c.length);
    EXPECT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), c.result);
    EXPECT_EQ(bitmapRequests(commands()), c.requests);
    // Room queries carry no data and add nothing here, so the joined payloads must equal the
    // raster byte for byte, with no gap, repeat or change of order.
    Bytes carried;
    for (const Bytes& cmd : commands()) carried.insert(carried.end(), cmd.begin() + 2, cmd.end());
    EXPECT_EQ(carried, data);
}

INSTANTIATE_TEST_SUITE_P(Printer, Packages, ::testing::ValuesIn(kPackages),
                         [](const auto& info) { return std::string(info.param.name); });

// `statuses` scripts the answers to the packages; once it is used up, packages are accepted.
// `packages` counts repeated sends as well.
struct BusyCase {
    const char* name;
    std::size_t length;
    std::deque<std::uint8_t> statuses;  // of the packages, in order
    s32 result;
    std::size_t packages;
};

// A package gets one send and up to five repeats. Five busy answers therefore still end well on
// the sixth send, while six give the last status: 234 becomes -1634. With 1153 bytes the first
// package takes one send and the one-byte last package up to six, which makes 7. Paper out ends
// the transfer at once, leaving the second package unsent.
const BusyCase kBusy[] = {
    {"busyFiveTimesThenAccepted", 1152, {3, 3, 3, 3, 3}, 0, 6},
    {"busySixTimesGives1403", 1152, {3, 3, 3, 3, 3, 3}, -1403, 6},
    {"otherBusyStatusesCountToo", 1152, {113, 234, 113, 234, 113, 234}, -1634, 6},
    {"lastPackageBusySixTimes", 1153, {0, 3, 3, 3, 3, 3, 3}, -1403, 7},
    {"lastPackageBusyFiveTimes", 1153, {0, 3, 3, 3, 3, 3}, 0, 7},
    {"paperOutIsNotRetried", 2304, {1}, -1401, 1},
};

class Busy : public PrinterLink, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(Busy, RetriedFiveTimes) {
    const BusyCase& c = GetParam();
    // The waits between repeats pass on the test clock and take no real time.
    platform::testclock::enable(true);
    printer().packageStatus = c.statuses;
    Bytes data = raster(c.length);
    EXPECT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), c.result);
    // The one request taken off is the room query at the start.
    EXPECT_EQ(bitmapRequests(commands()).size() - 1, c.packages);
}

INSTANTIATE_TEST_SUITE_P(Printer, Busy, ::testing::ValuesIn(kBusy),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterLink, TransferLogsItsLinesAsGiven) {
    platform::testclock::enable(true);
    // Sized so that the numbers in the log can be worked out: 2400 bytes are free at first, the
    // busy answer leaves them free, and the accepted package brings them down to 2400 - 1152 =
    // 1248.
    printer().capacity = 2400;
    printer().drainPerSecond = 0;
    printer().drainPerQuery = 1200;
    printer().packageStatus = {3};
    // 1157 bytes: one full package, numbered 0 in the log, and a last one of 5 bytes.
    Bytes data = raster(kPkg + 5);
    ASSERT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), 0);
    // These texts are matched character for character, including their spelling and spacing, so a
    // change to a log line in the library has to be made here too.
    const char* lines[] = {
        "total 1 pak\n uiBitmapLen = 1157\n",
        "resBuf = 2400   Max = 1152\n",
        "checkRestBufLen = 0\n",
        "0 pak   sendPackage = -1403 ,restBufLen=2400 *******************************\n",
        "0 pak   sendPackage = 0 ,restBufLen=1248 *******************************\n",
        "send last pag*******************************\n",
    };
    for (const char* l : lines) {
        EXPECT_TRUE(log.contains(l)) << l;
    }
}

TEST_F(PrinterLink, WaitsForRoomWhenTheBufferFillsAndPrintsEverything) {
    platform::testclock::enable(true);
    // The raster is 6929 bytes, but the buffer holds three packages (3456 bytes) with 640 bytes to
    // spare. The fourth has to wait, and room appears only through queries, 512 bytes at a time.
    printer().capacity = 4096;
    printer().drainPerSecond = 0;
    printer().drainPerQuery = 512;
    Bytes data = raster(6 * kPkg + 17);
    EXPECT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), 0);
    EXPECT_GT(logged("checkRestBufLen = -1"), 0u);
    // Six full packages and one of 17 bytes make 7 sends; the remaining requests are room queries,
    // and each must have logged its answer.
    EXPECT_EQ(logged("resBuf = "), bitmapRequests(commands()).size() - 7);
    std::size_t sent = 0;
    for (std::size_t n : bitmapRequests(commands())) sent += n;
    // Queries count as 0, so the sum is the raster data sent. A package repeated or lost while
    // waiting would change it.
    EXPECT_EQ(sent, data.size());
}

TEST_F(PrinterLink, BusyAnswersToTheRoomQueryAreLetThroughFiveTimes) {
    platform::testclock::enable(true);
    // Room queries answered 113 (a busy status) come from the query handler; script them.
    int busyQueries = 5;
    sim.on(0x60, 0x12, [&busyQueries](spsim::Sim& s, const spsim::Command& c, Bytes& body) {
        // The data is tested first, so a package does not use up one of the scripted busy answers.
        if (c.data.empty() && busyQueries-- > 0) {
            // Status 113 followed by the free room, 0x2000 or 8192 bytes. The normal answer below
            // reports the same room, so the status is the one difference.
            body = {113, 0x20, 0x00};
            return;
        }
        body = {0x00, 0x20, 0x00};
        s.state<spsim::PrinterState>();
    });
    Bytes data = raster(kPkg);
    EXPECT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), 0);
    // Five busy answers were let through above and the sixth query succeeded. With six in a row
    // the transfer gives up and returns -1400 - 113 = -1513.
    busyQueries = 6;
    EXPECT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), -1513);
    // The total over both transfers, as the log is not cleared between them.
    EXPECT_EQ(logged("rescnt = 4"), 2u);
}

// A printer that never makes room ends the transfer after SDK_PRN_STALL_MS on the test clock,
// at the start and in the middle alike.
TEST_F(PrinterLink, AJammedPrinterEndsTheTransferWithATimeout) {
    struct Case {
        const char* name;
        std::size_t queuedBefore;
        std::size_t packagesAccepted;
    };
    // 8192 queued bytes fill the buffer. In the second case 2 * 1152 + 1 bytes are free: two
    // packages fit, and the single byte left over is too little for the third.
    const Case cases[] = {{"no room from the start", 8192, 0}, {"fills after two packages", 8192 - 2 * kPkg - 1, 2}};
    platform::testclock::enable(true);
    Bytes data = raster(5 * kPkg);
    for (const Case& c : cases) {
        // Requests of the previous case would otherwise be counted as packages accepted in this
        // one.
        sim.clearRequests();
        printer().jammed = true;
        printer().queued = c.queuedBefore;
        u32 start = sdkSysGetTimer();
        EXPECT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), SDK_TIMEOUT) << c.name;
        // Unsigned subtraction gives the right difference even if the timer wraps between the two
        // readings.
        u32 waited = sdkSysGetTimer() - start;
        EXPECT_GE(waited, static_cast<u32>(SDK_PRN_STALL_MS)) << c.name;
        // The upper bound shows that the deadline ends the wait promptly, within a second on the
        // test clock.
        EXPECT_LT(waited, static_cast<u32>(SDK_PRN_STALL_MS) + 1000) << c.name;
        std::size_t accepted = 0;
        // The raster is five full packages, so a request of any other size is a room query and is
        // left out.
        for (std::size_t n : bitmapRequests(commands())) accepted += n == kPkg ? 1 : 0;
        EXPECT_EQ(accepted, c.packagesAccepted) << c.name;
    }
}

// ---- pages ----------------------------------------------------------------------------------
TEST_F(PrinterLink, RasterAppearsBitExactInThePagePng) {
    // 101 rows of 48 bytes are 4848 bytes: four full packages and one of 240. A row must therefore
    // come out right wherever the packages were split.
    const int lines = 101;
    Bytes data = raster(static_cast<std::size_t>(lines) * 48, 11);
    ASSERT_EQ(sdkPrnBitmap(data.data(), static_cast<u32>(data.size())), 0);
    // The cut ends the page and has its PNG written; until then there is no file to read.
    ASSERT_EQ(sdkPrnCutter(0), 0);
    ASSERT_EQ(printer().pages.size(), 1u);
    EXPECT_EQ(printer().pages[0], (root.root() / "printer/0001.png").string());
    testsupport::Image img;
    ASSERT_TRUE(testsupport::readPng(printer().pages[0], &img));
    // The size is asserted before the pixels are read because Image::at() does no range check.
    ASSERT_EQ(img.width, 384);
    ASSERT_EQ(img.height, lines);
    int wrong = 0;
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < 384; ++x) {
            // The high bit is the leftmost dot. For x = 10 the byte is the second of the row and
            // the mask is 0x80 >> 2 = 0x20.
            bool black = (data[static_cast<std::size_t>(y * 48 + x / 8)] & (0x80 >> (x % 8))) != 0;
            wrong += (*img.at(x, y) == 0) != black ? 1 : 0;
            // The pixels must also be pure black or white, since the comparison above would take a
            // gray one for white.
            wrong += (*img.at(x, y) != 0 && *img.at(x, y) != 255) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The next page gets the next number.
    ASSERT_EQ(sdkPrnStr("next"), 0);
    ASSERT_EQ(sdkPrnCutter(0), 0);
    ASSERT_EQ(printer().pages.size(), 2u);
    EXPECT_EQ(printer().pages[1], (root.root() / "printer/0002.png").string());
}

// Bounding box of the ink of a page.
struct Box {
    // Starts inside out, so the first ink pixel sets all four sides. A blank page keeps right and
    // bottom at -1.
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};
Box ink(const testsupport::Image& img) {
    Box b;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Anything but pure white is ink, so light gray text is measured too.
            if (*img.at(x, y) == 255) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

TEST_F(PrinterLink, TextFollowsAlignmentSizeRowGapAndGray) {
    // `placed` checks where the ink lies, and `inkValue` is the darkest pixel value expected on
    // the page.
    struct Case {
        const char* name;
        u8 align, size, gap, gray;
        const char* text;
        int height;  // page rows
        std::function<bool(const Box&)> placed;
        std::uint8_t inkValue;
    };
    // Font size 1 takes 16 rows and size 3 takes 32. A gap of 10 gives 16 + 10 = 26 rows with the
    // ink still in the first 16, so the gap lies below the text. Centred ink must have its middle
    // within 4 dots of 192, half of the 384-dot head. The 52 digits do not fit on one line and
    // take two, 32 rows.
    const Case cases[] = {
        {"left", 0, 1, 0, 3, "TOTAL", 16, [](const Box& b) { return b.left < 4 && b.right < 60; }, 0},
        {"centre", 1, 1, 0, 3, "TOTAL", 16, [](const Box& b) { return std::abs((b.left + b.right) / 2 - 192) <= 4; },
         0},
        {"right", 2, 1, 0, 3, "TOTAL", 16, [](const Box& b) { return b.right >= 376 && b.left > 300; }, 0},
        {"largerFont", 0, 3, 0, 3, "TOTAL", 32, [](const Box& b) { return b.bottom - b.top >= 16; }, 0},
        {"rowGap", 0, 1, 10, 3, "TOTAL", 26, [](const Box& b) { return b.bottom < 16; }, 0},
        {"lightGray", 0, 1, 0, 1, "TOTAL", 16, [](const Box& b) { return b.right > 0; }, 170},
        {"gbkTwoByte", 0, 1, 0, 3, "\xD6\xD0", 16, [](const Box& b) { return b.right - b.left >= 9; }, 0},
        {"wrapsAtTheHead", 0, 1, 0, 3, "0123456789012345678901234567890123456789012345678901", 32,
         [](const Box& b) { return b.bottom >= 16; }, 0},
    };
    for (const Case& c : cases) {
        // The case's own page is then pages[0], whatever number its file has.
        printer().pages.clear();
        // All four settings are sent for each case because the printer keeps them, and one left
        // out would carry over from the case before.
        ASSERT_EQ(sdkPrnSetAlign(c.align), 0);
        ASSERT_EQ(sdkPrnSetFontSize(c.size), 0);
        ASSERT_EQ(sdkPrnSetRowGap(c.gap), 0);
        ASSERT_EQ(sdkPrnSetGray(c.gray), 0);
        ASSERT_EQ(sdkPrnStr(c.text), 0);
        ASSERT_EQ(sdkPrnCutter(0), 0);
        ASSERT_EQ(printer().pages.size(), 1u) << c.name;
        testsupport::Image img;
        ASSERT_TRUE(testsupport::readPng(printer().pages[0], &img));
        EXPECT_EQ(img.height, c.height) << c.name;
        Box b = ink(img);
        EXPECT_TRUE(c.placed(b)) << c.name << " ink " << b.left << ".." << b.right << " x " << b.top << ".."
                                 << b.bottom;
        std::uint8_t darkest = 255;
        // The edge of a glyph is no concern here: the minimum over the page gives the full ink
        // value, 0 at gray 3 and 170 at gray 1.
        for (std::uint8_t v : img.px) darkest = std::min(darkest, v);
        EXPECT_EQ(darkest, c.inkValue) << c.name;
    }
}

TEST_F(PrinterLink, DrawerCountsAndFeedsAddBlankRows) {
    ASSERT_EQ(sdkOpenBox(), 0);
    ASSERT_EQ(sdkOpenBox(), 0);
    // The drawer leaves no mark on the page, so its openings are checked by the simulator's
    // counter.
    EXPECT_EQ(printer().drawerOpens, 2);
    ASSERT_EQ(sdkPrnStr("A"), 0);
    ASSERT_EQ(sdkPrnPaperForward(40), 0);
    ASSERT_EQ(sdkPrnCutter(0), 0);
    testsupport::Image img;
    ASSERT_TRUE(testsupport::readPng(printer().pages.at(0), &img));
    // 16 rows of text and the 40 rows fed after it: the feed becomes part of the page and is not
    // trimmed as blank.
    EXPECT_EQ(img.height, 16 + 40);
    // A cut with nothing printed writes no page.
    ASSERT_EQ(sdkPrnCutter(0), 0);
    // The earlier page is still the only one, so the cut above added neither a page nor an empty
    // image.
    EXPECT_EQ(printer().pages.size(), 1u);
}

}  // namespace
}  // namespace prntest
