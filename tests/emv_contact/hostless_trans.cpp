// A kernel that no host has given its record, in a program of its own so that no other test has set
// one first: EmvTrans reads the card and then finds nobody to confirm the card number.
#include <gtest/gtest.h>

#include "emv_contact/pay_fixture.h"

namespace emvtest {
namespace {
class Hostless : public PayFixture {
protected:
    // The contact terminal and the cardholder's callbacks, without a host record.
    void SetUp() override { ContactFixture::SetUp(); }
};

TEST_F(Hostless, EmvTransStopsAtTheCardNumberWithTheCallbackError) {
    insert("pay_dda");
    addCapk(chain, "A000000003");
    addPayApp();
    amount("000000001000");
    u8 result = 0xEE;
    EXPECT_EQ(EmvTrans(nullptr, nullptr, &result), EMV_CALLBACK_ERR);
    EXPECT_TRUE(sent("00 B2 01"));  // the records were read, the number is there to confirm
    EXPECT_EQ(commands(), "");      // nothing verified, no cryptogram asked for
    EXPECT_NE(result, EMV_TRANS_ONLINE);
}
}  // namespace
}  // namespace emvtest
