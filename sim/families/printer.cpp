// The virtual printer (class 0x60) and label printer (0C 35 to 0C 37 while the external port is
// off): settings, text in Unifont, raster packages into a draining print buffer, feeds, the
// cutter that ends a page as a PNG, the cash drawer and the cover.
#include "spsim/printer.h"

#include <algorithm>

#include "spsim/families.h"
#include "spsim/render.h"

namespace spsim {
namespace {

constexpr std::uint8_t kPrinter = 0x60;
constexpr std::uint8_t kLink = 0x0C;
constexpr std::uint8_t kBadRequest = 0x20;
constexpr std::uint32_t kMaxFeedRows = 4000;
constexpr std::uint8_t kInfo[4] = {0x80, 0x01, 0xCB, 0x01};  // 384 dots (little-endian), 203 dpi, label printer
constexpr std::size_t kLabelHead = 5;
constexpr std::uint8_t kModeSub = 0x07, kLocationSub = 0x05, kBackSub = 0x02, kForwardSub = 0x04;

using Fill = void (*)(PrinterState& p, Sim& s, const Command& c, Bytes& body);

void on(Sim& sim, std::uint8_t num, Fill fill) {
    sim.on(kPrinter, num, [fill](Sim& s, const Command& c, Bytes& body) {
        body = {0x00};
        fill(s.state<PrinterState>(), s, c, body);
    });
}

// A one-byte setting stored in the field.
void setting(Sim& sim, std::uint8_t num, std::uint8_t PrinterState::*field) {
    sim.on(kPrinter, num, [field](Sim& s, const Command& c, Bytes& body) {
        if (c.data.size() != 1) {
            body = {kBadRequest};
            return;
        }
        s.state<PrinterState>().*field = c.data[0];
        body = {0x00};
    });
}

// What the printing commands answer while the printer cannot print.
std::uint8_t printable(const PrinterState& p) {
    if (p.cover != 0) return PrinterState::kCoverOpen;
    return p.state;
}

void addRows(std::vector<std::uint8_t>& img, int width, int n) {
    img.insert(img.end(), static_cast<std::size_t>(n * width), 255);
}

// One raster line (most significant bit leftmost, 1 black) appended as a row of pixels.
void addRasterRow(std::vector<std::uint8_t>& img, int width, const std::uint8_t* bits) {
    addRows(img, width, 1);
    std::uint8_t* row = &img[img.size() - static_cast<std::size_t>(width)];
    for (int x = 0; x < width; ++x) {
        if ((bits[x / 8] & (0x80 >> (x % 8))) != 0) row[x] = 0;
    }
}

std::string outDir(PrinterState& p) { return p.outDir.empty() ? render::outputDir("printer") : p.outDir; }

void finishPage(PrinterState& p) {
    if (!p.partialLine.empty()) {
        p.partialLine.resize(PrinterState::kLineBytes, 0);
        addRasterRow(p.page, PrinterState::kDots, p.partialLine.data());
        p.partialLine.clear();
    }
    if (p.page.empty()) return;
    std::string path = render::nextNumbered(outDir(p));
    if (render::writePngGray(path, PrinterState::kDots, p.rows(), p.page.data())) p.pages.push_back(path);
    p.page.clear();
}

// Raster bytes onto the page, 48 to a line; a line left incomplete waits for the next package.
void raster(PrinterState& p, const Bytes& data) {
    for (std::uint8_t b : data) {
        p.partialLine.push_back(b);
        if (p.partialLine.size() < PrinterState::kLineBytes) continue;
        addRasterRow(p.page, PrinterState::kDots, p.partialLine.data());
        p.partialLine.clear();
    }
}

// Font size setting to pixel height: 0 and 1 Unifont's own 16, then 8 more a step, at most 64.
int textHeight(std::uint8_t size) { return size <= 1 ? 16 : std::min(64, 16 + 8 * (size - 1)); }
// Gray setting to ink: 1 light, 2 medium, 3 and darker black.
std::uint8_t ink(std::uint8_t gray) { return gray == 1 ? 170 : gray == 2 ? 85 : 0; }

void textLine(PrinterState& p, render::Font& font, const std::u32string& line) {
    int w = font.width(line);
    int x = p.align == 1 ? (PrinterState::kDots - w) / 2 : p.align == 2 ? PrinterState::kDots - w : 0;
    int top = p.rows();
    addRows(p.page, PrinterState::kDots, font.height());
    std::uint8_t value = ink(p.gray);
    font.draw(line, std::max(0, x), 0, [&](int px, int py, int) {
        if (px < 0 || px >= PrinterState::kDots || py < 0 || py >= font.height()) return;
        p.page[static_cast<std::size_t>((top + py) * PrinterState::kDots + px)] = value;
    });
    addRows(p.page, PrinterState::kDots, p.rowGap);
}

// 60 11: the text up to each line feed, wrapped at the head's width.
void text(PrinterState& p, const Bytes& data) {
    render::Font font(textHeight(p.fontSize));
    std::u32string all = render::fromGbk(data.data(), data.size());
    std::u32string line;
    int width = 0;
    for (char32_t c : all) {
        if (c == U'\n') {
            textLine(p, font, line);
            line.clear();
            width = 0;
            continue;
        }
        int a = font.advance(c);
        if (width + a > PrinterState::kDots && !line.empty()) {
            textLine(p, font, line);
            line.clear();
            width = 0;
        }
        line.push_back(c);
        width += a;
    }
    if (!line.empty()) textLine(p, font, line);
}

void bitmapPackage(PrinterState& p, const Command& c, Bytes& body) {
    std::size_t free = p.freeBytes();
    if (c.data.empty()) {
        if (!p.jammed) free = std::min(p.capacity, free + p.drainPerQuery);
        p.queued = p.capacity - free;
    } else if (!p.packageStatus.empty()) {
        body[0] = p.packageStatus.front();
        p.packageStatus.pop_front();
    } else if (printable(p) != 0) {
        body[0] = printable(p);
    } else if (c.data.size() > free) {
        body[0] = PrinterState::kBusy;  // the buffer would overflow: the sender must wait
    } else {
        p.queued += c.data.size();
        free -= c.data.size();
        raster(p, c.data);
    }
    std::size_t report = std::min<std::size_t>(free, 0xFFFF);
    body.push_back(static_cast<std::uint8_t>(report >> 8));
    body.push_back(static_cast<std::uint8_t>(report));
}

// With the external port switched on (0C 34) 0C 35 and 0C 36 are its own. Off, a 0C 35 laid out
// as a label package (more flag, 00, bytes a line, lines, the lines) goes to the label printer, and
// 0C 36 follows whichever of the two the last 0C 35 went to.
bool labelLayout(const Bytes& d) {
    return d.size() >= kLabelHead && d[1] == 0 && d[2] != 0 &&
           d.size() == kLabelHead + static_cast<std::size_t>(d[2]) * static_cast<std::size_t>((d[3] << 8) | d[4]);
}
bool labelPackageSide(Sim& s, const Command& c) {
    auto& p = s.state<PrinterState>();
    p.labelEngaged = !s.state<ExternalPort>().enabled && labelLayout(c.data);
    return p.labelEngaged;
}
bool labelStatusSide(Sim& s, const Command&) {
    return !s.state<ExternalPort>().enabled && s.state<PrinterState>().labelEngaged;
}

// A label is at least its set length (millimetres, 8 dots each) long.
void finishLabel(PrinterState& p) {
    if (p.label.empty() || p.labelWidth == 0) return;
    int rows = static_cast<int>(p.label.size()) / p.labelWidth;
    int length = p.labelLength * PrinterState::kDotsPerMm;
    if (rows < length) addRows(p.label, p.labelWidth, length - rows);
    std::string path = render::nextNumbered(outDir(p));
    if (render::writePngGray(path, p.labelWidth, static_cast<int>(p.label.size()) / p.labelWidth, p.label.data())) {
        p.labels.push_back(path);
    }
    p.label.clear();
}

void labelPackage(Sim& s, const Command& c, Bytes& body) {
    auto& p = s.state<PrinterState>();
    body = {0x00};
    const Bytes& d = c.data;
    std::size_t bpl = d[2];
    std::size_t lines = static_cast<std::size_t>((d[3] << 8) | d[4]);
    p.labelPackages.push_back(d);
    if (!p.labelPackageStatus.empty()) {
        body[0] = p.labelPackageStatus.front();
        p.labelPackageStatus.pop_front();
        if (body[0] != 0) return;
    }
    int width = static_cast<int>(bpl * 8);
    if (p.labelWidth != width) {
        finishLabel(p);
        p.labelWidth = width;
    }
    for (std::size_t y = 0; y < lines; ++y) addRasterRow(p.label, width, &d[kLabelHead + y * bpl]);
    if (d[0] == 0) finishLabel(p);
}

void install(Sim& sim) {
    on(sim, 0x00, [](PrinterState& p, Sim&, const Command&, Bytes& body) { body[0] = printable(p); });
    setting(sim, 0x01, &PrinterState::speed);
    setting(sim, 0x02, &PrinterState::rowGap);
    setting(sim, 0x03, &PrinterState::fontSize);
    setting(sim, 0x04, &PrinterState::align);
    setting(sim, 0x05, &PrinterState::fontLib);
    setting(sim, 0x08, &PrinterState::gray);
    setting(sim, 0x0F, &PrinterState::printerId);
    setting(sim, 0x14, &PrinterState::type);
    setting(sim, 0x15, &PrinterState::labelLength);
    on(sim, 0x06, [](PrinterState& p, Sim&, const Command&, Bytes&) { ++p.drawerOpens; });
    on(sim, 0x07, [](PrinterState& p, Sim&, const Command&, Bytes& body) { body.push_back(p.cover); });
    on(sim, 0x09, [](PrinterState& p, Sim&, const Command& c, Bytes& body) {
        if (c.data.size() != 1) {
            body = {kBadRequest};
            return;
        }
        p.cutMode = c.data[0];
        finishPage(p);
    });
    on(sim, 0x0A,
       [](PrinterState&, Sim&, const Command&, Bytes& body) { body.insert(body.end(), kInfo, kInfo + sizeof kInfo); });
    on(sim, 0x0B, [](PrinterState& p, Sim&, const Command& c, Bytes& body) {
        if (c.data != Bytes{0x01}) {
            body = {kBadRequest};
            return;
        }
        ++p.continues;
    });
    on(sim, 0x10, [](PrinterState& p, Sim&, const Command& c, Bytes& body) {
        if (c.data.size() != 4) {
            body = {kBadRequest};
            return;
        }
        if ((body[0] = printable(p)) != 0) return;
        std::uint32_t d =
            (static_cast<std::uint32_t>(c.data[0]) << 24) | (c.data[1] << 16) | (c.data[2] << 8) | c.data[3];
        addRows(p.page, PrinterState::kDots, static_cast<int>(std::min(d, kMaxFeedRows)));
    });
    on(sim, 0x11, [](PrinterState& p, Sim&, const Command& c, Bytes& body) {
        if ((body[0] = printable(p)) != 0) return;
        text(p, c.data);
    });
    on(sim, 0x12, [](PrinterState& p, Sim&, const Command& c, Bytes& body) { bitmapPackage(p, c, body); });

    sim.claim(kLink, 0x35, labelPackageSide, labelPackage);
    sim.claim(kLink, 0x36, labelStatusSide, [](Sim& s, const Command&, Bytes& body) {
        auto& p = s.state<PrinterState>();
        ++p.labelStatusPolls;
        body = {0x00};
        if (p.labelBusyPolls > 0) {
            --p.labelBusyPolls;
            body[0] = PrinterState::kLabelBusy;
        }
    });
    // 0C 37 without a body is the clock; with one, a label sub-command.
    sim.claim(
        kLink, 0x37, [](Sim&, const Command& c) { return !c.data.empty(); },
        [](Sim& s, const Command& c, Bytes& body) {
            auto& p = s.state<PrinterState>();
            body = {0x00};
            std::uint8_t sub = c.data[0];
            if (sub == kModeSub && c.data.size() == 4) {
                if ((body[0] = p.labelModeStatus) != 0) return;
                p.labelMode = c.data[1];
                p.labelModeRecord.assign(c.data.begin() + 1, c.data.end());
            } else if ((sub == kBackSub || sub == kForwardSub) && c.data.size() == 2) {
                ++p.labelFeeds;
                if (sub == kForwardSub) addRows(p.label, std::max(p.labelWidth, 1), p.labelWidth > 0 ? c.data[1] : 0);
            } else if (sub == kLocationSub && c.data.size() == 1) {
                ++p.labelFeeds;
                finishLabel(p);
            } else {
                body = {kBadRequest};
            }
        });
}

const bool registered = registerFamily("printer", install);

}  // namespace

std::size_t PrinterState::freeBytes() {
    auto now = std::chrono::steady_clock::now();
    if (!jammed && drainPerSecond > 0) {
        double secs = std::chrono::duration<double>(now - drainedAt).count();
        auto drained = static_cast<std::size_t>(secs * drainPerSecond);
        if (drained > 0) {
            queued -= std::min(queued, drained);
            drainedAt = now;
        }
    } else {
        drainedAt = now;
    }
    return capacity - std::min(capacity, queued);
}

}  // namespace spsim
