// The boot-loader probe on UART: an application that answers is left alone; an SP stuck in its
// boot loader is found at 230400 bit/s, handshaken with and sent back; the rate ends at 460800.
#include <gtest/gtest.h>

#include "link/link_fixture.h"
#include "link/state.h"
#include "spsim/load.h"
#include "tarvix/load.h"

namespace loadtest {
namespace {

using linktest::UartLink;
using spsim::Bytes;

constexpr s32 kAppRate = 460800;

std::size_t count(const std::vector<Bytes>& frames, std::uint8_t cls, std::uint8_t num) {
    std::size_t n = 0;
    for (const Bytes& f : frames) n += f.size() >= 5 && f[3] == cls && f[4] == num;
    return n;
}

class Probe : public UartLink {
protected:
    void SetUp() override {
        UartLink::SetUp();
        // The boot loader's 50 ms handshake limits on the test clock, which waits for the simulator
        // thread however loaded the machine is.
        platform::testclock::enable(true);
        sim.on(0x0C, 0x01, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = {0x00, 'V', '1', 0x00}; });
        SDK_COM_SPEED_115200 = 115200;
    }
    void TearDown() override {
        SDK_COM_SPEED_115200 = 115200;
        UartLink::TearDown();
    }
};

TEST_F(Probe, RunningApplicationIsLeftAloneAtTheApplicationRate) {
    EXPECT_EQ(DeviceJuntoApp(), 0);
    EXPECT_EQ(SDK_COM_SPEED_115200, kAppRate);
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(count(reqs, 0x0C, 0x01), 1u);
}

TEST_F(Probe, SpInItsBootLoaderIsHandshakenAt230400AndSentBack) {
    auto& boot = sim.state<spsim::BootLoader>();
    boot.powerUpInBoot();
    EXPECT_EQ(DeviceJuntoApp(), 0);
    EXPECT_EQ(SDK_COM_SPEED_115200, kAppRate);
    EXPECT_FALSE(boot.active);
    EXPECT_EQ(boot.jumps, 1);
    EXPECT_GE(boot.handshakes, 1);
    // The version request went out at the old rate, which the boot loader does not hear.
    EXPECT_GE(boot.ignored, 1);
    const auto reqs = sim.requests();
    EXPECT_EQ(count(reqs, 'E', 'X'), 1u);
    EXPECT_GE(count(reqs, 'O', 'O'), 2u);
    EXPECT_TRUE(log.contains("sdkJumpApp iRet=0"));
    // The application answers again.
    EXPECT_EQ(DeviceJuntoApp(), 0);
}

TEST_F(Probe, WrongBootKeyEndsTheProbeWithTheHandshakeResult) {
    auto& boot = sim.state<spsim::BootLoader>();
    boot.powerUpInBoot();
    boot.key1[0] ^= 0xFF;
    EXPECT_EQ(DeviceJuntoApp(), 254);
    EXPECT_EQ(SDK_COM_SPEED_115200, kAppRate);
    EXPECT_TRUE(boot.active);
    EXPECT_EQ(count(sim.requests(), 'E', 'X'), 0u);
}

TEST_F(Probe, SilentSpGivesTimeoutAfterTwentyHandshakes) {
    platform::testclock::enable(true);
    auto& boot = sim.state<spsim::BootLoader>();
    boot.powerUpInBoot();
    boot.rate = 9600;  // listens at a rate the probe never uses
    EXPECT_EQ(DeviceJuntoApp(), SDK_TIMEOUT);
    EXPECT_EQ(SDK_COM_SPEED_115200, kAppRate);
    // Counted on the library's side: every UART open flushes the pty, so a frame the simulator had
    // not read yet when the next attempt opened the port never reaches it.
    std::size_t handshakes = 0;
    for (const auto& line : log.lines()) handshakes += line == "[Len=14]Send Data =";
    EXPECT_EQ(handshakes, 20u);
    EXPECT_TRUE(log.contains("DeviceShakeHand_onBoot time out"));
}

}  // namespace
}  // namespace loadtest
