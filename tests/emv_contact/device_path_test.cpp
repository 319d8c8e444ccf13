// The same cards behind the simulator's contact slot: the kernel's default exchange goes through the
// device library (sdkIccExchangeAPDU) over a real pty to the virtual SP.
#include <gtest/gtest.h>

#include "emv_contact/contact_fixture.h"
#include "hosts/virtual_terminal.h"
#include "simcards/readers.h"
#include "tarvix/icc.h"
#include "tarvix/system.h"

namespace emvtest {
namespace {

struct DeviceCase {
    const char* name;
    const char* profile;
    const char* extra;
    Steps want;
    const char* tvr;
    const char* tsi;
};

class DevicePath : public ContactFixture,
                   protected hosts::VirtualTerminal,
                   public ::testing::WithParamInterface<DeviceCase> {
protected:
    // The terminal is booted once the kernel state is ready; TearDown goes the other way and stops
    // the SP before the fixture's state is cleared.
    void SetUp() override {
        ContactFixture::SetUp();
        ASSERT_EQ(boot(), 0);
    }
    void TearDown() override {
        stopSp();
        ContactFixture::TearDown();
    }
};

TEST_P(DevicePath, StepsOverTheContactSlot) {
    const DeviceCase& c = GetParam();
    insert(c.profile, c.extra);
    // Ownership moves from the fixture to a pointer shared with the slot. card is null from here
    // on, so trace() and sent() must not be used; the checks go through slotCard.
    std::shared_ptr<simcards::Card> slotCard(card.release());
    {
        // The slot table is shared with the running simulator, so it is changed only under the
        // simulator's mutex.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        sim.state<simcards::ContactSlots>().insert(simcards::ContactSlots::kCustomer, slotCard);
    }
    ASSERT_EQ(sdkIccPowerOn(0), 0);
    u8 atr[SDK_ICC_ATR_MAX];
    s32 atrLen = 0;
    ASSERT_EQ(sdkIccReset(0, &atrLen, atr), 0);
    addApp("A0000000031010");
    addCapk(chain);
    // Has to follow insert(), which points the exchange at the directly plugged card and would
    // bypass the device library.
    _gtEmvCallback.EmvCbExchangeApdu = ExchangeApdu;
    const Steps got = runToOda();
    EXPECT_EQ(got.select, c.want.select);
    EXPECT_EQ(got.init, c.want.init);
    EXPECT_EQ(got.read, c.want.read);
    EXPECT_EQ(got.oda, c.want.oda);
    EXPECT_EQ(get(0x95), c.tvr);
    EXPECT_EQ(get(0x9B), c.tsi);
    // The cast holds because insert() made this card as an EmvCard. A nonempty list shows that
    // commands really reached the card in the slot.
    const auto* emv = static_cast<const simcards::EmvCard*>(slotCard.get());
    EXPECT_FALSE(emv->received.empty());
}

// The four numbers are select, init, read and oda. In gpo_refused init gives -4, so read and oda
// keep their initial 1.
const DeviceCase kDeviceCases[] = {
    {"directory_and_dda", "pse_dda", "", {0, 0, 0, 0}, "00 00 00 00 00", "80 00"},
    {"list_and_cda_key", "list_cda", "", {0, 0, 0, 0}, "00 00 00 00 00", "00 00"},
    {"gpo_refused", "list_cda", "fault gpo sw 6A81", {0, -4, 1, 1}, "00 00 00 00 00", "00 00"},
    {"exchange_failure_on_a_record", "pse_dda", "fault read skip 2 fail", {0, 0, -1, 1}, "00 00 00 00 00", "00 00"},
};
INSTANTIATE_TEST_SUITE_P(Sim, DevicePath, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace emvtest
