// SP link figures: (a) round trip of a no-data command over a pty with an immediate answer,
// median and p99, against a bare write/read round trip of the same frames on the same pty;
// (b) CPU time of the waiting thread while a late answer takes 1 s to come.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "goal_line.h"
#include "hosts/virtual_terminal.h"
#include "link/exchange.h"
#include "link/state.h"
#include "spsim/endpoints.h"
#include "spsim/sim.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr sp::Cmd kNoData{spsim::kTestClass, spsim::kTestEcho};
constexpr double kSettleUs = 500;

struct World : hosts::VirtualTerminal {
    World() {
        if (!startSp()) std::fprintf(stderr, "bench: no pty for the virtual SP: %s\n", pty->error().c_str());
        sp::markInitialised(sp::kModeUart);
    }
};
World& world() {
    static World w;
    return w;
}

double gFloorMedian = 0, gLinkMedian = 0, gWaitCpuShare = -1;

void report(benchmark::State& state, std::vector<double>& us, double* median, const std::string& prefix) {
    std::sort(us.begin(), us.end());
    if (us.empty()) return;
    *median = us[us.size() / 2];
    state.counters[prefix + "median_us"] = *median;
    state.counters[prefix + "p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// The floor: the same request and answer frames, written and read by hand on the same pty
// (open, raw mode, write, poll, read, close), against the same simulator thread.
double floorOnce(World& w, const spsim::Bytes& req, benchmark::State& state) {
    auto t0 = Clock::now();
    int fd = ::open(w.root.at(hosts::VirtualTerminal::kSpNode).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    struct termios tio {};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    if (::write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) state.SkipWithError("write");
    std::uint8_t buf[16];
    std::size_t got = 0;
    while (got < 5) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        ::poll(&p, 1, 1000);
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// The library: open, frame, send, receive (poll-based), LRC, settle wait, close, status mapping.
double linkOnce(benchmark::State& state) {
    auto t0 = Clock::now();
    s32 r = sp::call(kNoData, sp::req(), sp::kDefaultTimeout, processSysSpRet);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (r != 0) state.SkipWithError("exchange failed");
    return us;
}

// Both in turns (the order swapped every pass), so a busy machine weighs on both alike.
void BM_RoundTripAgainstFloor(benchmark::State& state) {
    World& w = world();
    const spsim::Bytes req = spsim::requestFrame(kNoData.cls, kNoData.num, {});
    std::vector<double> floorUs, linkUs;
    bool floorFirst = true;
    for (auto _ : state) {
        if (floorFirst) floorUs.push_back(floorOnce(w, req, state));
        linkUs.push_back(linkOnce(state));
        if (!floorFirst) floorUs.push_back(floorOnce(w, req, state));
        floorFirst = !floorFirst;
    }
    report(state, floorUs, &gFloorMedian, "floor_");
    report(state, linkUs, &gLinkMedian, "link_");
}
BENCHMARK(BM_RoundTripAgainstFloor)->Iterations(3000)->Unit(benchmark::kMicrosecond);

double threadCpuSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// One exchange whose answer comes 1 s late, within the default 3500 ms timeout.
void BM_WaitLateAnswer(benchmark::State& state) {
    World& w = world();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        w.sim.faults().late = 1;
        w.sim.faults().lateMs = 1000;
        double c0 = threadCpuSeconds();
        auto t0 = Clock::now();
        s32 r = sp::call(kNoData, sp::req(), sp::kDefaultTimeout, processSysSpRet);
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        cpu += threadCpuSeconds() - c0;
        if (r != 0) state.SkipWithError("exchange failed");
    }
    gWaitCpuShare = wall > 0 ? cpu / wall : -1;
    state.counters["cpu_share_pct"] = gWaitCpuShare * 100;
}
BENCHMARK(BM_WaitLateAnswer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gFloorMedian > 0 && gLinkMedian > 0) {
        // The UART receive waits 500 us after the answer (the SP's settle time); no bare round trip
        // pays that, so the floor is the bare pty plus the wait. Medians of alternated runs.
        benchgoal::line("exchange round trip", gLinkMedian, "floor (bare pty + 500 us settle)",
                        gFloorMedian + kSettleUs, "us", 1.1);
        std::printf("  bare pty round trip %.1f us: the library adds %.1f us besides the settle wait\n", gFloorMedian,
                    gLinkMedian - gFloorMedian - kSettleUs);
    }
    if (gWaitCpuShare >= 0) {
        std::printf("waiting 1 s for a late answer: %.3f%% of the wait on the CPU (goal < 2%%)\n", gWaitCpuShare * 100);
    }
    return 0;
}
