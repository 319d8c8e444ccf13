// The customer display over the pty against the virtual display: request bodies, statuses,
// bounds, the picture transfer on the twin path (and its refusal of empty answers on the host
// channel), pictures read back pixel by pixel and a QR code decoded back to its data.
#include "spsim/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "link/link_fixture.h"
#include "printer/png_read.h"
#include "tarvix/lcd.h"

namespace lcdtest {
namespace {

using spsim::Bytes;
using testsupport::toHex;

class DisplayLink : public linktest::UartLink {
protected:
    spsim::DisplayState& display() { return sim.state<spsim::DisplayState>(); }
    std::string request(std::size_t i) {
        auto reqs = sim.requests();
        if (i >= reqs.size()) return "<none>";
        return toHex(reqs[i].data() + 3, reqs[i].size() - 4);
    }
    // Counts lines that contain the fragment, so two hits in one line count once.
    std::size_t logged(const std::string& fragment) const {
        std::size_t n = 0;
        for (const auto& l : log.lines()) n += l.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The call is stored as a closure and runs inside the test, once the link is up; request is the
// expected body in hex.
struct RequestCase {
    const char* name;
    std::function<s32()> call;
    const char* request;
};

const u8 kAb[] = {'A', 'B'};
const u8 kClock[7] = {0x20, 0x26, 0x12, 0x21, 0x01, 0x02, 0x03};
// Big-endian 16-bit x = 1, y = 2, width 1 and height 1, then one RGB565 pixel F8 00, pure red.
const u8 kTinyBitmap[] = {0, 1, 0, 2, 0, 1, 0, 1, 0xF8, 0x00};

// Numbers travel as four bytes, high byte first: 1200 is 00 00 04 B0, 3072 is 00 00 0C 00 and 5000
// is 00 00 13 88. sdkLCDStrShow sends its last argument first, so (1, 2, text, 3) becomes 03 01 02
// and the text. The twin path has its own package command 26 0A but shares 26 08 for the start.
const RequestCase kRequests[] = {
    {"mainScreen", [] { return sdkLCDMainScreen(); }, "26 01"},
    {"amount", [] { return sdkLCDAmount(1200); }, "26 02 00 00 04 B0"},
    {"qrParameterThenData", [] { return sdkLCDQRCodeShow(1, kAb, 2); }, "26 03 00 00 00 01 41 42"},
    {"strValue3First", [] { return sdkLCDStrShow(1, 2, "12.00", 3); }, "26 04 03 01 02 31 32 2E 30 30"},
    {"bitmap", [] { return sdkLCDBitmapShow(sizeof kTinyBitmap, kTinyBitmap); }, "26 05 00 01 00 02 00 01 00 01 F8 00"},
    {"infoQuery",
     [] {
         u32 info = 0;
         return sdkGetLcdInfo(&info);
     },
     "26 06"},
    {"package", [] { return sdkLcdBitPackage(3072, kAb, 2); }, "26 07 00 00 0C 00 41 42"},
    {"startShow", [] { return sdkLcdStartShow(1); }, "26 08 01"},
    {"slideShow", [] { return sdkImageSlideShow(1, 5000); }, "26 09 01 00 00 13 88"},
    {"clock", [] { return sdkUpdateClock(kClock); }, "0C 23 20 26 12 21 01 02 03"},
    {"twinPackage", [] { return sysLcdBitPackage(6144, kAb, 2); }, "26 0A 00 00 18 00 41 42"},
    {"twinStartShow", [] { return sysLcdStartShow(1); }, "26 08 01"},
};

class Requests : public DisplayLink, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, BodyAsTheSpReadsIt) {
    EXPECT_EQ(GetParam().call(), 0);
    ASSERT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(request(0), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(Display, Requests, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayLink, StatusIsNegatedAndInfoStoredOnlyOnSuccess) {
    // The status holds for one answer: the main screen call gets -5 and the info query after it
    // succeeds.
    display().statusNext = 5;
    EXPECT_EQ(sdkLCDMainScreen(), -5);
    u32 info = 0xCCCCCCCC;
    ASSERT_EQ(sdkGetLcdInfo(&info), 0);
    const u8 expected[4] = {0x40, 0x01, 0xF0, 0x00};  // 320 and 240, little-endian
    EXPECT_EQ(std::memcmp(&info, expected, 4), 0);
    // Replaces the display's answer with status 7 followed by four data bytes. The data must not
    // reach info, which keeps its 0xCC marker.
    sim.on(0x26, 0x06, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = {0x07, 1, 2, 3, 4}; });
    info = 0xCCCCCCCC;
    EXPECT_EQ(sdkGetLcdInfo(&info), -7);
    EXPECT_EQ(info, 0xCCCCCCCCu);
}

TEST_F(DisplayLink, DataThatDoesNotFitTheRequestIsRefusedUnsent) {
    static u8 big[3100] = {};
    struct Case {
        const char* name;
        std::function<s32(u32)> call;
        u32 fits;  // the largest length that fits
    };
    // The bodies have the same room, 3088 bytes after the command. The QR and package requests
    // spend four of them on a number before the data, which leaves 3084; a bitmap has no such
    // number.
    const Case cases[] = {
        {"bitmap", [](u32 n) { return sdkLCDBitmapShow(n, big); }, 3088},
        {"qr", [](u32 n) { return sdkLCDQRCodeShow(0, big, n); }, 3084},
        {"package", [](u32 n) { return sdkLcdBitPackage(0, big, n); }, 3084},
        {"twinPackage", [](u32 n) { return sysLcdBitPackage(0, big, n); }, 3084},
    };
    for (const Case& c : cases) {
        sim.clearRequests();
        EXPECT_EQ(c.call(c.fits + 1), SDK_PARAMERR) << c.name;
        EXPECT_EQ(sim.requestCount(), 0u) << c.name;
        // The zero-filled data need not make a valid picture or code, so another error is accepted
        // here. The request count shows that the length passed the check and the request went out.
        EXPECT_NE(c.call(c.fits), SDK_PARAMERR) << c.name;
        EXPECT_EQ(sim.requestCount(), 1u) << c.name;
    }
    EXPECT_EQ(sdkLCDQRCodeShow(0, nullptr, 4), SDK_PARAMERR);
}

// ---- picture transfer ----------------------------------------------------------------------
struct TransferCase {
    // statuses are the display's answers to successive packages, where an empty list means
    // success. packages holds the offset and length of the pieces expected in picture memory.
    const char* name;
    std::size_t length;
    std::deque<std::uint8_t> statuses;
    s32 result;
    std::vector<std::pair<std::uint32_t, std::size_t>> packages;  // stored in picture memory
    bool started;
};

// 6144 bytes are exactly two packages of 3072, and one byte more needs a third of length 1 at
// offset 6144. When the second package fails, the first stays stored but the picture is not
// started.
const TransferCase kTransfers[] = {
    {"twoWholePackages", 6144, {}, 0, {{0, 3072}, {3072, 3072}}, true},
    {"thirdOfOneByte", 6145, {}, 0, {{0, 3072}, {3072, 3072}, {6144, 1}}, true},
    {"oneShortPackage", 100, {}, 0, {{0, 100}}, true},
    {"secondPackageFails", 6145, {0, 9}, -9, {{0, 3072}}, false},
    {"nothingToSend", 0, {}, SDK_LCD_NOPICTURE, {}, false},
};

class Transfer : public DisplayLink, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(Transfer, PackagesOf3072ThenStartShow) {
    const TransferCase& c = GetParam();
    display().packageStatus = c.statuses;
    Bytes data(c.length);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    // The empty case passes a null pointer together with length 0.
    EXPECT_EQ(transferPicData(c.length == 0 ? nullptr : data.data(), static_cast<u32>(c.length)), c.result);
    EXPECT_EQ(display().packages, c.packages);
    EXPECT_EQ(display().startMode == 1, c.started);
    // Compares picture memory up to the end of the last stored package: 6145 bytes for three
    // packages, 3072 when the second failed, nothing when none was stored.
    EXPECT_TRUE(std::equal(
        data.begin(),
        data.begin() +
            static_cast<std::ptrdiff_t>(c.packages.empty() ? 0 : c.packages.back().first + c.packages.back().second),
        display().pictures.begin()));
    // The length test leaves out the empty transfer, which has an error result but sends no block.
    // Blocks count from 0, so offset 3072 is block 1, and -9 is the display's status 9 negated.
    if (c.result < 0 && c.length > 0) {
        EXPECT_EQ(logged("Failed to send data at offset 3072, ret = -9, retry 1/1"), 1u);
        EXPECT_EQ(logged("Failed to send block 1 after 1 retries"), 1u);
        EXPECT_EQ(logged("Send bitmap data error, ret = -9"), 1u);
    }
    EXPECT_EQ(logged("sysLcdStartShow, ret = 0"), c.started ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Display, Transfer, ::testing::ValuesIn(kTransfers),
                         [](const auto& info) { return std::string(info.param.name); });

// The host channel has no twin receive: its empty answer must not pass for success.
spsim::Sim* gChannelSim = nullptr;
Bytes gChannelBody;
// Stands in for the host channel's send. The request is run on the simulator at once and its
// answer kept in gChannelBody for channelRecv, so a send has to come before the receive. Both are
// free functions and share their state through the globals. A frame that does not parse gives
// SDK_ERR.
s32 channelSend(const u8* frame, u32 size) {
    spsim::Command c;
    if (!spsim::parseRequest(Bytes(frame, frame + size), &c)) return SDK_ERR;
    gChannelBody = gChannelSim->dispatch(c);
    return static_cast<s32>(size);
}
s32 channelRecv(u8* body, u32) {
    std::memcpy(body, gChannelBody.data(), gChannelBody.size());
    return static_cast<s32>(gChannelBody.size());
}

TEST_F(DisplayLink, OnTheHostChannelTheTwinPathAnswersNothingWhichIsAnError) {
    gChannelSim = &sim;
    // A copy of the callback table, not a pointer to it, so it survives the change below. The
    // callbacks and the UART mode are put back at the end because both outlast this test.
    SDK_CALLBACK_FUNC saved = *sdkGetCallBackFunc();
    SDK_CALLBACK_FUNC channel{channelSend, channelRecv};
    sdkSetCallBackFunc(&channel);
    sp::markInitialised(sp::kModeBluetooth);
    u8 picture[10] = {};
    EXPECT_EQ(sdkLCDMainScreen(), 0);  // the ordinary path works there
    // The twin path gets no bytes at all on this channel. That must come out as SDK_RECVERR, not
    // as status 0.
    EXPECT_EQ(transferPicData(picture, sizeof picture), SDK_RECVERR);
    EXPECT_EQ(sysLcdStartShow(1), SDK_RECVERR);
    sdkSetCallBackFunc(&saved);
    sp::markInitialised(sp::kModeUart);
}

// ---- screens ------------------------------------------------------------------------------
testsupport::Image lastFrame(spsim::DisplayState& d) {
    testsupport::Image img;
    // Expectations are used because a fatal assertion needs a function that returns void. With no
    // frame the caller gets a default image.
    EXPECT_FALSE(d.frames.empty());
    if (!d.frames.empty()) {
        EXPECT_TRUE(testsupport::readPng(d.frames.back(), &img));
    }
    return img;
}

TEST_F(DisplayLink, APictureIsShownPixelForPixel) {
    const int w = spsim::DisplayState::kWidth, h = spsim::DisplayState::kHeight;
    Bytes rgb565(static_cast<std::size_t>(w * h * 2));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red rises from left to right, green from top to bottom, and blue is the low five
            // bits of x ^ y, so shifted or swapped pixels show up. On a 320 x 240 screen the pixel
            // (160, 120) has red 15, green 31 and blue 24, which is 0x7BF8, stored as 7B F8.
            unsigned v = static_cast<unsigned>(((x * 31 / w) << 11) | ((y * 63 / h) << 5) | ((x ^ y) & 31));
            rgb565[static_cast<std::size_t>((y * w + x) * 2)] = static_cast<std::uint8_t>(v >> 8);
            rgb565[static_cast<std::size_t>((y * w + x) * 2 + 1)] = static_cast<std::uint8_t>(v);
        }
    }
    // Loaded on the ordinary path: fifty answers each within the twin path's 50 ms would make the
    // test depend on the machine's load.
    for (std::size_t off = 0; off < rgb565.size(); off += 3000) {
        // 320 x 240 pixels are 153600 bytes, so there are 51 pieces of 3000 and a last one of 600.
        // 3000 is below the 3084 a package can carry.
        u32 n = static_cast<u32>(std::min<std::size_t>(3000, rgb565.size() - off));
        ASSERT_EQ(sdkLcdBitPackage(static_cast<u32>(off), rgb565.data() + off, n), 0);
    }
    ASSERT_EQ(sdkLcdStartShow(1), 0);
    testsupport::Image img = lastFrame(display());
    EXPECT_EQ(display().frames.back(), (root.root() / "display/0001.png").string());
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::size_t at = static_cast<std::size_t>((y * w + x) * 2);
            unsigned v = (static_cast<unsigned>(rgb565[at]) << 8) | rgb565[at + 1];
            const std::uint8_t* p = img.at(x, y);
            // The PNG has 8 bits per channel, so only the top 5, 6 and 5 bits are compared; how
            // the low bits were filled does not matter. Counting mismatches gives one failure
            // instead of thousands.
            wrong += (p[0] >> 3) != ((v >> 11) & 31) || (p[1] >> 2) != ((v >> 5) & 63) || (p[2] >> 3) != (v & 31);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The data of the QR code in a PNG, as zbarimg reads it ("" when it finds none).
std::string decodeQr(const std::string& png) {
    // Switches off the other symbologies and prints the bare data. The path is put in single
    // quotes for the shell, so it must not contain one.
    std::string cmd = std::string(TARVIX_ZBARIMG) + " --quiet --raw -Sdisable -Sqrcode.enable '" + png + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    // Drops the one newline zbarimg prints after the data.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST_F(DisplayLink, AQrCodeOnTheDisplayDecodesBackToItsData) {
    // Mixed text, a single character and 300 digits, which need symbols of different sizes.
    const std::string cases[] = {"https://pay.example/t/0001?amt=12.00", "A", std::string(300, '7')};
    for (const std::string& data : cases) {
        ASSERT_EQ(sdkLCDQRCodeShow(1, reinterpret_cast<const u8*>(data.data()), static_cast<u32>(data.size())), 0);
        ASSERT_FALSE(display().frames.empty());
        EXPECT_EQ(decodeQr(display().frames.back()), data);
    }
}

TEST_F(DisplayLink, TextAndBitmapsDrawOnTheScreenTheyAreShownOn) {
    ASSERT_EQ(sdkLCDMainScreen(), 0);
    // A 1 x 2 red bitmap at (5, 7).
    const u8 red[] = {0, 5, 0, 7, 0, 1, 0, 2, 0xF8, 0x00, 0xF8, 0x00};
    ASSERT_EQ(sdkLCDBitmapShow(sizeof red, red), 0);
    // Reads the newest frame: the two pixels are at y 7 and 8, and the one to their right must not
    // be red.
    testsupport::Image img = lastFrame(display());
    EXPECT_EQ(img.at(5, 7)[0], 255);
    EXPECT_EQ(img.at(5, 8)[0], 255);
    EXPECT_EQ(img.at(5, 8)[1], 0);
    EXPECT_NE(img.at(6, 7)[0], 255);
    // Text at row 2, column 4: white ink inside its cell, nothing outside the strip.
    ASSERT_EQ(sdkLCDStrShow(2, 4, "12.00", 1), 0);
    img = lastFrame(display());
    int inside = 0;
    // Row 2 covers y 48 to 63. Column 4 starts at x = 4 * 8 = 32, and five characters of 8 pixels
    // end before 72. Red and blue must both be 255, so red ink does not count as white.
    for (int y = 48; y < 64; ++y) {
        for (int x = 32; x < 72; ++x) inside += img.at(x, y)[0] == 255 && img.at(x, y)[2] == 255;
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(img.at(5, 7)[0], 255);  // the bitmap is still there
    // The clock update redraws the idle screen only.
    std::size_t frames = display().frames.size();
    // Text and a bitmap are on the screen, so this update must not add a frame. After the main
    // screen is shown again the same call does, which makes two new frames with the main screen's
    // own.
    ASSERT_EQ(sdkUpdateClock(kClock), 0);
    EXPECT_EQ(display().frames.size(), frames);
    ASSERT_EQ(sdkLCDMainScreen(), 0);
    ASSERT_EQ(sdkUpdateClock(kClock), 0);
    EXPECT_EQ(display().frames.size(), frames + 2);
    EXPECT_EQ(display().clock, Bytes(kClock, kClock + 7));
}

}  // namespace
}  // namespace lcdtest
