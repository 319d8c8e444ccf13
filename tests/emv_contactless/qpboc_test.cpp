// Whole taps through skdEmvQTrans with a virtual qPBOC card behind the exchange slot: one row per
// card answer and terminal set-up, checked on the return, the outcome, the CVM, 9F27, 8A and the
// commands the card was sent.
#include <gtest/gtest.h>

#include "emv_contactless/cl_fixture.h"

namespace emvtest {
namespace {

// A GPO answer of the ppse_qpboc card with the card's decision in IAD byte 5, a CTQ and its 9F69.
std::string gpo(const std::string& iad5, const std::string& ctq = "00 00",
                const std::string& auth = "9F69( 01 11 22 33 44 00 00 00 )", const std::string& more = "") {
    // The AFL (94) names four records: SFI 1 record 1, which is also signed offline data, SFI 2
    // records 1 and 2, and SFI 3 record 1. A CTQ passed in ctq goes only into 9F6C; a row that
    // needs the same value in 9F69 must write it into auth as well.
    return "gpo 77( 82( 20 00 ) 94( 08 01 01 01 10 01 02 00 18 01 01 00 ) 9F36( 00 05 ) 9F26( 11 22 33 44 55 66 77 "
           "88 ) 9F10( 07 01 01 03 " +
           iad5 + " 00 00 ) 57( ${PAN} D4 91 22 01 ) 9F6C( " + ctq + " ) " + auth + " 9F5D( 00 00 00 01 00 00 ) " +
           more + ")\n";
}
// IAD byte 5 carries the card's decision two bits lower than 9F27 does: 10 is expected back as 40
// (approve), 20 as 80 (go online) and 00 as 00 (decline).
const std::string kTc = "10", kArqc = "20", kAac = "00";
// A complete profile line of its own, so rows can append it to a gpo() answer to pair a chosen CTQ
// with a failing signature.
const std::string kBadSig = "gpo-fdda 12 4 10 bad\n";

// Rows are filled by position, so a row without terminal changes still has to pass nullptr for
// setup. The return and the result are separate checks: a card's own decline returns 0 with result
// 0x00, while a failed signature returns EMV_AUTH_DECLINED with the same result.
struct TapCase {
    const char* name;
    std::string extra;          // profile lines after ppse_qpboc
    void (*setup)() = nullptr;  // terminal changes
    s32 ret;
    u8 result;
    u8 cvm;
    const char* arc;           // 8A after the tap
    // This is the card's decision, not the terminal's: a bad signature over a TC leaves 40 here
    // although the tap is declined. The text "absent" stands for a tag with no value, as when the
    // tap ends before a GPO answer or the IAD has no byte 5.
    const char* cid;           // 9F27 after the tap
    const char* sent = "";     // an APDU (or part) the card must have seen
    const char* notSent = "";  // one it must not have seen
    const char* profile = "ppse_qpboc";
};

class Tap : public ClFixture, public ::testing::WithParamInterface<TapCase> {};

TEST_P(Tap, Outcome) {
    const TapCase& c = GetParam();
    insert(c.profile, c.extra, simcards::KeyChainSpec{});
    addClApp("A000000333010101");
    // The second application matters to the ppse_ties row, where this AID has to be selected and
    // the one ending in 0101 must never be.
    addClApp("A000000333010102");
    addCapk(chain, "A000000333");
    // Runs last before the tap so that its changes override what the fixture and addClApp have
    // set.
    if (c.setup) c.setup();
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, c.ret);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.cvm, c.cvm);
    EXPECT_EQ(get(0x8A), c.arc);
    EXPECT_EQ(get(0x9F27), c.cid);
    // An empty string means the row makes no claim about the commands, so the check is skipped
    // instead of searching for nothing.
    if (*c.sent) {
        EXPECT_TRUE(sent(c.sent)) << c.sent << " in " << ::testing::PrintToString(trace());
    }
    if (*c.notSent) {
        EXPECT_FALSE(sent(c.notSent)) << c.notSent;
    }
    // Only offline approvals get here. TVR and TSI must both be all zero, and the balance must
    // equal the card's 9F5D, 00 00 00 01 00 00, which is 10000 minor units.
    if (c.ret == 0 && c.result == 0x40) {
        EXPECT_EQ(get(0x95), "00 00 00 00 00");
        EXPECT_EQ(get(0x9B), "00 00");
        EXPECT_EQ(o.balance, "00 00 00 01 00 00");
    }
}

void amount0() { ClFixture::setAmount(0); }
// On a terminal that can go online, a disallowed zero amount does not stop the tap; it asks for an
// online cryptogram instead. TTQ byte 2 becomes 80, where the plain zero amount leaves it 00.
void zeroRefused() {
    ClFixture::setAmount(0);
    _gtEmvTermParam.ucRFZeroAmtNoAllowed = 1;
}
// Type 0x23 is an offline-only terminal, so the online way out is gone and the tap must end before
// any GPO is sent.
void zeroRefusedOffline() {
    zeroRefused();
    _gtEmvTermParam.ucTermType = 0x23;
}
// Equals the default transaction limit of ClLimits exactly: reaching the limit already refuses the
// tap, not just passing it.
void atTxnLimit() {
    ClFixture::setAmount(100000);
    _gtEmvTermParam.ucRFCVMLmtFlg = 0;
}
// 60000 is above the floor limit of 50000 and also above the CVM limit of 30000, so TTQ byte 2
// carries both requests: 80 | 40 = C0.
void overFloor() { ClFixture::setAmount(60000); }
// 40000 lies between the CVM limit of 30000 and the floor limit of 50000, so only the CVM bit, 40,
// is set in TTQ byte 2.
void overCvm() { ClFixture::setAmount(40000); }
void forced() { _gtEmvTransParam.ucIsForceOnline = 1; }
void offlineOnly() { _gtEmvTermParam.ucTermType = 0x23; }
// Sets the TTQ bit for contact chip support. With it, CTQ 30 00, which allows both going online
// and switching interface after failed authentication, returns EMV_OTHER_INTERFACE.
void contactToo() { _gtEmvTransParam.ucReaderTTQ[0] |= 0x10; }
// Announces cardholder verification on the consumer's device. CTQ 00 80 then claims it was done,
// and is accepted only if bytes 6 and 7 of 9F69 hold the same 00 80; the default 9F69 has 00 00
// there and the tap is declined.
void cdcvm() { _gtEmvTransParam.ucReaderTTQ[2] |= 0x40; }

// GPO command data start: 83 10, then the TTQ as built.
const TapCase kTaps[] = {
    {"tc_with_fdda_approves_offline", "", nullptr, 0, 0x40, 0x00, "59 31", "40", "80 A8 00 00 12 83 10 26 00 00 80",
     ""},
    {"arqc_with_good_fdda_goes_online", gpo(kArqc), nullptr, 0, 0x80, 0x00, "00 00", "80"},
    {"aac_with_good_fdda_stays_declined", gpo(kAac), nullptr, 0, 0x00, 0x00, "5A 31", "00"},
    {"bad_signature_without_ctq_declines", kBadSig, nullptr, EMV_AUTH_DECLINED, 0x00, 0x00, "5A 31", "40"},
    {"bad_signature_ctq_online_if_oda_fails", gpo(kTc, "20 00") + kBadSig, nullptr, 0, 0x80, 0x00, "00 00", "40"},
    {"bad_signature_offline_terminal_declines", gpo(kTc, "20 00") + kBadSig, offlineOnly, EMV_AUTH_DECLINED, 0x00, 0x00,
     "5A 31", "40"},
    {"bad_signature_ctq_switch_interface", gpo(kTc, "30 00") + kBadSig, contactToo, EMV_OTHER_INTERFACE, 0x80, 0x00,
     "00 00", "40"},
    {"missing_9f4b_declines", "gpo-fdda off\n", nullptr, EMV_AUTH_DECLINED, 0x00, 0x00, "5A 31", "40"},
    {"ctq_online_pin", gpo(kArqc, "80 00"), nullptr, 0, 0x80, 0x80, "00 00", "80"},
    {"ctq_signature", gpo(kTc, "40 00"), nullptr, 0, 0x40, 0x40, "59 31", "40"},
    {"ctq_cdcvm_matching_9f69", gpo(kTc, "00 80", "9F69( 01 11 22 33 44 00 80 00 )"), cdcvm, 0, 0x40, 0x00, "59 31",
     "40"},
    {"ctq_cdcvm_9f69_differs_declines", gpo(kTc, "00 80"), cdcvm, 0, 0x00, 0x00, "5A 31", "40"},
    {"expired_application", "record 1 1 5A( ${PAN} ) 5F24( 99 12 31 ) 5F34( 01 ) 9F07( FF 00 ) 9F08( 00 30 )\n",
     nullptr, EMV_APP_EXPIRED, 0x00, 0x00, "5A 31", "40"},
    {"version_0031_without_9f69_fails_fdda",
     gpo(kTc, "00 00", "") + "record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 5F34( 01 ) 9F07( FF 00 ) 9F08( 00 31 )\n",
     nullptr, EMV_AUTH_DECLINED, 0x00, 0x00, "5A 31", "40"},
    {"short_9f69_fails_fdda", gpo(kTc, "00 00", "9F69( 01 11 22 33 )"), nullptr, EMV_AUTH_DECLINED, 0x00, 0x00, "5A 31",
     "40"},
    {"iad_without_byte_5_declines",
     "gpo 77( 82( 20 00 ) 94( 08 01 01 01 10 01 02 00 18 01 01 00 ) 9F36( 00 05 ) 9F26( 11 22 33 44 55 66 77 88 ) "
     "9F10( 07 01 01 03 ) 57( ${PAN} D4 91 22 01 ) )\n",
     nullptr, EMV_GAC_ERR, 0x00, 0x00, "5A 31", "absent"},
    {"zero_amount_online_terminal", "", zeroRefused, 0, 0x40, 0x00, "59 31", "40", "83 10 26 80 00 80"},
    {"zero_amount_offline_terminal_not_allowed", "", zeroRefusedOffline, EMV_OTHER_INTERFACE, 0x00, 0x00, "5A 31",
     "absent", "", "80A8"},
    {"zero_amount_allowed", "", amount0, 0, 0x40, 0x00, "59 31", "40", "83 10 26 00 00 80"},
    {"amount_at_transaction_limit", "", atTxnLimit, EMV_OTHER_INTERFACE, 0x00, 0x00, "5A 31", "absent", "", "80A8"},
    {"over_floor_limit_asks_online_cryptogram", gpo(kArqc), overFloor, 0, 0x80, 0x00, "00 00", "80",
     "83 10 26 C0 00 80"},
    {"over_cvm_limit_asks_cvm", gpo(kTc, "40 00"), overCvm, 0, 0x40, 0x40, "59 31", "40", "83 10 26 40 00 80"},
    {"forced_online_floor_is_zero", gpo(kArqc), forced, 0, 0x80, 0x00, "00 00", "80", "83 10 26 80 00 80"},
    // The card asked for online but sent no Track 2 equivalent data: the failed tap is a decline, not an
    // online request a host reading the result would send.
    {"arqc_without_track_2_fails_as_a_decline",
     "gpo 77( 82( 20 00 ) 94( 08 01 01 01 10 01 02 00 18 01 01 00 ) 9F36( 00 05 ) 9F26( 11 22 33 44 55 66 77 88 ) "
     "9F10( 07 01 01 03 20 00 00 ) 9F6C( 00 00 ) 9F69( 01 11 22 33 44 00 00 00 ) 9F5D( 00 00 00 01 00 00 ) )\n",
     nullptr, EMV_GAC_ERR, 0x00, 0x00, "5A 31", "80"},
    // Nor does it ask for the online PIN the card's CTQ wanted for the online request.
    {"arqc_without_track_2_asks_for_no_pin",
     "gpo 77( 82( 20 00 ) 94( 08 01 01 01 10 01 02 00 18 01 01 00 ) 9F36( 00 05 ) 9F26( 11 22 33 44 55 66 77 88 ) "
     "9F10( 07 01 01 03 20 00 00 ) 9F6C( 80 00 ) 9F69( 01 11 22 33 44 00 00 00 ) 9F5D( 00 00 00 01 00 00 ) )\n",
     nullptr, EMV_GAC_ERR, 0x00, 0x00, "5A 31", "80"},
    {"ppse_not_found", "fault select sw 6A82 times 1\n", nullptr, EMV_PPSE_NOT_FOUND, 0x00, 0x00, "5A 31", "absent"},
    {"gpo_6986_other_interface", "fault gpo sw 6986\n", nullptr, EMV_OTHER_INTERFACE, 0x00, 0x00, "5A 31", "absent"},
    {"gpo_exchange_failure", "fault gpo fail\n", nullptr, EMV_EXCHANGE_ERR, 0x00, 0x00, "5A 31", "absent"},
    {"priority_tie_takes_first_listed", "", nullptr, 0, 0x80, 0x00, "00 00", "80",
     "00 A4 04 00 08 A0 00 00 03 33 01 01 02 00", "00 A4 04 00 08 A0 00 00 03 33 01 01 01 00", "ppse_ties"},
};
INSTANTIATE_TEST_SUITE_P(Qpboc, Tap, ::testing::ValuesIn(kTaps),
                         [](const auto& i) { return std::string(i.param.name); });

using Entry = ClFixture;

TEST_F(Entry, KernelTypeMustBeOneOnEntry) {
    insert("ppse_qpboc");
    addClApp("A000000333010101");
    // Replaces the kernel type 1 the fixture sets up. The call must fail before the card sees a
    // single command, and still overwrite the 0xAA in res with 0.
    _gtEmvTransParam.ucTransKernalType = 0;
    u8 bal[6], res = 0xAA, cvm = 0xAA;
    EXPECT_EQ(skdEmvQTrans(bal, &res, &cvm), EMV_KERNEL_UNSUPPORTED);
    EXPECT_EQ(res, 0);
    EXPECT_TRUE(card->received.empty());
}

TEST_F(Entry, PreProcessingAgainstTheLargestLimit) {
    addClApp("A000000333010101", {.txn = 5000});
    addClApp("A000000333010102", {.txn = 20000});
    // Six-byte BCD amounts, 19999 and 20000. The first passes although it exceeds the 5000 limit
    // of the first application, because one application can still take it; the second equals the
    // largest limit and is refused.
    const u8 below[6] = {0, 0, 0, 0x01, 0x99, 0x99}, at[6] = {0, 0, 0, 0x02, 0x00, 0x00};
    EXPECT_EQ(sdkEmvQTransPreProc(below), 0);
    EXPECT_EQ(sdkEmvQTransPreProc(at), EMV_OTHER_INTERFACE);
    EXPECT_EQ(sdkEmvQTransPreProc(nullptr), EMV_ARG_ERR);
    const u8 zero[6] = {};
    // Zero is under both limits, so this refusal comes from the offline-only terminal type and not
    // from the amount comparison.
    _gtEmvTermParam.ucTermType = 0x23;
    EXPECT_EQ(sdkEmvQTransPreProc(zero), EMV_OTHER_INTERFACE);
}

TEST_F(Entry, NoLimitsLetEveryAmountPass) {
    addClApp("A000000333010101", {.txn = 0, .floor = 0, .cvm = 0});
    // The largest amount six BCD bytes can hold. A limit of 0 read as a real limit would refuse
    // it.
    const u8 big[6] = {0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
    EXPECT_EQ(sdkEmvQTransPreProc(big), 0);
}

// The kernel identifier of the directory entry overrides the AID table.
TEST_F(Entry, KernelFromTheDirectoryEntry) {
    struct Row {
        const char* kernelId;
        u8 kernel;
    } rows[] = {{"03", EMV_CL_KERNEL_VISA}, {"83", 1}, {"", EMV_CL_KERNEL_QPBOC}};
    // Each row rebuilds the card and both terminal tables, since the add helpers would otherwise
    // pile up entries from the row before. The empty identifier leaves 9F2A out of the directory
    // entry, so the kernel has to come from the AID.
    for (const Row& r : rows) {
        const std::string entry = *r.kernelId ? std::string(" 9F2A( ") + r.kernelId + " )" : "";
        insert(
            "file \"2PAY.SYS.DDF01\"\nfci 6F( 84( \"2PAY.SYS.DDF01\" ) A5( BF0C( 61( 4F( A0 00 00 03 33 01 01 01 ) 87( "
            "01 )" +
            entry +
            " ) ) ) )\nfile A000000333010101\nfci 6F( 84( A0 00 00 03 33 01 01 01 ) A5( 9F38( 9F 66 04 ) ) )\n");
        DeleteAppListRecFile();
        addClApp("A000000333010101");
        DeleteCapkRecFile();
        addCapk(chain, "A000000333");
        ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_ENTRY_POINT), 0) << r.kernelId;
        EXPECT_EQ(_gtEmvTransParam.ucTransKernalType, r.kernel) << r.kernelId;
    }
}

TEST_F(Entry, UnknownAidHasNoKernel) {
    insert(
        "file \"2PAY.SYS.DDF01\"\nfci 6F( 84( \"2PAY.SYS.DDF01\" ) A5( BF0C( 61( 4F( A0 00 00 00 99 99 99 ) ) ) ) )\n"
        "file A0000000999999\nfci 6F( 84( A0 00 00 00 99 99 99 ) A5( 50( \"X\" ) ) )\n");
    addClApp("A0000000999999");
    addCapk(chain, "A000000333");
    // Selection itself succeeds because the AID is in the terminal's list; with no 9F2A and no
    // known AID the kernel stays EMV_CL_KERNEL_NONE, and the refusal comes only at sdkEmvAppInit.
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_ENTRY_POINT), 0);
    EXPECT_EQ(_gtEmvTransParam.ucTransKernalType, EMV_CL_KERNEL_NONE);
    EXPECT_EQ(sdkEmvAppInit(), EMV_KERNEL_UNSUPPORTED);
}

// The quick path sees the TTQ at 9F66 and the PayPass rows hidden; the renames stay for the next tap.
TEST_F(Entry, DictionaryViewOfTheQuickPath) {
    insert("ppse_qpboc");
    addClApp("A000000333010101");
    addCapk(chain, "A000000333");
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_ENTRY_POINT), 0);
    EXPECT_EQ(dict::findRow(0x9F66), TTQ_9F66);
    // Two rows compete for 9F69. The PayPass UDOL has to answer at FF69 instead, or a qPBOC card's
    // authentication data could be stored in and read from the wrong row.
    EXPECT_EQ(dict::findRow(0x9F69), CARD_AUTH_DATA_9F69);
    EXPECT_EQ(dict::findRow(0xFF69), UDOL_9F69);
    EXPECT_EQ(dict::findRow(0x9F74), EC_ISSUER_AUTH_CODE_9F74);
}

}  // namespace
}  // namespace emvtest
