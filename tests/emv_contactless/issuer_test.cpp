// The issuer update after an online tap: the card is selected again, must be the card of the tap, and
// gets EXTERNAL AUTHENTICATE and the scripts; every failure is reported.
#include <gtest/gtest.h>

#include "emv_contactless/cl_fixture.h"
#include "nalvo/emv_trans.h"

namespace emvtest {
namespace {

// IAD byte 5 is 20, the card's request to go online; the tap must end with 80 for an issuer update
// to follow.
const char* kArqc =
    "gpo 77( 82( 20 00 ) 94( 08 01 01 01 10 01 02 00 18 01 01 00 ) 9F36( 00 05 ) 9F26( 11 22 33 44 55 66 77 88 ) "
    "9F10( 07 01 01 03 20 00 00 ) 57( ${PAN} D4 91 22 01 ) 9F6C( 00 00 ) 9F69( 01 11 22 33 44 00 00 00 ) )\n";

class IssuerUpdate : public ClFixture {
protected:
    // Leaves the state each update test starts from: a tap that went online, an issuer answer that
    // was accepted, and an empty command trace.
    void onlineTap(const std::string& extra = "") {
        insert("ppse_qpboc", std::string(kArqc) + extra);
        addClApp("A000000333010101");
        addCapk(chain, "A000000333");
        // TTQ byte 3 goes from 00 to 80, the reader's announcement that it can process issuer
        // updates.
        _gtEmvTransParam.ucReaderTTQ[2] |= 0x80;
        ASSERT_EQ(tap().result, 0x80);
        // 91 holds ten bytes, the eight-byte cryptogram and the response code 30 30. 72 holds 18:
        // the script identifier (7 bytes) and one 86 command (11 bytes with its header).
        const Bytes resp =
            fromHex("91 0A 11 22 33 44 55 66 77 88 30 30 72 12 9F 18 04 00 00 00 01 86 09 84 24 00 00 04 11 22 33 44");
        ASSERT_EQ(sdkEmvQIssuerUpdateIsNeed("00", resp.data(), static_cast<u32>(resp.size())), 1);
        // The checks that follow must see the commands of the update only, not those of the tap.
        card->received.clear();
    }
};

TEST_F(IssuerUpdate, SameCardGetsAuthenticationAndScripts) {
    onlineTap();
    EXPECT_EQ(sdkEmvQIssuerUpdateProcessing(), 0);
    EXPECT_TRUE(sent("00 82 00 00 0A 11 22 33 44 55 66 77 88 30 30"));
    EXPECT_TRUE(sent("84 24 00 00 04 11 22 33 44"));
    EXPECT_EQ(get(0x95), "00 00 00 00 00");
}

TEST_F(IssuerUpdate, AnotherCardGetsNothing) {
    onlineTap();
    // The same profile with another PAN, ending in 28, so the PAN record is what tells the two
    // cards apart.
    auto other = simcards::makeEmvCard(
        simcards::readEmvProfile("ppse_qpboc") + "\nrecord 1 1 5A( 47 61 73 90 01 01 00 28 ) 5F24( 49 12 31 )\n",
        chain);
    // Only the exchange slot changes, as when a second card is presented; the kernel keeps what it
    // holds from the first tap.
    _gtEmvCallback.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, other.get());
    EXPECT_EQ(sdkEmvQIssuerUpdateProcessing(), EMV_TEAR_OTHER_CARD);
    // INS 82 is EXTERNAL AUTHENTICATE, which must not reach a card that did not make the request.
    for (const auto& a : other->received) EXPECT_NE(a[1], 0x82);
}

TEST_F(IssuerUpdate, FailuresAreReported) {
    struct Row {
        const char* fault;
        s32 want;
    } rows[] = {{"fault extauth sw 6300\n", EMV_SW_REFUSED},
                {"fault extauth fail\n", EMV_EXCHANGE_ERR},
                {"fault select skip 2 fail\n", EMV_EXCHANGE_ERR}};
    for (const Row& r : rows) {
        onlineTap(r.fault);
        EXPECT_EQ(sdkEmvQIssuerUpdateProcessing(), r.want) << r.fault;
        EXPECT_FALSE(sent("84 24")) << r.fault;
    }
}

// The TTQ keeps byte 3 at 00 here, so even an answer with issuer authentication data asks for no
// update.
TEST_F(IssuerUpdate, NotNeededWithoutTheReaderAnnouncingIt) {
    const Bytes resp = fromHex("91 0A 11 22 33 44 55 66 77 88 30 30");
    EXPECT_EQ(sdkEmvQIssuerUpdateIsNeed("00", resp.data(), static_cast<u32>(resp.size())), 0);
}

}  // namespace
}  // namespace emvtest
