// What a terminal user waits for on a 460,800-baud UART: a 256 KiB firmware image, a 384 x 1,000-dot
// receipt through sdkPrnBitmap and through sdkPrnBitmap2, and a full-screen picture through
// transferPicData, each against its wire floor. The virtual SP paces its pty as the UART would (ten
// bits a byte, both ways), so the floor is every byte that crossed the line times ten over the rate,
// plus what the SP itself takes (the printer head's speed). The fixed waits the protocol gives (the
// 500 us settle after every answer, the printer's 50 ms room polls) are counted apart and shown as
// the protocol's share of the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "goal_line.h"
#include "hosts/virtual_terminal.h"
#include "link/state.h"
#include "spsim/families.h"
#include "spsim/printer.h"
#include "tarvix/lcd.h"
#include "tarvix/load.h"
#include "tarvix/prn.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kBaud = 460800;
constexpr double kSettleMs = 0.5;
constexpr double kRoomPollMs = 50;
constexpr int kRuns = 3;

struct World : hosts::VirtualTerminal {
    World() {
        if (!startSp()) std::fprintf(stderr, "bench: no pty for the virtual SP: %s\n", pty->error().c_str());
        pty->setBaud(kBaud);
        sp::markInitialised(sp::kModeUart);
    }
};
World& world() {
    static World w;
    return w;
}

spsim::Bytes pattern(std::size_t n) {
    spsim::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

double wireMs(std::uint64_t bytes) { return static_cast<double>(bytes) * 10.0 * 1000.0 / kBaud; }

// One run of a transfer: its time, the bytes on the line, and its requests.
struct Run {
    double ms = 0;
    std::uint64_t bytes = 0;
    std::vector<spsim::Bytes> requests;
    bool ok = false;
};

Run measure(const std::function<s32()>& transfer) {
    World& w = world();
    const std::uint64_t in0 = w.pty->line().bytesIn(), out0 = w.pty->line().bytesOut();
    const std::size_t req0 = w.sim.requests().size();
    const auto t0 = Clock::now();
    const s32 r = transfer();
    Run run;
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    run.ok = r == 0;
    run.bytes = w.pty->line().bytesIn() - in0 + w.pty->line().bytesOut() - out0;
    const auto all = w.sim.requests();
    run.requests.assign(all.begin() + static_cast<std::ptrdiff_t>(req0), all.end());
    return run;
}

// Frames are STX, LEN (2), class, number, body, LRC.
bool isCode(const spsim::Bytes& f, std::uint8_t cls, std::uint8_t num) {
    return f.size() >= 6 && f[3] == cls && f[4] == num;
}

struct Line {
    const char* name;
    std::function<void()> reset;
    std::function<s32()> transfer;
    // The SP's own time the floor must hold (ms), from the run's bytes.
    std::function<double(const Run&)> spMs;
    // What else the run shows about the protocol's waits.
    std::function<std::string(const Run&)> more;
};

void report(const Line& l) {
    std::vector<Run> runs;
    for (int i = 0; i < kRuns; ++i) {
        if (l.reset) l.reset();
        runs.push_back(measure(l.transfer));
        if (!runs.back().ok) {
            std::printf("%s: the transfer failed\n", l.name);
            return;
        }
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
    const Run& m = runs[runs.size() / 2];
    const double wire = wireMs(m.bytes);
    const double floor = std::max(wire, l.spMs ? l.spMs(m) : 0.0);
    const double settle = kSettleMs * static_cast<double>(m.requests.size());
    char note[300];
    std::snprintf(note, sizeof note,
                  "%zu exchanges, %llu bytes on the line; the settle waits %.1f ms (%.3f of the ratio), against "
                  "floor + settle %.3f%s",
                  m.requests.size(), static_cast<unsigned long long>(m.bytes), settle, settle / floor,
                  m.ms / (floor + settle), l.more ? l.more(m).c_str() : "");
    benchgoal::line(l.name, m.ms, "floor (wire at 460800 baud + SP time)", floor, "ms", 1.15, note);
}

void resetPrinter() {
    auto& p = world().sim.state<spsim::PrinterState>();
    p.queued = 0;
    p.drainedAt = std::chrono::steady_clock::now();
    p.page.clear();
    p.label.clear();
}

}  // namespace

int main() {
    std::printf("== bulk transfers over a UART paced at %u baud (medians of %d runs) ==\n", kBaud, kRuns);
    const spsim::Bytes firmware = pattern(256 * 1024);
    constexpr u32 kLineBytes = 48, kLines = 1000;
    const spsim::Bytes receipt = pattern(kLineBytes * kLines);
    const spsim::Bytes picture = pattern(320 * 240 * 2);
    const Line lines[] = {
        {"firmware download 256 KiB (sdkUpdateFirmware)", nullptr,
         [&] { return sdkUpdateFirmware(static_cast<u32>(firmware.size()), firmware.data()); }, nullptr, nullptr},
        {"receipt 384 x 1000 dots (sdkPrnBitmap)", resetPrinter,
         [&] { return sdkPrnBitmap(receipt.data(), static_cast<u32>(receipt.size())); },
         // The head must have printed all but a bufferful before the last package fits; then it
         // still crosses the line.
         [&](const Run&) {
             const auto& p = world().sim.state<spsim::PrinterState>();
             const double head = static_cast<double>(receipt.size() - p.capacity) * 1000.0 / p.drainPerSecond;
             return head + wireMs(1152 + 6 + 8);
         },
         // A room query that found too little room is followed by another after a 50 ms sleep; those
         // sleeps fall within the head's printing time, which the floor already holds.
         [](const Run& r) {
             int sleeps = 0;
             for (std::size_t i = 1; i < r.requests.size(); ++i) {
                 const bool query = isCode(r.requests[i], 0x60, 0x12) && r.requests[i].size() == 6;
                 const bool prevQuery = isCode(r.requests[i - 1], 0x60, 0x12) && r.requests[i - 1].size() == 6;
                 sleeps += query && prevQuery;
             }
             return "; " + std::to_string(sleeps) + " room polls of " + std::to_string(int(kRoomPollMs)) +
                    " ms while the head prints (the floor is the head's: " +
                    std::to_string(int(world().sim.state<spsim::PrinterState>().drainPerSecond)) + " bytes/s)";
         }},
        {"receipt 384 x 1000 dots (sdkPrnBitmap2)", resetPrinter,
         [&] { return sdkPrnBitmap2(0, receipt.data(), kLineBytes, kLines, 3); }, nullptr, nullptr},
        {"full-screen picture 320 x 240 (transferPicData)", nullptr,
         [&] { return transferPicData(picture.data(), static_cast<u32>(picture.size())); }, nullptr, nullptr},
    };
    world();
    for (const Line& l : lines) report(l);
    return 0;
}
