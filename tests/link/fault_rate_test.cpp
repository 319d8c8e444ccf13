// Faults drawn at a rate, one kind at a time, against the library's exchange over a real pty: what
// each does on the wire, and that the library either recovers the answer or reports a code.
#include "spsim/fault_rate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/exchange.h"
#include "link_fixture.h"
#include "spsim/scp03.h"
#include "spsim/system.h"

namespace linktest {
namespace {

using testsupport::toHex;

constexpr sp::Cmd kEcho{spsim::kTestClass, spsim::kTestEcho};

struct KindCase {
    const char* kind;
    s32 result;    // of the exchange that meets the fault: the body length when recovered
    bool lastAsk;  // the library asked for the last response again
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.kind; }

const KindCase kKinds[] = {
    {"drop", SDK_TIMEOUT, false},
    {"late", 4, false},
    {"nak", 4, true},
    {"badlrc", 4, true},
    {"truncate", SDK_TIMEOUT, false},
    {"lenzero", SDK_RECVERR, false},
    {"noise", 4, false},
    {"flip", 4, true},
    {"split", 4, false},
    {"reset", SDK_TIMEOUT, false},
};

spsim::FaultKind kindNamed(const std::string& name);

class OneFault : public UartLink, public ::testing::WithParamInterface<KindCase> {
protected:
    s32 echo(sp::Response& rsp) {
        const u8 data[] = {0x5A, 0x01, 0xC3};
        return sp::exchange(kEcho, sp::req(sp::bytes(data, sizeof data)), sp::kDefaultTimeout, rsp);
    }
};

TEST_P(OneFault, IsRecoveredOrReportedAsACode) {
    const KindCase& c = GetParam();
    spsim::FaultRate& f = sim.faultRate();
    ASSERT_EQ(f.parse(std::string("1,") + c.kind), "");
    f.setSeed(11);
    f.setBootMs(300);
    f.allow(1);
    sp::Response rsp;
    EXPECT_EQ(echo(rsp), c.result);
    if (c.result > 0) {
        EXPECT_EQ(toHex(rsp.raw(), rsp.length()), "00 5A 01 C3");
    }
    EXPECT_EQ(f.injected(kindNamed(c.kind)), 1u);
    bool asked = false;
    for (const Bytes& r : sim.requests()) asked = asked || toHex(r) == "02 00 02 0C 00 0E";
    EXPECT_EQ(asked, c.lastAsk);
    // The next exchange finds the line clean: nothing of the spoilt answer is read as its own.
    if (std::string(c.kind) == "reset") std::this_thread::sleep_for(std::chrono::milliseconds(350));
    sim.clearRequests();
    EXPECT_EQ(echo(rsp), 4);
    EXPECT_EQ(toHex(rsp.raw(), rsp.length()), "00 5A 01 C3");
    EXPECT_EQ(sim.requestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneFault, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.kind); });

// A reset SP answers nothing while it boots and comes back without what it kept in working memory.
TEST_F(UartLink, ResetSpIsSilentWhileItBootsAndForgetsItsLinkState) {
    sp::Response rsp;
    ASSERT_EQ(sp::exchange(kEcho, sp::req(u8{0x33}), sp::kDefaultTimeout, rsp), 2);
    {
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        sim.state<spsim::SystemState>().authenticated = true;
        sim.state<spsim::SystemState>().ledsLit = 0x05;
    }
    sim.reset(400);
    EXPECT_EQ(sp::exchange(kEcho, sp::req(u8{0x34}), 200, rsp), SDK_TIMEOUT);
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    u8 body[sp::kMsgBuf];
    EXPECT_EQ(sdkSysGetLastCmd(body), 0) << "no last response survives a reset";
    EXPECT_EQ(sp::exchange(kEcho, sp::req(u8{0x35}), sp::kDefaultTimeout, rsp), 2);
    std::lock_guard<std::recursive_mutex> g(sim.mutex());
    EXPECT_FALSE(sim.state<spsim::SystemState>().authenticated);
    EXPECT_FALSE(spsim::scp03(sim).open());
    EXPECT_EQ(sim.state<spsim::SystemState>().ledsLit, 0x05) << "what the SP keeps outside working memory stays";
}

spsim::FaultKind kindNamed(const std::string& name) {
    for (std::size_t k = 0; k < spsim::kFaultKinds; ++k) {
        if (name == spsim::faultName(static_cast<spsim::FaultKind>(k))) return static_cast<spsim::FaultKind>(k);
    }
    return spsim::FaultKind::Count;
}

// The same seed draws the same faults in the same order; the counts by kind add up to the draws.
TEST(FaultDraw, SameSeedSameFaultsAndCountsByKind) {
    auto run = [](std::uint64_t seed) {
        spsim::FaultRate f;
        EXPECT_EQ(f.parse("0.5"), "");
        f.setSeed(seed);
        std::vector<int> kinds;
        int spoilt = 0;
        for (int i = 0; i < 400; ++i) {
            const spsim::FaultKind k = f.draw({0x0C, 0x01, {}});
            kinds.push_back(static_cast<int>(k));
            if (k != spsim::FaultKind::Count) ++spoilt;
        }
        std::uint64_t total = 0;
        for (std::size_t k = 0; k < spsim::kFaultKinds; ++k) {
            const std::uint64_t n = f.injected(static_cast<spsim::FaultKind>(k));
            EXPECT_GT(n, 0u) << spsim::faultName(static_cast<spsim::FaultKind>(k));
            total += n;
        }
        EXPECT_EQ(total, static_cast<std::uint64_t>(spoilt));
        EXPECT_GT(spoilt, 140);
        EXPECT_LT(spoilt, 260);
        return kinds;
    };
    EXPECT_EQ(run(5), run(5));
    EXPECT_NE(run(5), run(6));
}

TEST(FaultDraw, BadSettingsAreRefusedWithTheReason) {
    const struct {
        const char* setting;
        const char* why;
    } kBad[] = {{"", "is not a probability"},
                {"1.5", "is not a probability"},
                {"x", "is not a probability"},
                {"0.1,drop,fire", "unknown fault kind 'fire'"}};
    for (const auto& b : kBad) {
        spsim::FaultRate f;
        EXPECT_NE(f.parse(b.setting).find(b.why), std::string::npos) << b.setting;
        EXPECT_FALSE(f.enabled()) << b.setting;
    }
    spsim::FaultRate f;
    EXPECT_EQ(f.parse("0.2,flip,reset"), "");
    EXPECT_EQ(f.kindList(), "flip,reset");
}

// What the line faults put on the wire, over many answers: noise that a receiver skips, one body
// byte changed, a split inside the frame, a late answer inside the command's first-byte limit.
TEST(FaultWire, LineFaultsStayInsideWhatAReceiverCanTellApart) {
    spsim::Sim sim;
    const Bytes request = spsim::requestFrame(spsim::kTestClass, spsim::kTestEcho, {1, 2, 3, 4, 5, 6});
    const Bytes clean = spsim::responseFrame({0, 1, 2, 3, 4, 5, 6});
    const Bytes lastAsk = spsim::requestFrame(0x0C, 0x00, {});
    for (const char* kind : {"noise", "flip", "split", "late"}) {
        ASSERT_EQ(sim.faultRate().parse(std::string("1,") + kind), "");
        sim.faultRate().setSeed(3);
        for (int i = 0; i < 300; ++i) {
            const bool ask = std::string(kind) == "late" && i % 2 == 1;
            const spsim::Outgoing o = sim.respond(ask ? lastAsk : request);
            ASSERT_TRUE(o.answer) << kind;
            if (std::string(kind) == "noise") {
                EXPECT_FALSE(o.noise.empty());
                for (std::uint8_t b : o.noise) EXPECT_TRUE(b != 0x02 && b != 0xA5) << int(b);
                EXPECT_EQ(o.frame, clean);
            } else if (std::string(kind) == "flip") {
                ASSERT_EQ(o.frame.size(), clean.size());
                int changed = 0;
                for (std::size_t at = 0; at < clean.size(); ++at) changed += o.frame[at] != clean[at];
                EXPECT_EQ(changed, 1);
                EXPECT_EQ(std::vector<std::uint8_t>(o.frame.begin(), o.frame.begin() + 3),
                          std::vector<std::uint8_t>(clean.begin(), clean.begin() + 3))
                    << "STX and LEN stay";
                EXPECT_EQ(o.frame.back(), clean.back()) << "the LRC stays, so the receiver sees the change";
            } else if (std::string(kind) == "split") {
                EXPECT_EQ(o.frame, clean);
                EXPECT_GE(o.splitAt, 1u);
                EXPECT_LT(o.splitAt, clean.size());
                EXPECT_LT(o.splitPauseMs, 500);
            } else {
                EXPECT_LT(o.delayMs, ask ? 50 : 3500);
            }
        }
        EXPECT_EQ(sim.faultRate().injected(kindNamed(kind)), 300u);
    }
}

// A late answer comes inside the shortest first-byte limit any host gives that command: one after
// the host gave up would be read as the answer to whatever the link carries next.
TEST(FaultWire, LateAnswersComeInsideTheCommandsShortestLimit) {
    const struct {
        std::uint8_t cls, num;
        int limitMs;
    } kLimits[] = {{0x0C, 0x00, 50}, {'O', 'O', 50},    {0x26, 0x0A, 50},   {0x0C, 0x30, 100},
                   {'E', 'X', 100},  {0x7E, 0x10, 500}, {0x0C, 0x01, 2000}, {0x65, 0x04, 3500}};
    for (const auto& l : kLimits) {
        spsim::Sim sim;
        ASSERT_EQ(sim.faultRate().parse("1,late"), "");
        sim.faultRate().setSeed(9);
        int longest = 0;
        for (int i = 0; i < 200; ++i) {
            const spsim::Outgoing o = sim.respond(spsim::requestFrame(l.cls, l.num, {}));
            longest = std::max(longest, o.delayMs);
        }
        EXPECT_LE(longest, l.limitMs * 2 / 5) << std::hex << int(l.cls) << " " << int(l.num);
        EXPECT_GT(longest, l.limitMs / 4) << "still late";
    }
}

}  // namespace
}  // namespace linktest
