// Whole transactions on the payment profiles behind the simulator's contact slot: the kernel's default
// exchange through the device library over a real pty, the simulator's issuer answering online.
#include <gtest/gtest.h>

#include "emv_contact/pay_fixture.h"
#include "hosts/virtual_terminal.h"
#include "simcards/readers.h"
#include "tarvix/icc.h"
#include "tarvix/system.h"

namespace emvtest {
namespace {

struct DevicePayCase {
    const char* name;
    const char* profile;
    const char* amount;
    const char* issuer;  // null: no online answer expected
    Outcome want;
};

class DevicePay : public PayFixture,
                  protected hosts::VirtualTerminal,
                  public ::testing::WithParamInterface<DevicePayCase> {
protected:
    void SetUp() override {
        PayFixture::SetUp();
        ASSERT_EQ(boot(), 0);
    }
    void TearDown() override {
        stopSp();
        PayFixture::TearDown();
    }
};

TEST_P(DevicePay, WholeTransactionOverTheContactSlot) {
    const DevicePayCase& c = GetParam();
    insert(c.profile);
    addCapk(chain, "A000000003");
    addPayApp();
    amount(c.amount);
    simcards::issuer::Host host;
    host.imk = simcards::hex(simcards::issuer::kTestImk);
    // Only the text "unblock" changes the run, by queueing a PIN unblock script. Null and empty
    // text set up the same host; whether the issuer was asked shows in the expected outcome, where
    // a second GAC follows GAC 80.
    if (c.issuer != nullptr && std::string(c.issuer) == "unblock")
        host.scripts.push_back({0x72, 0x11, {simcards::issuer::pinUnblock()}});
    // The lambda refers to the local host, so it is valid only while this test body runs. EmvTrans
    // reaches it through the online callback that PayFixture installs.
    gPayer.online = [&host] { return askIssuer(host); };
    // The slot shares ownership from here and the fixture's card is null until it is borrowed back
    // for collect().
    std::shared_ptr<simcards::Card> slotCard(card.release());
    {
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        sim.state<simcards::ContactSlots>().insert(simcards::ContactSlots::kCustomer, slotCard);
    }
    ASSERT_EQ(sdkIccPowerOn(0), 0);
    u8 atr[SDK_ICC_ATR_MAX];
    s32 atrLen = 0;
    ASSERT_EQ(sdkIccReset(0, &atrLen, atr), 0);
    // Replaces the direct exchange that insert() set, so this line must stay after it and before
    // EmvTrans.
    _gtEmvCallback.EmvCbExchangeApdu = ExchangeApdu;
    // A marker that none of the expected outcomes contains, so a result left unwritten fails the
    // comparison.
    u8 result = 0xEE;
    const s32 r = EmvTrans(nullptr, nullptr, &result);
    // The card went to the slot: its commands are read from there.
    card.reset(static_cast<simcards::EmvCard*>(slotCard.get()));
    // collect() lists the commands through the fixture's card, which for this call points at an
    // object slotCard also owns. The release that follows is essential: without it both owners
    // would delete the card.
    const Outcome got = collect(r, result);
    (void)card.release();
    EXPECT_EQ(got, c.want);
}

// Amounts are in minor units against addPayApp's floor limit of 100,000. 800 stays below it and is
// approved offline; 200,000 exceeds it, which sets 80 in the fourth TVR byte. The decline case
// exceeds it too, but the terminal asks for GAC 00 at once, so no online step follows.
const DevicePayCase kCases[] = {
    {"offline_approval",
     "pay_offline",
     "000000000800",
     nullptr,
     {0, 0x40, "59 31", "00 00 00 00 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 40"}},
    {"online_approval_by_the_issuer",
     "pay_online",
     "000000200000",
     "",
     {0, 0x40, "30 30", "00 00 00 80 00", "F8 00", "41 03 02", "", "VERIFY 80, GAC 80, GAC 40"}},
    {"online_approval_with_a_script",
     "pay_scripts",
     "000000200000",
     "unblock",
     {0, 0x40, "30 30", "00 00 00 80 00", "FC 00", "41 03 02", "20 00 00 00 11", "VERIFY 80, GAC 80, GAC 40"}},
    {"offline_decline",
     "pay_decline",
     "000000200000",
     nullptr,
     {0, 0x00, "5A 31", "00 00 00 80 00", "E8 00", "41 03 02", "", "VERIFY 80, GAC 00"}},
};
INSTANTIATE_TEST_SUITE_P(Sim, DevicePay, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace emvtest
