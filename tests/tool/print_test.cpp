// "tarvix print | printer | display" as a user runs them: the real binary against the virtual
// printer and display on a real pty, PNG input read back from the pages and screens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "hosts/virtual_terminal.h"
#include "printer/png_read.h"
#include "spsim/display.h"
#include "spsim/printer.h"
#include "spsim/render.h"
#include "spsim/sim.h"
#include "support/hex.h"

namespace tooltest {
namespace {

// Checks the print, printer and display commands from both ends: the command line on one side, the
// frames and pictures the simulator received on the other. Each test runs the tool to its end and
// then looks at the simulator's request list, its printer pages or its display frames. Images are
// written as PNG into the temporary sysroot, sent by the tool and compared with the PNG read back.
// The program path is fixed when the test binary starts, so the environment naming the build must
// be set before that.
const std::string kTool = program("tarvix");

class PrintTool : public ::testing::Test, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        describeBoard();
        ASSERT_TRUE(startSp()) << pty->error();
    }
    Outcome tarvix(const std::vector<std::string>& args) { return run(kTool, args); }
    // Command code and data of the last request of cls/num, in hex.
    std::string last(std::uint8_t cls, std::uint8_t num) {
        std::string out = "<none>";
        for (const auto& f : sim.requests()) {
            if (f.size() >= 6 && f[3] == cls && f[4] == num) out = testsupport::toHex(f.data() + 3, f.size() - 4);
        }
        return out;
    }
    spsim::PrinterState& printer() { return sim.state<spsim::PrinterState>(); }
    spsim::DisplayState& display() { return sim.state<spsim::DisplayState>(); }
};

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    int exit;
    const char* err;  // within stderr
};

// Exit 2 is for a wrong command line. The unreadable bitmap exits 1, because its arguments are
// fine and only the file is missing, yet it too must send nothing.
const LineCase kUsage[] = {
    {"PrintNothing", {"print"}, 2, "missing argument"},
    {"PrintUnknown", {"print", "poem", "x"}, 2, "not one of text, bitmap, qr, feed, cut"},
    {"FeedNotANumber", {"print", "feed", "x"}, 2, "N 'x' is not a number"},
    {"CutWithArgument", {"print", "cut", "now"}, 2, "cut takes no argument"},
    {"AlignUnknown", {"print", "--align", "middle", "text", "x"}, 2, "--align must be left, centre or right"},
    {"AmountMalformed", {"display", "amount", "12.0.0"}, 2, "AMOUNT must be like 12.00"},
    {"TextWithoutColumn", {"display", "text", "1", "hi"}, 2, "text takes 3 arguments"},
    {"BitmapUnreadable", {"print", "bitmap", "/nonexistent.png"}, 1, "cannot read /nonexistent.png"},
    {"StatusOnly", {"printer", "jam"}, 2, "not one of status"},
};

class PrintLines : public PrintTool, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PrintLines, RefusedBeforeTheTerminalIsReached) {
    const Outcome o = tarvix(GetParam().args);
    EXPECT_EQ(o.exit, GetParam().exit) << o.err;
    EXPECT_NE(o.err.find(GetParam().err), std::string::npos) << o.err;
    EXPECT_EQ(sim.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Print, PrintLines, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

// Traces arguments into bytes: the text gets a line feed (0A) added, 300 travels as 00 00 01 2C
// with the high byte first, and 12.5 becomes 1250 hundredths, which is 04 E2. The display text
// ends in the ASCII codes of "12.00", 31 32 2E 30 30.
TEST_F(PrintTool, TextAndAmountTravelAsTheLibrarySendsThem) {
    EXPECT_EQ(tarvix({"print", "--align", "right", "text", "ABC"}).exit, 0);
    EXPECT_EQ(last(0x60, 0x04), "60 04 02");
    EXPECT_EQ(last(0x60, 0x11), "60 11 41 42 43 0A");
    EXPECT_EQ(tarvix({"print", "feed", "300"}).exit, 0);
    EXPECT_EQ(last(0x60, 0x10), "60 10 00 00 01 2C");
    EXPECT_EQ(tarvix({"display", "amount", "12.5"}).exit, 0);
    EXPECT_EQ(last(0x26, 0x02), "26 02 00 00 04 E2");
    EXPECT_EQ(tarvix({"display", "text", "1", "2", "12.00"}).exit, 0);
    EXPECT_EQ(last(0x26, 0x04), "26 04 01 01 02 31 32 2E 30 30");
}

TEST_F(PrintTool, ABlackAndWhitePngPrintsDotForDot) {
    const int w = 200, h = 9;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h));
    // Uses only 0 and 255, so there is no grey to dither. The runs of three are broken by every
    // seventh dot and carry on across row ends, so a shift by a dot or a row shows up.
    for (int i = 0; i < w * h; ++i) px[static_cast<std::size_t>(i)] = ((i / 3) % 2 == 0 || i % 7 == 0) ? 0 : 255;
    std::string path = (root.root() / "drawing.png").string();
    ASSERT_TRUE(spsim::render::writePngGray(path, w, h, px.data()));
    Outcome o = tarvix({"print", "bitmap", path});
    ASSERT_EQ(o.exit, 0) << o.err;
    ASSERT_EQ(tarvix({"print", "cut"}).exit, 0);
    ASSERT_EQ(printer().pages.size(), 1u);
    testsupport::Image page;
    ASSERT_TRUE(testsupport::readPng(printer().pages[0], &page));
    ASSERT_EQ(page.height, h);
    // The picture is centred on the 384-dot line: (384 - 200) / 2 = 92, so it covers columns 92 to
    // 291 and the rest must be white.
    const int left = (384 - w) / 2;
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 384; ++x) {
            bool inside = x >= left && x < left + w;
            std::uint8_t want = inside ? px[static_cast<std::size_t>(y * w + x - left)] : 255;
            wrong += *page.at(x, y) != want ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PrintTool, APictureFillsTheScreenAndAPhotoIsDithered) {
    // A red square picture: scaled to 240 x 240 and centred on black.
    const int n = 60;
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(n * n));
    // Gray rises from left to right: column 0 is 0, column 30 is 127 and column 59 is 250. Values
    // above 200 begin at column 48 (204) and values below 30 end at column 7 (29), which leaves
    // the screen checks some room for scaling.
    for (int i = 0; i < n * n; ++i) gray[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % n) * 255 / n);
    std::string path = (root.root() / "ramp.png").string();
    ASSERT_TRUE(spsim::render::writePngGray(path, n, n, gray.data()));
    Outcome o = tarvix({"display", "picture", path});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(display().startMode, 1);
    testsupport::Image screen;
    ASSERT_TRUE(testsupport::readPng(display().frames.back(), &screen));
    EXPECT_EQ(screen.at(10, 120)[0], 0);     // letterbox
    EXPECT_GT(screen.at(270, 120)[0], 200);  // the bright end of the ramp
    EXPECT_LT(screen.at(45, 120)[0], 30);    // the dark end
    // The same ramp on the printer is a photo: dithered, so its middle is neither all black nor all white.
    ASSERT_EQ(tarvix({"print", "bitmap", path}).exit, 0);
    ASSERT_EQ(tarvix({"print", "cut"}).exit, 0);
    testsupport::Image page;
    ASSERT_TRUE(testsupport::readPng(printer().pages.back(), &page));
    int black = 0;
    // The 60-dot picture starts at (384 - 60) / 2 = 162. The ten columns checked are 25 to 34 of
    // the ramp, with gray from 106 to 144.
    for (int x = 162 + 25; x < 162 + 35; ++x) {
        for (int y = 0; y < page.height; ++y) black += *page.at(x, y) == 0 ? 1 : 0;
    }
    // Between one fifth and four fifths of the dots must be black; on a page 60 dots high that is
    // more than 120 and fewer than 480 of 600.
    EXPECT_GT(black, 10 * page.height / 5);
    EXPECT_LT(black, 10 * page.height * 4 / 5);
}

TEST_F(PrintTool, StatusSaysWhatThePrinterIsAndExitsOneWhenItCannotPrint) {
    Outcome o = tarvix({"printer", "status"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("printer  ready"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("info     80 01 CB 01"), std::string::npos) << o.out;
    // Set directly in the simulator between two runs, so the second run must ask the printer
    // afresh. The fault is reported on stdout as the answer, with exit 1 for scripts.
    printer().state = spsim::PrinterState::kPaperOut;
    o = tarvix({"printer", "status"});
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.out.find("printer  -1401"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace tooltest
