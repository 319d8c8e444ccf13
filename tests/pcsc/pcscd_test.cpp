// The card channel, the tool and the Java example through a real pcscd, with the simulator's
// cards in its vpcd readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/pcsc/channel.h"
#include "private_pcscd.h"
#include "support/hex.h"

namespace pcsctest {
namespace {
using hosts::pcsc::Channel;
using hosts::pcsc::Protocol;
using hosts::pcsc::Result;

const std::string kSelectPse = "00A404000E315041592E5359532E444446303100";
const std::string kPseFci = "6F 1A 84 0E 31 50 41 59 2E 53 59 53 2E 44 44 46 30 31 A5 08 88 01 01 5F 2D 02 65 6E 90 00";
// T=1 only, no historical bytes: TD1 = 01, TCK = 81.
const std::string kT1Atr = "3B800181";

class Pcscd : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = PrivatePcscd::unavailable(); !why.empty()) GTEST_SKIP() << why;
        daemon = &PrivatePcscd::shared();
        ASSERT_TRUE(daemon->ok()) << daemon->error();
    }
    void TearDown() override {
        if (daemon == nullptr) return;
        daemon->eject(0);
        daemon->eject(1);
    }
    void insert(const std::string& kind, const std::vector<std::string>& options = {}) {
        ASSERT_TRUE(daemon->insert(0, kind, options)) << daemon->log();
    }
    // One APDU through a fresh connection to reader 0.
    std::string send(Channel& channel, const std::string& command, Result want = Result::kOk) {
        const std::vector<std::uint8_t> cmd = testsupport::fromHex(command);
        std::uint8_t rsp[3088];
        std::size_t n = 0;
        EXPECT_EQ(channel.transmit(cmd.data(), cmd.size(), rsp, sizeof rsp, &n), want) << command;
        return testsupport::toHex(rsp, n);
    }

    PrivatePcscd* daemon = nullptr;
};

TEST_F(Pcscd, ReadersShowTheCardAndItsAtr) {
    insert("emv");
    std::vector<hosts::pcsc::ReaderState> readers;
    ASSERT_EQ(hosts::pcsc::listReaders(readers), Result::kOk);
    ASSERT_EQ(readers.size(), 2u);
    EXPECT_EQ(readers[0].name, kReader0);
    EXPECT_TRUE(readers[0].present);
    EXPECT_EQ(testsupport::toHex(readers[0].atr), "3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00");
    EXPECT_EQ(readers[1].name, kReader1);
    EXPECT_FALSE(readers[1].present);
    EXPECT_TRUE(readers[1].atr.empty());
}

TEST_F(Pcscd, ReaderIsFoundByNameOrIndexAndNothingElse) {
    std::string name;
    EXPECT_EQ(hosts::pcsc::findReader(kReader1, name), Result::kOk);
    EXPECT_EQ(name, kReader1);
    EXPECT_EQ(hosts::pcsc::findReader("0", name), Result::kOk);
    EXPECT_EQ(name, kReader0);
    for (const char* wrong : {"2", "Virtual PCD", "", "-1", "0x1", "99999999999999999999"})
        EXPECT_EQ(hosts::pcsc::findReader(wrong, name), Result::kNoReader) << wrong;
}

// The same select answered whole, whatever the card's way of answering it.
struct Style {
    const char* name;
    std::vector<std::string> options;
    Protocol protocol;
};
class CardStyles : public Pcscd, public ::testing::WithParamInterface<Style> {};

TEST_P(CardStyles, SelectIsAnsweredWhole) {
    insert("emv", GetParam().options);
    Channel channel;
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    EXPECT_EQ(channel.protocol(), GetParam().protocol);
    EXPECT_EQ(send(channel, kSelectPse), kPseFci);
}

INSTANTIATE_TEST_SUITE_P(Cases, CardStyles,
                         ::testing::Values(Style{"AnswersAtOnce", {}, Protocol::kT0},
                                           Style{"T0InOneGetResponse", {"--t0"}, Protocol::kT0},
                                           Style{"T0InChunksOfSeven", {"--t0", "7"}, Protocol::kT0},
                                           Style{"T0WithWrongLeCorrected", {"--t0", "--6c"}, Protocol::kT0},
                                           Style{"T1", {"--atr", kT1Atr}, Protocol::kT1},
                                           Style{"T1WithGetResponse", {"--atr", kT1Atr, "--t0", "9"}, Protocol::kT1}),
                         [](const ::testing::TestParamInfo<Style>& i) { return std::string(i.param.name); });

TEST_F(Pcscd, CardPulledAfterConnectIsNamed) {
    insert("emv", {"--pull-after", "1"});
    Channel channel;
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    EXPECT_EQ(send(channel, kSelectPse), kPseFci);
    send(channel, kSelectPse, Result::kCardRemoved);
    EXPECT_EQ(channel.lastFailure(), Result::kCardRemoved);
}

TEST_F(Pcscd, EmptyReaderAndUnknownReaderAreRefusedAtConnect) {
    Channel channel;
    EXPECT_EQ(channel.connect(kReader1), Result::kNoCard);
    EXPECT_EQ(channel.connect("Nobody's reader"), Result::kNoReader);
    EXPECT_FALSE(channel.connected());
    send(channel, kSelectPse, Result::kNotConnected);
}

TEST_F(Pcscd, KernelSlotDeliversIntoTheKernelsBuffer) {
    insert("emv", {"--t0", "5"});
    Channel channel;
    ASSERT_EQ(channel.connect("0"), Result::kNoReader) << "connect takes a name; findReader turns an index into one";
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    hosts::pcsc::bindKernelSlot(&channel);
    const std::vector<std::uint8_t> cmd = testsupport::fromHex(kSelectPse);
    std::uint8_t rsp[3088];
    std::uint32_t n = sizeof rsp;
    ASSERT_EQ(hosts::pcsc::kernelExchange(cmd.data(), static_cast<std::uint32_t>(cmd.size()), rsp, &n), 0);
    EXPECT_EQ(testsupport::toHex(rsp, n), kPseFci);
    // A buffer smaller than the answer: refused, the reason kept.
    n = 10;
    EXPECT_EQ(hosts::pcsc::kernelExchange(cmd.data(), static_cast<std::uint32_t>(cmd.size()), rsp, &n), -1);
    EXPECT_EQ(channel.lastFailure(), Result::kTooLong);
    hosts::pcsc::bindKernelSlot(nullptr);
}

}  // namespace
}  // namespace pcsctest
