// Boot-loader commands, handshake and firmware download through a real pty against the
// virtual SP's boot loader, and the external-port twins against a second SP behind the port.
#include <gtest/gtest.h>

#include <numeric>

#include "link/exchange.h"
#include "link/link_fixture.h"
#include "spsim/families.h"
#include "spsim/load.h"
#include "tarvix/load.h"

namespace loadtest {
namespace {

using linktest::UartLink;
using spsim::Bytes;
using testsupport::toHex;

Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return b;
}

std::string codes(const std::vector<Bytes>& frames) {
    std::string s;
    for (const Bytes& f : frames) {
        if (f.size() < 5) continue;
        if (!s.empty()) s += ' ';
        s += static_cast<char>(f[3]);
        s += static_cast<char>(f[4]);
    }
    return s;
}

struct Update {
    std::size_t size;
    std::vector<std::size_t> blocks;
    const char* sizeField;
};
const Update kUpdates[] = {
    {2048, {1024, 1024}, "00 00 08 00"},
    {2049, {1024, 1024, 1}, "00 00 08 01"},
};

class FirmwareUpdate : public UartLink, public ::testing::WithParamInterface<Update> {};

TEST_P(FirmwareUpdate, ImageArrivesInBlocksIsCheckedAndTheSpReturnsToItsApplication) {
    const Update& u = GetParam();
    const Bytes image = pattern(u.size);
    ASSERT_EQ(sdkUpdateFirmware(static_cast<u32>(image.size()), image.data()), 0);
    const auto& boot = sim.state<spsim::BootLoader>();
    EXPECT_EQ(boot.firmware, image);
    EXPECT_EQ(boot.installedBlocks, u.blocks);
    EXPECT_FALSE(boot.active);
    EXPECT_EQ(boot.installs, 1);
    const auto reqs = sim.requests();
    std::string expected = "JU AP LE";
    for (std::size_t i = 0; i < u.blocks.size(); ++i) expected += " DA";
    EXPECT_EQ(codes(reqs), expected + " EX");
    EXPECT_EQ(toHex(reqs[2].data() + 5, 4), u.sizeField);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirmwareUpdate, ::testing::ValuesIn(kUpdates),
                         [](const auto& info) { return std::to_string(info.param.size); });

TEST_F(UartLink, SizeIsSentBigEndianAndAnEmptyLoadSendsNothing) {
    ASSERT_EQ(sdkJumpBoot(), 0);
    ASSERT_EQ(sdkLoadType(), 0);
    ASSERT_EQ(sdkLoadSize(74565), 0);
    EXPECT_EQ(toHex(sim.requests().back().data() + 3, 6), "4C 45 00 01 23 45");
    sim.clearRequests();
    EXPECT_EQ(LoadFirmwareData(0, nullptr), 0);
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(UartLink, IncompleteImageFailsTheCheckAndLeavesTheSpInItsBootLoader) {
    const Bytes image = pattern(10);
    ASSERT_EQ(sdkJumpBoot(), 0);
    ASSERT_EQ(sdkLoadFontType(), 0);
    ASSERT_EQ(sdkLoadSize(10), 0);
    ASSERT_EQ(sdkLoadData(5, image.data()), 0);
    EXPECT_EQ(sdkCheckData(), SDK_LOADERR_BASE - 4);
    EXPECT_TRUE(sim.state<spsim::BootLoader>().active);
    // The host repeats the update from the start.
    EXPECT_EQ(sdkUpdateFirmware(10, image.data()), 0);
    EXPECT_EQ(sim.state<spsim::BootLoader>().firmware, image);
}

TEST_F(UartLink, CommandsOutsideTheBootLoaderMapTheApplicationsRefusal) {
    EXPECT_EQ(sdkLoadType(), SDK_LOADERR_BASE - spsim::kUnknownStatus);
    EXPECT_EQ(sdkCheckData(), SDK_LOADERR_BASE - spsim::kUnknownStatus);
}

// Wrong boot keys on the SP's side: the first stands for a wrong K1, the second for a wrong K2.
struct Keys {
    const char* name;
    bool wrongFirst;
    bool wrongSecond;
    s32 result;
    std::size_t requests;
};
const Keys kKeys[] = {
    {"matching", false, false, 0, 2},
    {"wrongFirstKeyFailsTheEcho", true, false, 254, 1},
    {"wrongSecondKeyIsRefusedBySp", false, true, SDK_LOADERR_BASE - 5, 2},
};

class Handshake : public UartLink, public ::testing::WithParamInterface<Keys> {};

TEST_P(Handshake, BothKeysMustMatchTheBootLoaders) {
    auto& boot = sim.state<spsim::BootLoader>();
    boot.powerUpInBoot();
    boot.rate = 0;                                    // this test is about keys, not bit rates
    if (GetParam().wrongFirst) boot.key1[0] ^= 0x02;  // not a parity bit, which DES ignores
    if (GetParam().wrongSecond) boot.key2[15] ^= 0x80;
    EXPECT_EQ(DeviceShakeHand(), GetParam().result);
    EXPECT_EQ(sim.requestCount(), GetParam().requests);
    EXPECT_EQ(boot.shaken, GetParam().result == 0);
    // The handshake blocks never reach the log.
    EXPECT_TRUE(log.contains("**"));
    EXPECT_FALSE(log.contains("4F 4F"));
}

INSTANTIATE_TEST_SUITE_P(Keys, Handshake, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// A second virtual SP behind the external port: packages sent through 0C 35 are its request
// frames, and its answers come back through 0C 36.
class BehindPort : public UartLink {
protected:
    void SetUp() override {
        UartLink::SetUp();
        far.state<spsim::BootLoader>().active = true;
        sim.on(0x0C, 0x35, [this](spsim::Sim& s, const spsim::Command& c, Bytes& body) {
            body = {0x00, 0x10, 0x00};  // 4096 bytes free
            if (c.data.size() <= 2) return;
            Bytes pkg(c.data.begin() + 2, c.data.end());
            spsim::Outgoing out = far.respond(pkg);
            if (out.answer) s.state<spsim::ExternalPort>().polls.push_back(out.frame);
        });
        // The drain after enabling finds nothing pending.
    }
    spsim::Sim far;
};

TEST_F(BehindPort, CommandsTravelThroughThePortWhichIsDisabledAfterwards) {
    const Bytes image = pattern(300);
    EXPECT_EQ(sdkJumpBootT(), 0);
    EXPECT_EQ(sdkLoadTypeT(), 0);
    EXPECT_EQ(sdkLoadSizeT(300), 0);
    EXPECT_EQ(sdkLoadDataT(300, image.data()), 0);
    EXPECT_EQ(sdkCheckDataT(), 0);
    EXPECT_EQ(far.state<spsim::BootLoader>().firmware, image);
    EXPECT_EQ(codes(far.requests()), "JU AP LE DA EX");
    EXPECT_FALSE(sim.state<spsim::ExternalPort>().enabled);
    // The far boot loader's refusal maps like a direct one.
    EXPECT_EQ(sdkCheckDataT(), SDK_LOADERR_BASE - spsim::kUnknownStatus);
}

TEST_F(BehindPort, HandshakeRunsThroughThePortWithItsBlocksHidden) {
    EXPECT_EQ(DeviceShakeHandT(), 0);
    EXPECT_TRUE(far.state<spsim::BootLoader>().shaken);
    EXPECT_FALSE(sim.state<spsim::ExternalPort>().enabled);
    EXPECT_FALSE(log.contains("4F 4F"));
    // Neither enciphered block reaches the log, in the tunnelled frame or in the package carrying it.
    const auto frames = far.requests();
    ASSERT_EQ(frames.size(), 2u);
    for (const Bytes& f : frames) EXPECT_FALSE(log.contains(toHex(f.data() + 5, 8))) << toHex(f);
    EXPECT_TRUE(log.contains("**"));
    far.state<spsim::BootLoader>().key1[3] ^= 0x10;
    EXPECT_EQ(DeviceShakeHandT(), 254);
    EXPECT_FALSE(sim.state<spsim::ExternalPort>().enabled);
}

TEST_F(BehindPort, EnableFailureIsReturnedAndThePortDisabled) {
    int sets = 0;
    sim.on(0x0C, 0x34, [&sets](spsim::Sim& s, const spsim::Command& c, Bytes& body) {
        ++sets;
        s.state<spsim::ExternalPort>().enabled = c.data.size() >= 1 && c.data[0] == 1;
        body = {static_cast<std::uint8_t>(c.data[0] == 1 ? 0x07 : 0x00)};
    });
    EXPECT_EQ(sdkJumpBootT(), -7);
    EXPECT_EQ(DeviceShakeHandT(), -7);
    EXPECT_EQ(sets, 4);
    EXPECT_EQ(far.requestCount(), 0u);
}

}  // namespace
}  // namespace loadtest
