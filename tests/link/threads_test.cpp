// Threads of one process on one link: every exchange gets its own answer, whatever the other
// threads send meanwhile, and an exchange made inside another on the same thread still runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "link/exchange.h"
#include "link/state.h"
#include "link_fixture.h"

namespace linktest {
namespace {

constexpr sp::Cmd kEcho{spsim::kTestClass, spsim::kTestEcho};
constexpr int kThreads = 3;
constexpr int kRounds = 60;
constexpr std::size_t kTagLen = 24;

struct Tally {
    std::atomic<int> failed{0};
    std::atomic<int> crossed{0};
};

// A request body no other exchange of the run sends: thread, round, and a pattern of both.
void tag(u8 who, int round, u8* out) {
    for (std::size_t i = 0; i < kTagLen; ++i) out[i] = static_cast<u8>(who * 31 + round * 7 + i);
    out[0] = who;
    out[1] = static_cast<u8>(round);
}

// One echo exchange: counted as failed, crossed (the body is not this request's echo) or right.
void echoOnce(s32 (*exchange)(sp::Cmd, const sp::Request&, u32, sp::Response&), u8 who, int round, Tally& t) {
    u8 data[kTagLen];
    tag(who, round, data);
    sp::Response rsp;
    s32 n = exchange(kEcho, sp::req(sp::bytes(data, sizeof data)), sp::kDefaultTimeout, rsp);
    if (n < 0) {
        ++t.failed;
    } else if (static_cast<std::size_t>(n) != kTagLen + 1 || rsp.status() != 0 ||
               std::memcmp(rsp.raw() + 1, data, kTagLen) != 0) {
        ++t.crossed;
    }
}

s32 plainExchange(sp::Cmd c, const sp::Request& r, u32 timeoutMs, sp::Response& rsp) {
    return sp::exchange(c, r, timeoutMs, rsp);
}

// A road that makes an exchange of its own while it opens, as the external-port tunnel does:
// the inner exchange runs on the thread that is already inside the outer one.
std::atomic<int> gInnerWrong{0};
class NestingRoad final : public sp::Road {
public:
    s32 open() const override {
        u8 data[kTagLen];
        tag(0xEE, 0, data);
        sp::Response rsp;
        s32 n = sp::exchange(kEcho, sp::req(sp::bytes(data, sizeof data)), sp::kDefaultTimeout, rsp);
        if (n != static_cast<s32>(kTagLen + 1) || std::memcmp(rsp.raw() + 1, data, kTagLen) != 0) ++gInnerWrong;
        return sdkDeviceOpen(sp::kSpPort, static_cast<u32>(SDK_COM_SPEED_115200));
    }
    void close() const override { sdkDeviceClose(sp::kSpPort); }
    s32 send(const u8* code, const u8* data, u32 len) const override { return sdkDeviceSendData(code, data, len); }
    s32 recv(u8* buf, u32, u32 timeoutMs) const override { return sdkDeviceRecvData(buf, timeoutMs); }
};

s32 nestingExchange(sp::Cmd c, const sp::Request& r, u32 timeoutMs, sp::Response& rsp) {
    const NestingRoad road;
    return sp::exchangeOn(road, c, r, timeoutMs, rsp);
}

struct Crowd {
    const char* name;
    void (*fault)(spsim::Faults&);
    // Thread 0 exchanges this way; the others plainly.
    s32 (*first)(sp::Cmd, const sp::Request&, u32, sp::Response&);
    int requestsPerRound0;  // requests one round of thread 0 sends
    int recoveries;         // last-response requests the faults cause
};
void PrintTo(const Crowd& c, std::ostream* os) { *os << c.name; }

const Crowd kCrowds[] = {
    {"plain", [](spsim::Faults&) {}, plainExchange, 1, 0},
    // The first answer is broken: its recovery (0C 00) is asked and answered before anyone else's frame.
    {"recovery", [](spsim::Faults& f) { f.nak = 1; }, plainExchange, 1, 1},
    {"nested", [](spsim::Faults&) {}, nestingExchange, 2, 0},
};

class Threads : public UartLink, public ::testing::WithParamInterface<Crowd> {};

TEST_P(Threads, EveryExchangeGetsItsOwnAnswer) {
    const Crowd& c = GetParam();
    {
        std::lock_guard<std::recursive_mutex> g(sim.mutex());  // the SP's thread reads its faults
        c.fault(sim.faults());
    }
    gInnerWrong = 0;
    sdkShowLog(0);  // the frame dumps of a few hundred exchanges say nothing here
    Tally t;
    std::vector<std::thread> threads;
    for (int who = 0; who < kThreads; ++who) {
        threads.emplace_back([&, who] {
            for (int round = 0; round < kRounds; ++round) {
                echoOnce(who == 0 ? c.first : plainExchange, static_cast<u8>(who), round, t);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(t.failed.load(), 0);
    EXPECT_EQ(t.crossed.load(), 0);
    EXPECT_EQ(gInnerWrong.load(), 0);
    EXPECT_EQ(sim.requestCount(),
              static_cast<std::size_t>(kRounds * (c.requestsPerRound0 + kThreads - 1) + c.recoveries));
}

INSTANTIATE_TEST_SUITE_P(Uart, Threads, ::testing::ValuesIn(kCrowds),
                         [](const ::testing::TestParamInfo<Crowd>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace linktest
