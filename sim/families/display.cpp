// The virtual customer display (class 0x26, the clock on 0C 23 with a 7-byte body): idle screen,
// amount, QR code, text, bitmaps, picture memory and start-show, slide show; each screen change
// written as a PNG.
#include "spsim/display.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdio>

#include "spsim/render.h"

namespace spsim {
namespace {

using D = DisplayState;
constexpr std::uint8_t kDisplay = 0x26;
constexpr std::uint8_t kLink = 0x0C;
constexpr std::size_t kClockLen = 7;
constexpr int kRowPx = 24;
constexpr int kColPx = 8;
constexpr int kQuiet = 4;
constexpr int kQrMaxPx = 224;
struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kIdleBack{0x10, 0x28, 0x50}, kWhite{255, 255, 255}, kBlack{0, 0, 0}, kAmountBack{0x08, 0x40, 0x20};

// Pixels outside the screen are dropped here, so the other drawing functions may pass coordinates
// that run off any edge. The frame holds three bytes a pixel, row by row: pixel (2, 1) starts at
// byte (kWidth + 2) * 3.
void put(D& d, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= D::kWidth || y >= D::kHeight) return;
    std::uint8_t* p = &d.frame[(static_cast<std::size_t>(y) * D::kWidth + static_cast<std::size_t>(x)) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void fill(D& d, int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) put(d, x, y, c);
    }
}

// The third value the font passes with a pixel is ignored, so every reported pixel gets the full
// colour without blending.
void text(D& d, const std::u32string& s, int px, int x, int y, Rgb c) {
    render::Font font(px);
    font.draw(s, x, y, [&](int gx, int gy, int) { put(d, gx, gy, c); });
}

// Each byte becomes one code point, which suits only ASCII; the callers pass fixed English words,
// digits and the clock. Text wider than the screen gets a negative x and put() cuts it at both
// sides.
void centred(D& d, const std::string& s, int px, int y, Rgb c) {
    std::u32string u(s.begin(), s.end());
    render::Font font(px);
    int w = font.width(u);
    font.draw(u, (D::kWidth - w) / 2, y, [&](int gx, int gy, int) { put(d, gx, gy, c); });
}

Rgb fromRgb565(std::uint8_t hi, std::uint8_t lo) {
    unsigned v = (static_cast<unsigned>(hi) << 8) | lo;
    unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    // The top bits are repeated in the low ones so that full scale reaches 255 and not 248: red 31
    // gives 248 | 7 = 255, green 63 gives 252 | 3 = 255, and zero stays zero.
    return Rgb{static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
               static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

// The drawing functions change only the frame buffer; a handler calls this once when its screen is
// complete. The path is recorded only if the PNG was written.
void writeFrame(D& d) {
    std::string dir = d.outDir.empty() ? render::outputDir("display") : d.outDir;
    std::string path = render::nextNumbered(dir);
    if (render::writePngRgb(path, D::kWidth, D::kHeight, d.frame.data())) d.frames.push_back(path);
}

// Hex formatting shows BCD bytes as their own digits: 0x20 0x24 prints as 2024. Before a full
// clock has arrived the result is empty, and drawIdle() then leaves the line out.
std::string clockText(const Bytes& c) {
    if (c.size() != kClockLen) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02X%02X-%02X-%02X %02X:%02X:%02X", c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    return buf;
}

void drawIdle(D& d) {
    d.screen = D::Screen::kIdle;
    fill(d, 0, 0, D::kWidth, D::kHeight, kIdleBack);
    centred(d, "Welcome", 32, 90, kWhite);
    std::string clock = clockText(d.clock);
    if (!clock.empty()) centred(d, clock, 16, 208, kWhite);
}

void drawAmount(D& d) {
    d.screen = D::Screen::kAmount;
    fill(d, 0, 0, D::kWidth, D::kHeight, kAmountBack);
    centred(d, "Amount", 24, 60, kWhite);
    char buf[24];
    // The amount counts hundredths: 12345 shows as 123.45 and 5 as 0.05. The largest 32-bit value
    // needs 11 characters, well within the buffer.
    std::snprintf(buf, sizeof buf, "%u.%02u", d.amount / 100, d.amount % 100);
    centred(d, buf, 48, 110, kWhite);
}

// Returns false before the frame or the state is touched when the data cannot be encoded, so the
// previous screen stays. Only the low byte of param picks the correction level; 4 and above fall
// back to M.
bool drawQr(D& d, std::uint32_t param, const std::string& data) {
    static const QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    QRecLevel level = (param & 0xFF) < 4 ? kLevels[param & 0xFF] : QR_ECLEVEL_M;
    QRcode* qr =
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0, level);
    if (qr == nullptr) return false;
    int modules = qr->width + 2 * kQuiet;
    // Whole pixels per module keep the edges sharp. A 21-module symbol is 29 wide with its quiet
    // zones, so the scale is 224 / 29 = 7 and the code 203 pixels; the largest, 177 modules, makes
    // 185 and gets scale 1.
    int scale = std::max(1, kQrMaxPx / modules);
    int size = modules * scale;
    int x0 = (D::kWidth - size) / 2, y0 = (D::kHeight - size) / 2;
    fill(d, 0, 0, D::kWidth, D::kHeight, kWhite);
    for (int my = 0; my < qr->width; ++my) {
        for (int mx = 0; mx < qr->width; ++mx) {
            // In libqrencode's module bytes only the lowest bit is the colour; the others describe
            // the module's role and must be masked off.
            if ((qr->data[my * qr->width + mx] & 1) == 0) continue;
            fill(d, x0 + (mx + kQuiet) * scale, y0 + (my + kQuiet) * scale, scale, scale, kBlack);
        }
    }
    QRcode_free(qr);
    d.screen = D::Screen::kQr;
    d.qrData = data;
    return true;
}

// The index counts from zero and is not checked here: the callers pass a fixed 0 or a checked
// picture number less one.
void drawPicture(D& d, int index) {
    const std::uint8_t* p = &d.pictures[static_cast<std::size_t>(index) * D::kPictureBytes];
    for (int y = 0; y < D::kHeight; ++y) {
        for (int x = 0; x < D::kWidth; ++x) {
            std::size_t at = (static_cast<std::size_t>(y) * D::kWidth + static_cast<std::size_t>(x)) * 2;
            put(d, x, y, fromRgb565(p[at], p[at + 1]));
        }
    }
    d.screen = D::Screen::kPicture;
}

// Reads four bytes without a length check, so each caller tests the size first.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}
int be16(const Bytes& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

// A package into picture memory: offset (4), data.
std::uint8_t store(D& d, const Bytes& c) {
    if (c.size() < 4) return D::kBadRequest;
    // Held in 64 bits so that the sum below cannot wrap: in 32 bits, offset 0xFFFFFFF0 with 32
    // bytes of data would come out as 0x10 and pass the check.
    std::uint64_t offset = be32(c, 0);
    std::size_t n = c.size() - 4;
    if (offset + n > d.pictures.size()) return D::kOutOfMemory;
    std::copy(c.begin() + 4, c.end(), d.pictures.begin() + static_cast<std::ptrdiff_t>(offset));
    d.packages.emplace_back(static_cast<std::uint32_t>(offset), n);
    return 0;
}

using Fill = std::uint8_t (*)(D& d, const Bytes& data);

// Wraps a handler with the scripted failure: a nonzero statusNext answers one command, is cleared,
// and the handler does not run, so the screen and picture memory stay as they were.
void on(Sim& sim, std::uint8_t num, Fill f) {
    sim.on(kDisplay, num, [f](Sim& s, const Command& c, Bytes& body) {
        auto& d = s.state<D>();
        if (d.statusNext != 0) {
            body = {d.statusNext};
            d.statusNext = 0;
            return;
        }
        body = {f(d, c.data)};
    });
}

void install(Sim& sim) {
    on(sim, 0x01, [](D& d, const Bytes&) -> std::uint8_t {
        drawIdle(d);
        writeFrame(d);
        return 0;
    });
    on(sim, 0x02, [](D& d, const Bytes& c) -> std::uint8_t {
        if (c.size() != 4) return D::kBadRequest;
        d.amount = be32(c, 0);
        drawAmount(d);
        writeFrame(d);
        return 0;
    });
    on(sim, 0x03, [](D& d, const Bytes& c) -> std::uint8_t {
        // The size test must come first, since be32() and the string both rely on four parameter
        // bytes being there; at least one byte of QR data is required.
        if (c.size() < 5 || !drawQr(d, be32(c, 0), std::string(c.begin() + 4, c.end()))) return D::kBadRequest;
        writeFrame(d);
        return 0;
    });
    on(sim, 0x04, [](D& d, const Bytes& c) -> std::uint8_t {
        if (c.size() < 3) return D::kBadRequest;
        int px = c[0] <= 1 ? 16 : c[0] == 2 ? 24 : 32;
        std::u32string s = render::fromGbk(c.data() + 3, c.size() - 3);
        // The request gives row, then column, in character cells: row 2, column 5 becomes y = 48,
        // x = 40.
        int x = c[2] * kColPx, y = c[1] * kRowPx;
        render::Font font(px);
        // Only the box behind the new text is blackened, so text from earlier commands stays on
        // the screen around it.
        fill(d, x, y, font.width(s), px, kBlack);
        text(d, s, px, x, y, kWhite);
        d.screen = D::Screen::kText;
        writeFrame(d);
        return 0;
    });
    on(sim, 0x05, [](D& d, const Bytes& c) -> std::uint8_t {
        if (c.size() < 8) return D::kBadRequest;
        int x0 = be16(c, 0), y0 = be16(c, 2), w = be16(c, 4), h = be16(c, 6);
        // The length must match exactly, which keeps the pixel reads below inside the request. The
        // product is taken in size_t because two 16-bit sides can overflow an int.
        if (c.size() != 8 + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 2) return D::kBadRequest;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::size_t at =
                    8 + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 2;
                put(d, x0 + x, y0 + y, fromRgb565(c[at], c[at + 1]));
            }
        }
        d.screen = D::Screen::kBitmap;
        writeFrame(d);
        return 0;
    });
    // Registered directly, so a scripted statusNext neither changes this answer nor is used up by
    // it. The sizes go out low byte first, unlike the big-endian numbers in the requests.
    sim.on(kDisplay, 0x06, [](Sim&, const Command&, Bytes& body) {
        body = {0x00, D::kWidth & 0xFF, D::kWidth >> 8, D::kHeight & 0xFF, D::kHeight >> 8};
    });
    on(sim, 0x07, [](D& d, const Bytes& c) { return store(d, c); });
    // Like 0x07, but with one scripted status used up per package. A zero lets the package through
    // and any other value refuses it unstored: with 0, 5 queued, the first is handled normally and
    // the second answers 5.
    on(sim, 0x0A, [](D& d, const Bytes& c) -> std::uint8_t {
        if (!d.packageStatus.empty()) {
            std::uint8_t s = d.packageStatus.front();
            d.packageStatus.pop_front();
            if (s != 0) return s;
        }
        return store(d, c);
    });
    on(sim, 0x08, [](D& d, const Bytes& c) -> std::uint8_t {
        // 0 means the idle screen and 1 to kPictures a stored picture, hence the subtraction when
        // drawing.
        if (c.size() != 1 || c[0] > D::kPictures) return D::kBadRequest;
        d.startMode = c[0];
        if (c[0] == 0) {
            drawIdle(d);
        } else {
            drawPicture(d, c[0] - 1);
        }
        writeFrame(d);
        return 0;
    });
    // The slide show starts with the first picture; the later slides are not rendered.
    on(sim, 0x09, [](D& d, const Bytes& c) -> std::uint8_t {
        if (c.size() != 5) return D::kBadRequest;
        d.slides = c[0] != 0;
        d.slideInterval = be32(c, 1);
        if (d.slides) {
            drawPicture(d, 0);
        } else {
            drawIdle(d);
        }
        writeFrame(d);
        return 0;
    });
    // The length test limits this handler to seven-byte bodies, so 0C 23 requests of other lengths
    // are not taken as a clock.
    sim.claim(
        kLink, 0x23, [](Sim&, const Command& c) { return c.data.size() == kClockLen; },
        [](Sim& s, const Command& c, Bytes& body) {
            auto& d = s.state<D>();
            d.clock = c.data;
            body = {0x00};
            // The clock is kept whatever is showing, but only the idle screen displays it;
            // redrawing at other times would wipe an amount or a QR code.
            if (d.screen == D::Screen::kIdle) {
                drawIdle(d);
                writeFrame(d);
            }
        });
}

const bool registered = registerFamily("display", install);

}  // namespace
}  // namespace spsim
