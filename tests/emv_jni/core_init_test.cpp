// The native EmvCoreInit of a terminal that answers: it registers the bridge's default callbacks and
// leaves EmvTrans's host record to the native host that set it (only the Java entry installs the bridge's).
#include <gtest/gtest.h>

#include "emv_contact/pay_fixture.h"
#include "hosts/virtual_terminal.h"
#include "nalvo/emv_host.h"

namespace emvtest {
namespace {
constexpr s32 kNativeAnswer = 77;
int gConfirmations = 0;
s32 confirmNative(const char*) {
    ++gConfirmations;
    return kNativeAnswer;
}
s32 onlineNative() { return -1; }

class CoreInit : public PayFixture, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        PayFixture::SetUp();
        describeBoard();
        ASSERT_TRUE(startSp());
    }
    void TearDown() override {
        stopSp();
        PayFixture::TearDown();
    }
};

TEST_F(CoreInit, KeepsTheNativeHostsRecord) {
    insert("pay_dda");
    addCapk(chain, "A000000003");
    addPayApp();
    amount("000000001000");
    gConfirmations = 0;
    const EmvTransHost native{confirmNative, onlineNative};
    sdkEmvSetTransHost(&native);
    EmvCoreInit();
    // The bridge's defaults are in; the card stays behind the exchange slot.
    _gtEmvCallback.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, card.get());
    u8 result = 0xEE;
    EXPECT_EQ(EmvTrans(nullptr, nullptr, &result), kNativeAnswer);
    EXPECT_EQ(gConfirmations, 1);
}
}  // namespace
}  // namespace emvtest
