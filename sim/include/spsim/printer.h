// The virtual printer: a 384-dot thermal head at 203 dpi (48 bytes a raster line, most significant
// bit leftmost, 1 = black), a print buffer that drains at the head's speed, text in Unifont, the
// cash drawer and cover, and a label printer. Pages end at a cut (labels at their last package)
// and are written as $TARVIX_SYSROOT/printer/NNNN.png, 8-bit gray, one pixel a dot.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "spsim/sim.h"

namespace spsim {

struct PrinterState {
    static constexpr int kDots = 384;
    static constexpr int kLineBytes = kDots / 8;
    static constexpr int kDpi = 203;
    static constexpr int kDotsPerMm = 8;
    // Statuses of the receipt printer (60 00 and every printing command).
    static constexpr std::uint8_t kReady = 0, kPaperOut = 1, kCoverOpen = 2, kBusy = 3;
    static constexpr std::uint8_t kLabelBusy = 1;

    // Print buffer: raster bytes waiting for the head. The head takes drainPerSecond bytes a second
    // of real time (80 mm/s: 640 lines of 48 bytes), and drainPerQuery more at each buffer query so
    // that tests can drain it step by step (set drainPerSecond 0 for that).
    std::size_t capacity = 8192;
    std::size_t queued = 0;
    double drainPerSecond = 640.0 * kLineBytes;
    std::size_t drainPerQuery = 0;
    std::chrono::steady_clock::time_point drainedAt = std::chrono::steady_clock::now();
    bool jammed = false;  // nothing drains

    // Faults: status answered to the next raster packages (3, 113, 234 busy, or anything else).
    std::deque<std::uint8_t> packageStatus;
    std::uint8_t state = kReady;  // what 60 00 and the printing commands answer
    std::uint8_t cover = 0;       // 60 07: 0 closed, 1 open (open answers kCoverOpen to printing)

    // Settings as last set.
    std::uint8_t speed = 0, rowGap = 0, fontSize = 1, align = 0, fontLib = 0, gray = 3, cutMode = 0;
    std::uint8_t printerId = 0, type = 0, labelLength = 0;
    int drawerOpens = 0;
    int continues = 0;

    // The page in progress: rows of kDots gray pixels (0 black, 255 white).
    std::vector<std::uint8_t> page;
    Bytes partialLine;               // raster bytes of a line not yet complete
    std::vector<std::string> pages;  // PNG files written

    // Label printer: its own head width (bytes a line come with each package); a label is padded to
    // the label length (60 15, millimetres).
    int labelMode = 0;
    bool labelEngaged = false;  // the last 0C 35 was a label package (0C 36 is then the label printer's)
    Bytes labelModeRecord;
    std::uint8_t labelModeStatus = 0;             // what 0C 37 07 answers (a refused mode is not taken)
    std::deque<std::uint8_t> labelPackageStatus;  // status of the next label packages (1 busy)
    int labelBusyPolls = 0;                       // 0C 36 answers busy this many times
    int labelStatusPolls = 0;
    int labelFeeds = 0;
    std::vector<std::uint8_t> label;
    int labelWidth = 0;
    std::vector<std::string> labels;
    std::vector<Bytes> labelPackages;  // what each 0C 35 carried (header included)

    std::string outDir;  // default $TARVIX_SYSROOT/printer

    int rows() const { return static_cast<int>(page.size() / kDots); }
    // Drains what the head printed since the last look; the free bytes.
    std::size_t freeBytes();
};

}  // namespace spsim
