// A tap torn while the last record is read, then the card presented again: the same card finishes
// with its saved decision (verified again), another card is asked away, a card whose balance moved
// gets a fresh transaction, and a field that never brings the card back ends the loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "emv_contactless/cl_fixture.h"
#include "platform/platform.h"

namespace emvtest {
namespace {

const char* kTearLast = "fault read skip 3 times 1 fail\n";

class Tear : public ClFixture {
protected:
    void SetUp() override {
        ClFixture::SetUp();
        _gtEmvTermParam.ucUseFangba = 1;
    }
    void start(const std::string& extra = "") {
        text = simcards::readEmvProfile("ppse_qpboc") + "\n" + extra + kTearLast;
        insert(text);
        addClApp("A000000333010101");
        addCapk(chain, "A000000333");
    }
    // Another card made from the same profile and key chain, with extra lines.
    std::unique_ptr<simcards::EmvCard> variant(const std::string& extra) {
        return simcards::makeEmvCard(simcards::readEmvProfile("ppse_qpboc") + "\n" + extra, chain);
    }
    void present(simcards::EmvCard* c) {
        _gtEmvCallback.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, c);
    }
    static int count(const simcards::EmvCard& c, u8 ins) {
        int n = 0;
        for (const auto& a : c.received) n += a.size() > 1 && a[1] == ins ? 1 : 0;
        return n;
    }
    std::string text;
};

TEST_F(Tear, SameCardFinishesWithTheSavedCryptogram) {
    start();
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.result, 0x40);
    EXPECT_EQ(reswipes, 1);
    EXPECT_EQ(get(0x8A), "59 31");
    EXPECT_EQ(get(0x9F26), "11 22 33 44 55 66 77 88");
    EXPECT_EQ(count(*card, 0xA8), 1) << "the re-presented card is not asked for GPO again";
    EXPECT_EQ(count(*card, 0xCA), 2) << "GET DATA 9F36, then 9F5D";
}

// The restored decision rests on the restored signature, not on the tear.
TEST_F(Tear, RestoredTapWithABadSignatureIsNotApproved) {
    start("gpo-fdda 12 4 10 bad\n");
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, EMV_AUTH_DECLINED);
    EXPECT_EQ(o.result, 0x00);
    EXPECT_EQ(get(0x8A), "5A 31");
}

TEST_F(Tear, AnotherCardIsAskedAwayThenTheRightOneFinishes) {
    start();
    auto other = variant("data 9F36 9F36( 00 09 )\n");
    reswipe = [&] {
        present(reswipes == 1 ? other.get() : card.get());
        return 0;
    };
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.result, 0x40);
    EXPECT_EQ(reswipes, 2);
    EXPECT_EQ(count(*other, 0xB2), 0) << "no record is read from another card";
}

TEST_F(Tear, ChangedBalanceRunsAFreshTransaction) {
    start();
    auto moved = variant("data 9F5D 9F5D( 00 00 00 00 90 00 )\n");
    reswipe = [&] {
        present(moved.get());
        return 0;
    };
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.result, 0x40);
    EXPECT_EQ(count(*moved, 0xA8), 1) << "the fresh transaction asks for GPO";
}

TEST_F(Tear, HostGivingUpEndsTheTap) {
    start();
    reswipe = [] { return EMV_HOST_GAVE_UP; };
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, EMV_HOST_GAVE_UP);
    EXPECT_EQ(o.result, 0x00);
}

// The default re-presentation callback keeps answering 0; a foreign card left in the field must not
// keep the kernel looping.
TEST_F(Tear, ForeignCardLeftInTheFieldEndsAfterTheAttempts) {
    start();
    auto other = variant("data 9F36 9F36( 00 09 )\n");
    reswipe = [&] {
        present(other.get());
        return 0;
    };
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, EMV_PIN_ERR);
    EXPECT_EQ(o.result, 0x00);
    EXPECT_EQ(reswipes, EMV_CL_TEAR_ATTEMPTS_MAX);
}

// The exception-file look-up is made once per transaction, a restored tap being the same transaction;
// each row records the sequence numbers it was asked with.
std::vector<int> gLookups;
s32 lookUp(const u8*, u8, u8 psn) {
    gLookups.push_back(psn);
    return 1;
}
struct LookupCase {
    const char* name;
    std::string extra;  // profile lines
    bool torn;
    std::vector<int> psns;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
class ExceptionLookup : public Tear, public ::testing::WithParamInterface<LookupCase> {};
TEST_P(ExceptionLookup, IsMadeOncePerTransaction) {
    const LookupCase& c = GetParam();
    gLookups.clear();
    if (c.torn) {
        start(c.extra);
    } else {
        _gtEmvTermParam.ucUseFangba = 0;
        insert(simcards::readEmvProfile("ppse_qpboc") + "\n" + c.extra);
        addClApp("A000000333010101");
        addCapk(chain, "A000000333");
    }
    _gtEmvCallback.EmvCbSearchExceptionList = lookUp;
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.result, 0x40);
    EXPECT_EQ(reswipes, c.torn ? 1 : 0);
    EXPECT_EQ(gLookups, c.psns);
}
// The GPO answer of ppse_qpboc with more objects in it.
std::string gpoWith(const std::string& more) {
    return "gpo 77( 82( 20 00 ) 94( 08 01 01 01 10 01 02 00 18 01 01 00 ) 9F36( 00 05 ) 9F26( 11 22 33 44 55 66 77 88 "
           ") "
           "9F10( 07 01 01 03 10 00 00 ) 57( ${PAN} D4 91 22 01 ) 9F6C( 00 00 ) 9F69( 01 11 22 33 44 00 00 00 ) "
           "9F5D( 00 00 00 01 00 00 ) " +
           more + " )\n";
}
const std::string kRecordWithoutPsn = "record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 9F07( FF 00 ) 9F08( 00 30 )\n";
const LookupCase kLookups[] = {
    {"torn_and_restored_with_the_sequence_number_in_the_gpo", gpoWith("5F34( 01 )") + kRecordWithoutPsn, true, {1}},
    {"torn_and_restored_with_the_sequence_number_in_a_record", "", true, {1}},
    {"approved_by_a_gpo_that_carries_the_pan",
     gpoWith("5A( ${PAN} ) 5F34( 01 )") + "record 1 1 5F24( 49 12 31 ) 9F07( FF 00 ) 9F08( 00 30 )\n",
     false,
     {1}},
};
INSTANTIATE_TEST_SUITE_P(Table, ExceptionLookup, ::testing::ValuesIn(kLookups),
                         [](const ::testing::TestParamInfo<LookupCase>& i) { return std::string(i.param.name); });

TEST_F(Tear, WithoutAntiTearTheLastRecordFailureIsFinal) {
    _gtEmvTermParam.ucUseFangba = 0;
    start();
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, EMV_LAST_RECORD);
    EXPECT_EQ(reswipes, 0);
}

// The window is time since the tear on the platform's clock: each re-presentation takes the time its
// row gives, with a foreign card until the right one comes back.
struct WindowCase {
    const char* name;
    std::vector<std::uint32_t> waitMs;  // per re-presentation; the last one brings the right card
    s32 ret;
    u8 result;
    int reswipes;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
class TearWindow : public Tear, public ::testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override {
        Tear::SetUp();
        platform::testclock::enable(true);
    }
    void TearDown() override {
        platform::testclock::enable(false);
        Tear::TearDown();
    }
};
TEST_P(TearWindow, AsksAgainOnlyWithinThirtySeconds) {
    const WindowCase& c = GetParam();
    start();
    auto other = variant("data 9F36 9F36( 00 09 )\n");
    reswipe = [&] {
        const std::size_t i = static_cast<std::size_t>(reswipes - 1);
        platform::testclock::advanceMs(i < c.waitMs.size() ? c.waitMs[i] : 0);
        present(i + 1 < c.waitMs.size() ? other.get() : card.get());
        return 0;
    };
    const ClOutcome o = tap();
    EXPECT_EQ(o.ret, c.ret);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(reswipes, c.reswipes);
}
const WindowCase kWindowCases[] = {
    {"RightCardAtTheLastAskInside", {30000, 0}, 0, 0x40, 2},
    {"AskingEndsOnceThirtySecondsPassed", {30001, 0}, EMV_PIN_ERR, 0x00, 1},
    {"SlowForeignCardsEndItBeforeTheAttempts", {16000, 16000, 0}, EMV_PIN_ERR, 0x00, 2},
};
INSTANTIATE_TEST_SUITE_P(Table, TearWindow, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace emvtest
