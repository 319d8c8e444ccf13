// Selection details the flow table does not show: what the cardholder is offered and in which order,
// retries after a refusal, and the walks that must end on any card.
#include <gtest/gtest.h>

#include "emv_contact/contact_fixture.h"

namespace emvtest {
namespace {

// Shared setup for the selection tests: the card comes from a profile text, the cardholder's
// answer from gHost.choice, and the checks look at the command trace, the offered labels and the
// SDK's globals. Set gHost.choice before selecting, because the callback runs inside
// sdkEmvAppSelect.
class Selection : public ContactFixture {
protected:
    s32 select(const std::string& profile, const std::vector<std::string>& apps) {
        insert(profile);
        for (const auto& a : apps) addApp(a);
        addCapk(chain);
        return sdkEmvAppSelect(EMV_KERNEL_CONTACT);
    }
    // Counts SELECT commands in the trace; rfind with position 0 matches only at the start of an
    // entry.
    int selects() const {
        int n = 0;
        for (const auto& a : trace()) n += a.rfind("00 A4", 0) == 0;
        return n;
    }
};

// The priorities in 87 run against the file order: SECOND has 1 and FIRST has 2, so a list left in
// the order found would be noticed.
const char* const kTwoApps = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "FIRST" ) 87( 02 ) ) )
gpo 80( 40 00 08 01 01 00 )
record 1 1 5A( 47 61 73 90 01 01 00 10 ) 5F24( 49 12 31 ) 8C( 9F 02 06 ) 8D( 8A 02 )
file A0000000032010
fci 6F( 84( A0 00 00 00 03 20 10 ) A5( 50( "SECOND" ) 87( 01 ) ) )
gpo 80( 40 00 08 01 01 00 )
record 1 1 5A( 47 61 73 90 01 01 00 10 ) 5F24( 49 12 31 ) 8C( 9F 02 06 ) 8D( 8A 02 )
)";

TEST_F(Selection, CandidatesAreOfferedByPriorityAndTheChoiceIsSelected) {
    gHost.choice = 1;
    ASSERT_EQ(select(kTwoApps, {"A0000000031010", "A0000000032010"}), 0);
    ASSERT_EQ(gHost.offered.size(), 1u);
    // Lower priority numbers come first, which makes index 1 FIRST, the AID ending in 10 10.
    EXPECT_EQ(gHost.offered[0], (std::vector<std::string>{"SECOND", "FIRST"}));
    EXPECT_EQ(get(0x4F), "A0 00 00 00 03 10 10");
    EXPECT_EQ(toHex(_gtEmvAppListSelected.ucAID, _gtEmvAppListSelected.ucAIDLen), "A0 00 00 00 03 10 10");
    // Building the list is not the end: the chosen application gets a final SELECT with its full
    // AID.
    EXPECT_EQ(trace().back(), "00 A4 04 00 07 A0 00 00 00 03 10 10 00");
}

TEST_F(Selection, PartialSelectionFindsEveryOccurrence) {
    gHost.choice = 0;
    ASSERT_EQ(select(kTwoApps, {"A000000003*"}), 0);
    // P2 is 00 for the first occurrence and 02 for the next one. Two matches take three commands,
    // since only the third shows that there are no more.
    EXPECT_EQ(trace().at(1), "00 A4 04 00 05 A0 00 00 00 03 00");
    EXPECT_EQ(trace().at(2), "00 A4 04 02 05 A0 00 00 00 03 00");
    EXPECT_EQ(trace().at(3), "00 A4 04 02 05 A0 00 00 00 03 00");
    EXPECT_EQ(_gucAppCandidateListNum, 2);
}

TEST_F(Selection, ChoiceBeyondTheListIsACancel) {
    // Two candidates allow indexes 0 and 1, so 2 is just past the end. A negative answer, as in
    // the next test, is passed through unchanged.
    gHost.choice = 2;
    EXPECT_EQ(select(kTwoApps, {"A0000000031010", "A0000000032010"}), EMV_CALLBACK_ERR);
}

TEST_F(Selection, CancelIsReturned) {
    gHost.choice = -7;
    EXPECT_EQ(select(kTwoApps, {"A0000000031010", "A0000000032010"}), -7);
}

TEST_F(Selection, SingleApplicationAskingForConfirmation) {
    gHost.choice = -1;
    // The 0x80 bit of 87 asks for the cardholder's confirmation, so even a single candidate goes
    // to the callback, and its -1 becomes the result.
    const std::string p = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "ONLY" ) 87( 81 ) ) )
)";
    EXPECT_EQ(select(p, {"A0000000031010"}), -1);
    ASSERT_EQ(gHost.offered.size(), 1u);
    EXPECT_EQ(gHost.offered[0], std::vector<std::string>{"ONLY"});
}

TEST_F(Selection, RefusedGpoRetriesWithTheNextCandidate) {
    gHost.choice = 0;
    // The fault hits one GPO only. SECOND is refused with 6985, and sdkEmvAppInit moves on to
    // FIRST within the same call and still returns 0.
    insert(std::string(kTwoApps) + "\nfault gpo times 1 sw 6985\n");
    addApp("A0000000031010");
    addApp("A0000000032010");
    addCapk(chain);
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), 0);
    EXPECT_EQ(get(0x4F), "A0 00 00 00 03 20 10");
    ASSERT_EQ(sdkEmvAppInit(), 0);
    EXPECT_EQ(get(0x4F), "A0 00 00 00 03 10 10");
    EXPECT_EQ(gHost.hints.back(), "\xC7\xEB\xD6\xD8\xCA\xD4");
}

TEST_F(Selection, BlockedApplicationsAreListedForTheHost) {
    const std::string p = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "LOCKED" ) ) )
sw 6283
)";
    EXPECT_EQ(select(p, {"A0000000031010"}), EMV_APP_BLOCKED);
    EXPECT_EQ(gAppBlockNum, 1);
    // The stored label ends in a line break that ucLen includes: 6 characters plus 2 make 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_AppBlock[0].aucLabel), g_AppBlock[0].ucLen), "LOCKED\r\n");
}

// A DDF that names itself, and two that name each other: the walk falls back to the list of AIDs.
const char* const kDdfLoop = R"(
file "1PAY.SYS.DDF01"
fci 6F( 84( "1PAY.SYS.DDF01" ) A5( 88( 01 ) ) )
record 1 1 61( 9D( "DDF.ONE" ) )
file "DDF.ONE"
fci 6F( 84( "DDF.ONE" ) A5( 88( 02 ) ) )
record 2 1 61( 9D( "DDF.TWO" ) )
file "DDF.TWO"
fci 6F( 84( "DDF.TWO" ) A5( 88( 03 ) ) )
record 3 1 61( 9D( "DDF.ONE" ) )
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "APP" ) ) )
)";

TEST_F(Selection, DirectoryLoopEndsInTheListOfAids) {
    ASSERT_EQ(select(kDdfLoop, {"A0000000031010"}), 0);
    // The walk goes from the root to DDF.ONE, DDF.TWO and back to DDF.ONE, so without an end to
    // the cycle the trace would pass this bound.
    EXPECT_LT(trace().size(), 12u);
    EXPECT_EQ(get(0x4F), "A0 00 00 00 03 10 10");
}

TEST_F(Selection, DirectoryNestedBeyondFiveLevelsEndsInTheListOfAids) {
    std::string p =
        "file \"1PAY.SYS.DDF01\"\nfci 6F( 84( \"1PAY.SYS.DDF01\" ) A5( 88( 01 ) ) )\n"
        "record 1 1 61( 9D( \"DDF.1\" ) )\n";
    // Each directory names the next, seven levels below the root, and none lists an application;
    // only the AID list can find one. The SFI is i % 9 + 1, from 2 to 8 here, so it stays a single
    // digit after the 0, and 88 and the record line must agree on it.
    for (int i = 1; i <= 7; ++i) {
        const std::string n = "DDF." + std::to_string(i);
        p += "file \"" + n + "\"\nfci 6F( 84( \"" + n + "\" ) A5( 88( 0" + std::to_string(i % 9 + 1) + " ) ) )\n";
        p += "record " + std::to_string(i % 9 + 1) + " 1 61( 9D( \"DDF." + std::to_string(i + 1) + "\" ) )\n";
    }
    p += "file A0000000031010\nfci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( \"APP\" ) ) )\n";
    ASSERT_EQ(select(p, {"A0000000031010"}), 0);
    EXPECT_EQ(get(0x4F), "A0 00 00 00 03 10 10");
}

TEST_F(Selection, DirectoryWithNestedApplicationsResumesTheParentRecord) {
    // The root record holds a DDF entry followed by an application entry. OUTER is offered only if
    // the walk returns from DDF.ONE to the rest of that same record.
    const std::string p = R"(
file "1PAY.SYS.DDF01"
fci 6F( 84( "1PAY.SYS.DDF01" ) A5( 88( 01 ) ) )
record 1 1 61( 9D( "DDF.ONE" ) ) 61( 4F( A0 00 00 00 03 10 10 ) 50( "OUTER" ) 87( 02 ) )
file "DDF.ONE"
fci 6F( 84( "DDF.ONE" ) A5( 88( 02 ) ) )
record 2 1 61( 4F( A0 00 00 00 03 20 10 ) 50( "INNER" ) 87( 01 ) )
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "OUTER" ) ) )
file A0000000032010
fci 6F( 84( A0 00 00 00 03 20 10 ) A5( 50( "INNER" ) ) )
)";
    gHost.choice = 0;
    ASSERT_EQ(select(p, {"A0000000031010", "A0000000032010"}), 0);
    ASSERT_EQ(gHost.offered.size(), 1u);
    EXPECT_EQ(gHost.offered[0], (std::vector<std::string>{"INNER", "OUTER"}));
    EXPECT_EQ(get(0x4F), "A0 00 00 00 03 20 10");
}

TEST_F(Selection, SelectNextEndsWhenTheCardRepeatsAName) {
    // Every SELECT next answers the same application again.
    const std::string p = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "SAME" ) ) )
fault select skip 1 body 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "SAME" ) ) )
)";
    ASSERT_EQ(select(p, {"A000000003*"}), 0);
    EXPECT_LT(selects(), 6);
    EXPECT_EQ(_gucAppCandidateListNum, 1);
}

TEST_F(Selection, SelectNextEndsAfterTheListIsFull) {
    // A card that offers a new name for ever.
    simcards::ScriptedCard endless;
    int n = 0;
    endless.on(simcards::hex("00 A4 04"), [&n](const simcards::Bytes&) {
        ++n;
        simcards::Bytes fci = simcards::hex("6F 10 84 08 A0 00 00 00 03 10 00 00 A5 04 50 02 41 41 90 00");
        // Bytes 10 and 11 are the last two of the 8-byte DF name. Writing the counter there makes
        // every answer a new name, so duplicate detection cannot end the loop.
        fci[10] = static_cast<std::uint8_t>(n >> 8);
        fci[11] = static_cast<std::uint8_t>(n);
        return fci;
    });
    addApp("A000000003*");
    // Selection without a CA key stops with EMV_NO_PARAM, so a key is needed even though this card
    // has no profile.
    simcards::KeyChain c = simcards::buildKeyChain({}, "file A0000000031010\n");
    addCapk(c);
    _gtEmvCallback.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, &endless);
    gHost.choice = -1;
    EXPECT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), -1);
    // The list holds 32 entries; the margin up to 40 allows a few more SELECTs but no endless
    // walk.
    EXPECT_LE(n, 40);
    EXPECT_EQ(_gucAppCandidateListNum, 32);
}

TEST_F(Selection, TransactionLogFlagDoesNotOutliveItsRead) {
    const std::string p = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "LOCKED" ) ) )
sw 6283
)";
    _gucIsReadTransLog = 1;  // left set by an earlier log read
    // Same card and same result as in BlockedApplicationsAreListedForTheHost: the stale flag must
    // not change how 6283 is handled.
    EXPECT_EQ(select(p, {"A0000000031010"}), EMV_APP_BLOCKED);
}

struct StartCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and work on globals
    // only.
    void (*prepare)();
    s32 result;
};

class TransactionStart : public Selection, public ::testing::WithParamInterface<StartCase> {};

TEST_P(TransactionStart, RefusesBeforeAnythingIsSent) {
    insert(kTwoApps);
    addApp("A0000000031010");
    addCapk(chain);
    // Runs last, on a setup that is otherwise complete, so each row breaks one thing and the
    // result can be traced to it.
    GetParam().prepare();
    EXPECT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), GetParam().result);
    EXPECT_TRUE(card->received.empty());
}

// The date is BCD in the order year, month, day. 0x13 is valid BCD but no month, 25 02 30 has
// valid digits but no such day, and 0x1A is not BCD at all.
const StartCase kStartCases[] = {
    {"empty_random_slot", [] { _gtEmvCallback.EmvCbGetRand = nullptr; }, EMV_CALLBACK_ERR},
    {"empty_selection_slot", [] { _gtEmvCallback.EmvCbSelApp = nullptr; }, EMV_CALLBACK_ERR},
    {"month_13", [] { _gtEmvTransParam.ucTransDate[1] = 0x13; }, EMV_DATE_ERR},
    {"february_30", [] { std::memcpy(_gtEmvTransParam.ucTransDate, "\x25\x02\x30", 3); }, EMV_DATE_ERR},
    {"not_bcd", [] { _gtEmvTransParam.ucTransDate[2] = 0x1A; }, EMV_DATE_ERR},
    {"no_ca_key", [] { DeleteCapkRecFile(); }, EMV_NO_PARAM},
    {"no_application", [] { DeleteAppListRecFile(); }, EMV_NO_PARAM},
};
INSTANTIATE_TEST_SUITE_P(Start, TransactionStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Selection, ContactlessTransactionNeverReachesTheContactReader) {
    insert(kTwoApps);
    addApp("A0000000031010");
    addCapk(chain);
    // This call also marks the transaction as contactless. The later steps must refuse on that
    // mark, because the kernel type is cleared to 0 below and no longer tells them.
    EXPECT_EQ(sdkEmvAppSelect(EMV_KERNEL_ENTRY_POINT), EMV_KERNEL_UNSUPPORTED);
    // The entry point found no kernel for the AID: kernel 0, but still a contactless transaction.
    _gtEmvTransParam.ucTransKernalType = 0;
    EXPECT_EQ(sdkEmvAppInit(), EMV_KERNEL_UNSUPPORTED);
    EXPECT_EQ(sdkEmvReadAppData(), EMV_KERNEL_UNSUPPORTED);
    EXPECT_EQ(sdkEmvOfflineDataAuth(), EMV_KERNEL_UNSUPPORTED);
    EXPECT_TRUE(card->received.empty());
}

TEST_F(Selection, TransactionStartDerivesTheBinaryAmountAndEntryMode) {
    insert(kTwoApps);
    addApp("A0000000031010");
    addCapk(chain);
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), 0);
    // The amount as four binary bytes, high byte first: 0x03E8 = 3 * 256 + 232 = 1000.
    EXPECT_EQ(get(0x81), "00 00 03 E8");
    EXPECT_EQ(get(0x9F39), "05");
    EXPECT_EQ(toHex(_gucBalance, 6), "01 00 00 00 00 00");
}

}  // namespace
}  // namespace emvtest
