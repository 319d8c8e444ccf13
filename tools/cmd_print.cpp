// "tarvix print | printer | display": the receipt printer and the customer display, with PNG
// pictures converted to the printer's raster and the display's RGB565.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "connection.h"
#include "line.h"
#include "picture.h"
#include "report.h"
#include "table.h"
#include "tarvix/lcd.h"
#include "tarvix/prn.h"

namespace {

using tool::Args;
using tool::Command;
using tool::kOk;
using tool::kRefused;
using tool::kUsage;
using tool::Line;
using tool::locked;

// Turns the print, printer and display command lines into SDK calls. Each handler checks its
// arguments and reads any PNG before tool::connect, so a usage error or an unreadable picture ends
// the command without touching the terminal. After that, the SDK calls run inside locked, and
// tool::report turns a return value into the exit code. Pictures and QR codes for the printer
// share one path through printRaster, while the display takes RGB565 pixels in packages. The
// constants at the end register the handlers during static initialisation.
constexpr int kHeadDots = 384;
constexpr int kQrDots = 240;
constexpr int kScreenWidth = 320;  // the info word says so; the virtual display is this size
constexpr int kScreenHeight = 240;
constexpr unsigned long kFeedMax = 100000;
// Bounds ROW and COL, and also --size, because all three are cast to u8 for the SDK; a larger
// number would wrap, 256 becoming 0.
constexpr unsigned long kRowMax = 255;
constexpr unsigned long kAmountMax = 0xFFFFFFFFUL;
constexpr u32 kQrLevelM = 1;

// Last step for both bitmap and qr. An empty raster means that the conversion gave nothing to
// send, so it is refused here and sdkPrnBitmap is not called.
int printRaster(const char* what, const std::vector<u8>& raster) {
    if (raster.empty()) {
        tool::complain("%s: nothing to print", what);
        return kRefused;
    }
    return tool::report(
        what, locked("sdkPrnBitmap", [&] { return sdkPrnBitmap(raster.data(), static_cast<u32>(raster.size())); }));
}

// Fills p and returns true, or prints the reason and returns false. Callers answer false with
// kRefused, not kUsage: the command line was well formed, the file was not readable.
bool readPng(const char* what, const std::string& path, tool::Picture* p) {
    std::string error;
    if (tool::readPicture(path, p, &error)) return true;
    tool::complain("%s: cannot read %s: %s", what, path.c_str(), error.c_str());
    return false;
}

// "--align left|centre|right" as the printer's alignment value.
bool alignment(const Line& line, const std::string& text, int* value) {
    // The order is the encoding: the index of the matching name is the value handed to
    // sdkPrnSetAlign, so centre gives 1. Reordering the names would change what is sent.
    static const char* const kNames[] = {"left", "centre", "right"};
    for (int i = 0; i < 3; ++i) {
        if (text == kNames[i]) {
            *value = i;
            return true;
        }
    }
    line.refuse("--align must be left, centre or right, not '%s'", text.c_str());
    return false;
}

// Runs in a fixed order: parse the options, check the action and its argument, load the picture,
// connect, apply the settings, then print. The first failing step decides the exit code and ends
// the command.
int print(const Command& self, const Args& args) {
    Line line(self, args);
    std::string align;
    unsigned long size = 0;
    if (!line.option("--align", align) || !line.numberOption("--size", kRowMax, size)) return kUsage;
    // -1 marks that --align was not given, since 0 is already a real value (left). For size, 0
    // plays that part, so --size 0 sends nothing and leaves the printer's font as it is.
    int alignValue = -1;
    if (!align.empty() && !alignment(line, align, &alignValue)) return kUsage;
    if (!line.positional(1, 2) || !line.oneOf(0, "what", {"text", "bitmap", "qr", "feed", "cut"})) return kUsage;
    const std::string what = line[0];
    const bool takesValue = what != "cut";
    // True in both bad cases: an action that needs a value but has none, and cut followed by one.
    // The positional check above only limits the count to one or two.
    if (takesValue != (line.size() == 2)) {
        line.refuse(takesValue ? "%s needs its argument" : "%s takes no argument", what.c_str());
        return kUsage;
    }
    unsigned long feed = 0;
    if (what == "feed" && !line.number(1, "N", kFeedMax, feed)) return kUsage;
    tool::Picture picture;
    if (what == "bitmap" && !readPng("print bitmap", line[1], &picture)) return kRefused;
    if (int e = tool::connect(); e != kOk) return e;
    // The settings go first because they have to be in force when the printing call is made. If
    // one is rejected, nothing is printed.
    if (alignValue >= 0) {
        const s32 ret = locked("sdkPrnSetAlign", [&] { return sdkPrnSetAlign(static_cast<u8>(alignValue)); });
        if (ret != 0) return tool::report("print: alignment", ret);
    }
    if (size != 0) {
        const s32 ret = locked("sdkPrnSetFontSize", [&] { return sdkPrnSetFontSize(static_cast<u8>(size)); });
        if (ret != 0) return tool::report("print: font size", ret);
    }
    if (what == "text") {
        const std::string text = line[1];
        return tool::report("print text", locked("sdkPrnStr", [&] { return sdkPrnStr(text.c_str()); }));
    }
    if (what == "bitmap") {
        // toRaster requires somewhere to put its line count; the size sent to the printer comes
        // from the raster itself.
        int lines = 0;
        return printRaster("print bitmap", tool::toRaster(picture, kHeadDots, &lines));
    }
    if (what == "qr") {
        int lines = 0;
        return printRaster("print qr", tool::qrRaster(line[1], kHeadDots, kQrDots, &lines));
    }
    if (what == "feed") {
        return tool::report("print feed",
                            locked("sdkPrnPaperForward", [&] { return sdkPrnPaperForward(static_cast<u32>(feed)); }));
    }
    return tool::report("print cut", locked("sdkPrnCutter", [] { return sdkPrnCutter(0); }));
}

// Prints up to three lines: state, cover and info. Only the state decides between exit 0 and 1; if
// the cover or info query fails, its line is left out.
int printer(const Command& self, const Args& args) {
    Line line(self, args);
    if (!line.positional(1, 1) || !line.oneOf(0, "what", {"status"})) return kUsage;
    if (int e = tool::connect(); e != kOk) return e;
    const s32 state = locked("sdkPrnStatus", sdkPrnStatus);
    // Codes above SDK_PADERR_BASE up to and including SDK_PRNERR_BASE are taken as printer
    // conditions and shown as the state. Any other nonzero code means that the query itself
    // failed, so it is reported as an error and the cover and info are not asked for.
    if (state != 0 && (state > SDK_PRNERR_BASE || state <= SDK_PADERR_BASE))
        return tool::report("printer status", state);
    std::printf("%-8s %s\n", "printer", state == 0 ? "ready" : tool::describe(state).c_str());
    u8 cover = 0;
    const s32 ret = locked("sdkPrnGetCoverStatus", [&] { return sdkPrnGetCoverStatus(&cover); });
    if (ret == 0) std::printf("%-8s %s (%u)\n", "cover", cover == 0 ? "closed" : "open", cover);
    u32 info = 0;
    if (locked("sdkPrnGetInfo", [&] { return sdkPrnGetInfo(&info); }) == 0) {
        // The word is shown byte by byte in memory order, so on a little-endian host the lowest
        // byte comes first: 0x01020304 prints as 04 03 02 01.
        const u8* b = reinterpret_cast<const u8*>(&info);
        std::printf("%-8s %02X %02X %02X %02X\n", "info", b[0], b[1], b[2], b[3]);
    }
    return state == 0 ? kOk : kRefused;
}

// "12.00", "12" or "0.5": hundredths.
bool amount(const Line& line, std::size_t i, u32* out) {
    // The text is split at the first dot and both halves are parsed as whole numbers, which keeps
    // floating point rounding out of the money. "12.00" gives 12 and 0, hence 1200.
    const std::string& s = line[i];
    std::size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    // The npos test is needed because npos + 1 wraps to 0, and substr(0) would then take the whole
    // number as the fraction as well.
    std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    unsigned long units = 0, cents = 0;
    // Digits are required before the dot, so ".5" is refused, as is "1.234" with its three
    // decimals. "12." passes with an empty fraction and counts as 12.00.
    if (whole.empty() || frac.size() > 2 || !tool::parseNumber(whole, kAmountMax / 100, units) ||
        (!frac.empty() && !tool::parseNumber(frac, 99, cents))) {
        line.refuse("AMOUNT must be like 12.00, not '%s'", s.c_str());
        return false;
    }
    // A single decimal digit means tenths: "0.5" parses as 5 and becomes 50 hundredths, whereas
    // "0.05" has two digits and stays 5.
    if (frac.size() == 1) cents *= 10;
    *out = static_cast<u32>(units * 100 + cents);
    return true;
}

int display(const Command& self, const Args& args) {
    Line line(self, args);
    if (!line.positional(1, 4) || !line.oneOf(0, "what", {"amount", "text", "qr", "picture", "idle"})) return kUsage;
    const std::string what = line[0];
    // Counts the action word itself: idle stands alone, text needs ROW, COL and TEXT, and the
    // others take one value. The message therefore prints need - 1, with the singular just for
    // need == 2.
    const std::size_t need = what == "idle" ? 1 : what == "text" ? 4 : 2;
    if (line.size() != need) {
        line.refuse("%s takes %zu argument%s", what.c_str(), need - 1, need == 2 ? "" : "s");
        return kUsage;
    }
    u32 cents = 0;
    unsigned long row = 0, col = 0;
    tool::Picture picture;
    if (what == "amount" && !amount(line, 1, &cents)) return kUsage;
    if (what == "text" && (!line.number(1, "ROW", kRowMax, row) || !line.number(2, "COL", kRowMax, col))) return kUsage;
    if (what == "picture" && !readPng("display picture", line[1], &picture)) return kRefused;
    if (int e = tool::connect(); e != kOk) return e;
    if (what == "idle") return tool::report("display idle", locked("sdkLCDMainScreen", sdkLCDMainScreen));
    if (what == "amount") {
        return tool::report("display amount", locked("sdkLCDAmount", [&] { return sdkLCDAmount(cents); }));
    }
    if (what == "text") {
        const std::string text = line[3];
        return tool::report("display text", locked("sdkLCDStrShow", [&] {
                                return sdkLCDStrShow(static_cast<u8>(row), static_cast<u8>(col), text.c_str(), 1);
                            }));
    }
    if (what == "qr") {
        const std::string data = line[1];
        return tool::report("display qr", locked("sdkLCDQRCodeShow", [&] {
                                return sdkLCDQRCodeShow(kQrLevelM, reinterpret_cast<const u8*>(data.data()),
                                                        static_cast<u32>(data.size()));
                            }));
    }
    // Packages on the ordinary path: the twin path's 50 ms for each answer suits an app that owns
    // the terminal, not a tool run beside others.
    std::vector<u8> pixels = tool::toRgb565(picture, kScreenWidth, kScreenHeight);
    // A full screen is 320 x 240 pixels of 2 bytes, 153600 bytes, sent in slices with their byte
    // offset. The last slice is cut to what remains, so the read stays inside the vector.
    for (std::size_t off = 0; off < pixels.size(); off += SDK_LCD_PIC_PACKAGE) {
        const u32 n = static_cast<u32>(std::min<std::size_t>(SDK_LCD_PIC_PACKAGE, pixels.size() - off));
        const s32 ret =
            locked("sdkLcdBitPackage", [&] { return sdkLcdBitPackage(static_cast<u32>(off), pixels.data() + off, n); });
        // Leaving here skips sdkLcdStartShow, so a picture with a package missing is not started.
        if (ret != 0) return tool::report("display picture", ret);
    }
    return tool::report("display picture", locked("sdkLcdStartShow", [] { return sdkLcdStartShow(1); }));
}

// The initialiser runs before main, and its side effect is what makes the command known; the bool
// only gives the call a place at namespace scope. The limits in the help text repeat kHeadDots,
// kQrDots and kFeedMax and must change with them.
const bool registeredPrint = tool::registerCommand(
    {"print", "[--align left|centre|right] [--size N] text TEXT | bitmap FILE.png | qr DATA | feed N | cut",
     "print on the receipt printer",
     "--align, --size set the alignment and the font size (1 the smallest) first; they stay set\n"
     "text TEXT       prints one line (GBK bytes as given; ASCII prints as it is)\n"
     "bitmap FILE.png prints a PNG picture, scaled down to the 384-dot head and centred; photos are\n"
     "                dithered, drawings cut at half gray\n"
     "qr DATA         prints DATA as a QR code (error correction M, at most 240 dots wide)\n"
     "feed N          feeds N dot rows (0..100000; 8 dots a millimetre)\n"
     "cut             cuts the paper; the virtual printer then writes the page as a PNG under\n"
     "                $TARVIX_SYSROOT/printer/\n",
     print});
const bool registeredPrinter =
    tool::registerCommand({"printer", "status", "printer state, cover and info",
                           "status   prints the printer's state (ready, or its code), the cover and the 4 info\n"
                           "         bytes; exits 1 when the printer is not ready\n",
                           printer});
const bool registeredDisplay = tool::registerCommand(
    {"display", "amount AMOUNT | text ROW COL TEXT | qr DATA | picture FILE.png | idle", "the customer display",
     "amount AMOUNT      shows an amount such as 12.00 (sent in hundredths)\n"
     "text ROW COL TEXT  shows TEXT at text row ROW and column COL (0..255)\n"
     "qr DATA            shows DATA as a QR code\n"
     "picture FILE.png   shows a PNG picture scaled to the 320 x 240 screen (RGB565, photos dithered),\n"
     "                   loaded into the picture memory in packages and started\n"
     "idle               shows the idle screen\n"
     "The virtual display writes each screen as a PNG under $TARVIX_SYSROOT/display/.\n",
     display});

}  // namespace
