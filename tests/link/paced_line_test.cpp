// The simulator's paced line over a real pty: it neither takes a request nor gives an answer faster
// than its bit rate, its count of bytes is the frames', it carries the line faults unchanged, and a
// request longer on the wire than its answer's time limit is still answered.
#include "spsim/paced_line.h"

#include <gtest/gtest.h>

#include <chrono>

#include "link/exchange.h"
#include "link_fixture.h"
#include "spsim/fault_rate.h"
#include "tarvix/lcd.h"

namespace linktest {
namespace {

using testsupport::toHex;

constexpr sp::Cmd kEcho{spsim::kTestClass, spsim::kTestEcho};

TEST_F(UartLink, PacedLineTakesAndGivesNoFasterThanItsRate) {
    constexpr std::uint32_t kBaud = 9600;
    pty->setBaud(kBaud);
    Bytes body(100);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i);
    const std::size_t request = spsim::requestFrame(kEcho.cls, kEcho.num, body).size();
    // The answer frames a status byte and the same bytes; the request, the two code bytes and them.
    const std::size_t answer = request - 1;
    const auto t0 = std::chrono::steady_clock::now();
    sp::Response rsp;
    ASSERT_EQ(sp::exchange(kEcho, sp::req(sp::bytes(body.data(), body.size())), sp::kDefaultTimeout, rsp),
              static_cast<s32>(body.size() + 1));
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(toHex(rsp.raw() + 1, body.size()), toHex(body));
    EXPECT_EQ(pty->line().bytesIn(), request);
    EXPECT_EQ(pty->line().bytesOut(), answer);
    EXPECT_GE(took, static_cast<double>(request + answer) * 10 / kBaud);
}

// Each line fault still reaches the library whole through the pace, which recovers as it does unpaced.
TEST_F(UartLink, PacedLineCarriesTheLineFaults) {
    pty->setBaud(115200);
    for (const char* kind : {"split", "noise", "badlrc", "late"}) {
        spsim::FaultRate& f = sim.faultRate();
        ASSERT_EQ(f.parse(std::string("1,") + kind), "");
        f.setSeed(3);
        f.allow(1);
        const u8 data[] = {0x5A, 0x01, 0xC3};
        sp::Response rsp;
        EXPECT_EQ(sp::exchange(kEcho, sp::req(sp::bytes(data, sizeof data)), sp::kDefaultTimeout, rsp), 4) << kind;
        EXPECT_EQ(toHex(rsp.raw(), rsp.length()), "00 5A 01 C3") << kind;
    }
}

// At 460,800 baud a picture package of 3,072 bytes is 67 ms on the wire, and its answer is given
// 50 ms: the wait must count from when the request has left the wire, which a pty does not report.
TEST_F(UartLink, AnswerLimitShorterThanTheRequestsWireTimeStillMeetsTheAnswer) {
    pty->setBaud(460800);
    Bytes picture(2 * SDK_LCD_PIC_PACKAGE);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 3);
    EXPECT_EQ(transferPicData(picture.data(), static_cast<u32>(picture.size())), 0);
}

}  // namespace
}  // namespace linktest
