// Taps against cards in the simulator's contactless field: the kernel's default exchange goes through
// the device library (sdkRfExchangeAPDU) over a real pty to the virtual SP.
#include <gtest/gtest.h>

#include "emv_contactless/cl_fixture.h"
#include "hosts/virtual_terminal.h"
#include "simcards/readers.h"
#include "tarvix/rf.h"
#include "tarvix/system.h"

namespace emvtest {
namespace {

// The profile name and extra script lines build the card, and rid is the first five bytes of aid,
// under which the CA key is filed: A000000333010101 gives A000000333.
struct FieldCase {
    const char* name;
    const char* profile;
    const char* extra;
    const char* aid;
    const char* rid;
    s32 ret;
    u8 result;
};

class Field : public ClFixture, protected hosts::VirtualTerminal, public ::testing::WithParamInterface<FieldCase> {
protected:
    void SetUp() override {
        ClFixture::SetUp();
        ASSERT_EQ(boot(), 0);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the SP started by boot() stops before the contactless fixture
        // below it is torn down.
        stopSp();
        ClFixture::TearDown();
    }
};

TEST_P(Field, TapOverTheDeviceLibrary) {
    const FieldCase& c = GetParam();
    insert(c.profile, c.extra);
    // Ownership leaves the fixture here, so card is null from now on. The field and this test
    // share the object, which keeps the received list readable after the tap.
    std::shared_ptr<simcards::Card> fieldCard(card.release());
    {
        // The lock covers only the insertion; the block ends it before the device library calls
        // that the virtual SP has to serve.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        sim.state<simcards::RfField>().insert(fieldCard);
    }
    ASSERT_EQ(sdkRfPowerOn(), 0);
    u8 type = 0, uidLen = 0, infoLen = 0, uid[SDK_RF_UID_MAX], info[SDK_RF_UID_MAX], ats[SDK_RF_ATS_MAX];
    s32 atsLen = 0;
    ASSERT_EQ(sdkRfSearchCard(0, &type, &uidLen, uid, &infoLen, info), 0);
    ASSERT_EQ(sdkRfCpuReset(&atsLen, ats), 0);
    addClApp(c.aid, {}, [](EmvAppListRec& r) {
        r.ucPayPassTermType = 0x22;
        std::memcpy(r.ucTermCapNoCVMReq, "\xE0\x08\x08", 3);
        std::memcpy(r.ucTermCapCVMReq, "\xE0\x28\x08", 3);
    });
    addCapk(chain, c.rid);
    // Must come after insert() and before tap(): the kernel's own exchange function takes the
    // slot, so APDUs travel through the library to the card activated above.
    _gtEmvCallback.EmvCbExchangeApdu = ExchangeApdu;
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, c.ret);
    EXPECT_EQ(o.result, c.result);
    const auto* emv = static_cast<const simcards::EmvCard*>(fieldCard.get());
    EXPECT_FALSE(emv->received.empty()) << "the card in the field was reached";
}

// Result 0x40 is an offline approval and 0x80 an online request. The last row's refused GPO sends
// the customer to another interface with result 0x00.
const FieldCase kFieldCases[] = {
    {"qpboc_offline_approval", "ppse_qpboc", "", "A000000333010101", "A000000333", 0, 0x40},
    {"qpboc_online_request", "ppse_ties", "", "A000000333010102", "A000000333", 0, 0x80},
    {"paypass_mchip_cda", "paypass_mchip", "", "A0000000041010", "A000000004", 0, 0x40},
    {"gpo_refused", "ppse_qpboc", "fault gpo sw 6A81", "A000000333010101", "A000000333", EMV_OTHER_INTERFACE, 0x00},
};
INSTANTIATE_TEST_SUITE_P(Sim, Field, ::testing::ValuesIn(kFieldCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace emvtest
