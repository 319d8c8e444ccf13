// PayPass taps through skdEmvQTrans: M/Chip with CDA on a single GENERATE AC, and mag-stripe with
// COMPUTE CRYPTOGRAPHIC CHECKSUM and the Track 2 rebuilt from the card's bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "emv_contactless/cl_fixture.h"

namespace emvtest {
namespace {

// Fills in what a PayPass application needs beyond the common record, for M/Chip and mag-stripe
// alike. The rows that need a different terminal call it first and then change single fields.
void paypassApp(EmvAppListRec& r) {
    r.ucPayPassTermType = 0x22;
    std::memcpy(r.ucTermCapNoCVMReq, "\xE0\x08\x08", 3);
    std::memcpy(r.ucTermCapCVMReq, "\xE0\x28\x08", 3);
    r.MagStripeInd = 1;
    std::memcpy(r.ucMagStripeVer, "\x00\x01", 2);
    // A length byte, then the list itself: three bytes asking for 9F6A, the unpredictable number,
    // with length 4.
    r.ucUdol[0] = 3;
    std::memcpy(r.ucUdol + 1, "\x9F\x6A\x04", 3);
}

// One tap: the card's profile with its extra lines, an optional change to the terminal, and the
// expected return, outcome and 8A.
struct PayCase {
    const char* name;
    const char* profile;
    std::string extra;
    void (*setup)();
    s32 ret;
    u8 result;
    const char* arc;
    const char* sent = "";     // fragment the card must have seen
    const char* notSent = "";  // and one it must not
};

class PayPass : public ClFixture, public ::testing::WithParamInterface<PayCase> {};

TEST_P(PayPass, Outcome) {
    const PayCase& c = GetParam();
    insert(c.profile, c.extra);
    addClApp("A0000000041010", {}, paypassApp);
    addCapk(chain, "A000000004");
    // Runs after the standard application is stored, so that a row can delete it and store its
    // own.
    if (c.setup) c.setup();
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, c.ret);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(get(0x8A), c.arc);
    // The tap starts with type 1, so this shows that selection changed it, in the failing rows
    // too.
    EXPECT_EQ(_gtEmvTransParam.ucTransKernalType, EMV_CL_KERNEL_PAYPASS);
    // An empty fragment means that the row makes no such check.
    if (*c.sent) {
        EXPECT_TRUE(sent(c.sent)) << c.sent << " in " << ::testing::PrintToString(trace());
    }
    if (*c.notSent) {
        EXPECT_FALSE(sent(c.notSent)) << c.notSent << " in " << ::testing::PrintToString(trace());
    }
}

// Above the floor limit of 50000 and below the transaction limit of 100000, so the terminal asks
// for an ARQC instead of a TC.
void overFloor() { ClFixture::setAmount(60000); }
// For a refund the terminal asks for an AAC (P1 00), and the row still expects outcome 40: the AAC
// is not a decline here.
void refund() { _gtEmvTransParam.ucTransType = 0x20; }
void noMagStripe() {
    // The table is emptied first, so that the changed record is the only one for this AID.
    DeleteAppListRecFile();
    ClFixture::addClApp("A0000000041010", {}, [](EmvAppListRec& r) {
        paypassApp(r);
        r.MagStripeInd = 0;
    });
}
void udolWithoutUn() {
    DeleteAppListRecFile();
    ClFixture::addClApp("A0000000041010", {}, [](EmvAppListRec& r) {
        paypassApp(r);
        // The list keeps its length but asks for 9F37 in place of 9F6A, so the checksum would not
        // cover the number that goes into the track; the row ends before 80 2A is sent.
        r.ucUdol[0] = 3;
        std::memcpy(r.ucUdol + 1, "\x9F\x37\x04", 3);
    });
}

// Outcome 40 goes with 8A 59 31 (Y1), 80 with 00 00 and 00 with 5A 31 (Z1). The bitmap rows count
// bits: 9F65 00 70 has three places for CVC3 digits, and 00 30 has two, which is refused. 9F66 03
// FF has ten places; less one ATC digit that leaves nine for the random number, also refused,
// while 00 0E leaves two. The card UDOL row expects Lc 0A: four bytes of 9F6A and six of 9F02.
const PayCase kPayCases[] = {
    // GENERATE AC asks TC with CDA (P1 50) and the first AFL entry is never read.
    {"mchip_tc_with_valid_cda", "paypass_mchip", "", nullptr, 0, 0x40, "59 31", "80 AE 50 00", "00 B2 01 0C"},
    {"mchip_signed_arqc_returned_tc", "paypass_mchip", "signed-cid 80\n", nullptr, 0, 0x80, "00 00"},
    {"mchip_bad_cda_declines", "paypass_mchip", "dyn 11 22\nsigned-cid 00\n", nullptr, 0, 0x00, "5A 31"},
    {"mchip_arqc_without_cda", "paypass_mchip", "", overFloor, 0, 0x80, "00 00", "80 AE 80 00"},
    {"mchip_aac_asked_tc_returned", "paypass_mchip",
     "gac-cid 40\nrecord 2 1 5A( ${PAN} ) 5F24( 49 12 31 ) 5F34( 01 ) 8C( 9F 02 06 9F 37 04 ) 9F4A( 82 ) 9F0E( 00 00 "
     "00 "
     "80 00 )\n",
     overFloor, EMV_FLOW_ERR, 0x00, "5A 31"},
    {"mchip_refund_aac", "paypass_mchip", "", refund, 0, 0x40, "59 31", "80 AE 00 00"},
    {"mchip_amount_above_limit", "paypass_mchip", "", [] { ClFixture::setAmount(100001); }, EMV_PAYPASS_LIMIT, 0x00,
     "5A 31", "", "80 A8"},
    {"mchip_missing_sda_tag_list", "paypass_mchip",
     "record 2 1 5A( ${PAN} ) 5F24( 49 12 31 ) 8C( 9F 02 06 9F 37 04 )\n", nullptr, EMV_DATA_ERR, 0x00, "5A 31", "",
     "80 AE"},
    // A checksum the issuer verifies: online, not declined.
    {"ms_checksum_goes_online", "paypass_ms", "", nullptr, 0, 0x80, "00 00", "80 2A 8E 80 04"},
    {"ms_ccc_refused", "paypass_ms", "ccc-sw 6985\n", nullptr, EMV_MS_CCC_SW_ERR, 0x00, "5A 31"},
    {"ms_ccc_not_77", "paypass_ms", "ccc 70( 9F61( 01 23 ) 9F36( 00 10 ) )\n", nullptr, EMV_MS_NOT_77_ERR, 0x00,
     "5A 31"},
    {"ms_ccc_without_cvc3", "paypass_ms", "ccc 77( 9F36( 00 10 ) )\n", nullptr, EMV_MS_NO_CVC3_ERR, 0x00, "5A 31"},
    {"ms_card_udol_with_9f6a", "paypass_ms",
     "record 1 1 9F6B( 54 13 33 90 00 00 15 13 D4 91 22 01 00 00 00 00 00 ) 9F65( 00 70 ) 9F66( 00 0E ) 9F67( 01 ) "
     "9F69( 9F 6A 04 9F 02 06 )\n",
     nullptr, 0, 0x80, "00 00", "80 2A 8E 80 0A"},
    {"ms_udol_without_9f6a", "paypass_ms", "", udolWithoutUn, EMV_DATA_ERR, 0x00, "5A 31", "", "80 2A"},
    {"ms_indicator_off_reads_nothing", "paypass_ms", "", noMagStripe, EMV_DATA_ERR, 0x00, "5A 31", "", "00 B2"},
    {"ms_two_pcvc3_bits", "paypass_ms",
     "record 1 1 9F6B( 54 13 33 90 00 00 15 13 D4 91 22 01 00 00 00 00 00 ) 9F65( 00 30 ) 9F66( 00 0E ) 9F67( 01 )\n",
     nullptr, EMV_DATA_ERR, 0x00, "5A 31", "", "80 2A"},
    {"ms_nine_un_digits", "paypass_ms",
     "record 1 1 9F6B( 54 13 33 90 00 00 15 13 D4 91 22 01 00 00 00 00 00 ) 9F65( 00 70 ) 9F66( 03 FF ) 9F67( 01 )\n",
     nullptr, EMV_DATA_ERR, 0x00, "5A 31", "", "80 2A"},
    {"ms_track1_pan_differs", "paypass_ms",
     "record 1 1 9F6B( 54 13 33 90 00 00 15 13 D4 91 22 01 00 00 00 00 00 ) 9F65( 00 70 ) 9F66( 00 0E ) 9F67( 01 ) "
     "56( \"B5413339000001514^CARD/TEST^4912201000000000000\" ) 9F62( 00 00 00 00 00 70 ) 9F63( 00 00 00 00 00 0E ) "
     "9F64( 01 )\n",
     nullptr, EMV_DATA_ERR, 0x00, "5A 31", "", "80 2A"},
};
INSTANTIATE_TEST_SUITE_P(Kernel2, PayPass, ::testing::ValuesIn(kPayCases),
                         [](const auto& i) { return std::string(i.param.name); });

using MagStripe = ClFixture;

// The worked example: ten zero digits, PCVC3 00 70, PUNATC 00 0E, NATC 1, CVC3 291, UN 57, ATC 16.
TEST_F(MagStripe, DiscretionaryDataOfTheWorkedExample) {
    // 9F66 and 9F61 have a second meaning for mag-stripe cards, PUNATC and CVC3. The rows that
    // normally own the tags must step aside before the values are set, or the values would land in
    // the wrong rows.
    ASSERT_TRUE(dict::renameRow(TTQ_9F66, 0xFF66));
    ASSERT_TRUE(dict::renameRow(CARDHOLDER_ID_NUM_9F61, 0xFF61));
    ASSERT_EQ(set(0x9F65, "00 70"), 0);
    ASSERT_EQ(set(0x9F66, "00 0E"), 0);
    ASSERT_EQ(set(0x9F61, "01 23"), 0);
    ASSERT_EQ(set(0x9F6A, "00 00 00 57"), 0);
    ASSERT_EQ(set(0x9F36, "00 10"), 0);
    char d[] = "0000000000";
    EXPECT_EQ(BuildTrack2DiscretData(d, 10, 2), 0);
    // Bit 0 stands for the last digit. 00 70 marks bits 6 to 4, which take 291, the decimal value
    // of 01 23. 00 0E marks bits 3 to 1, which take 6, the last digit of ATC 16, and then 57. The
    // final 2 is the number of random digits.
    EXPECT_STREQ(d, "0002916572");
    // The dictionary outlives the test, so both tags go back to their usual rows.
    dict::renameRow(TTQ_9F66, 0x9F66);
    dict::renameRow(CARDHOLDER_ID_NUM_9F61, 0x9F61);
}

TEST_F(MagStripe, PlacementArguments) {
    char d[] = "0000";
    const u8 bm[] = {0x0F};
    EXPECT_EQ(SetDataReferBitmap(0, nullptr, 4, bm, 1, "1", 1, 0), -1);
    EXPECT_EQ(SetDataReferBitmap(0, d, 0, bm, 1, "1", 1, 0), -1);
    // Three kinds of refusal, each with its own code: a null or empty target gives -1, a first
    // argument of 3 gives -2 and a negative last argument gives -3.
    EXPECT_EQ(SetDataReferBitmap(3, d, 4, bm, 1, "1", 1, 0), -2);
    EXPECT_EQ(SetDataReferBitmap(1, d, 4, bm, 1, "1", 1, -1), -3);
    // All four digits are marked. The last argument, 1, passes over the first of them, so 12 fills
    // the second and third and the fourth stays 0.
    EXPECT_EQ(SetDataReferBitmap(2, d, 4, bm, 1, "12", 2, 1), 0);
    EXPECT_STREQ(d, "0120");
    EXPECT_EQ(GetDataNoZeroBitNum(bm, 1), 4);
    EXPECT_EQ(GetDataNoZeroBitNum(nullptr, 1), -1);
}

// The rebuilt Track 2 carries CVC3, two random digits 1-9 and the ATC where the bitmaps say.
TEST_F(MagStripe, TrackRebuiltAfterTheChecksum) {
    insert("paypass_ms");
    addClApp("A0000000041010", {}, paypassApp);
    addCapk(chain, "A000000004");
    ASSERT_EQ(tap().ret, 0);
    const std::string t = get(0x9F6B);
    // The layout of the worked example: 000, CVC3 291, ATC digit 6, two random digits and the
    // count 2. The random digits differ from run to run, hence a pattern and not a fixed string.
    EXPECT_TRUE(std::regex_match(t, std::regex("54 13 33 90 00 00 15 13 D4 91 22 01 00 02 91 6[1-9] [1-9]2"))) << t;
}

}  // namespace
}  // namespace emvtest
