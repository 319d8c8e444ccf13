// The virtual cards behind a plain native exchange function, without the SP: what the kernel's
// tests will wire into their exchange callback.
#include <gtest/gtest.h>

#include "simcards/card.h"

namespace {

using simcards::Bytes;
using simcards::hex;

// Result of one exchange. rsp is empty whenever ret is not 0.
struct Exchanged {
    int ret = 0;
    Bytes rsp;
};

Exchanged run(simcards::ExchangeFn fn, const Bytes& apdu) {
    Exchanged e;
    // The exchange function is not told how large the buffer is, so it must have the full
    // kPlugResponseMax before the call.
    e.rsp.resize(simcards::kPlugResponseMax);
    std::uint32_t len = 0;
    e.ret = fn(apdu.data(), static_cast<std::uint32_t>(apdu.size()), e.rsp.data(), &len);
    e.rsp.resize(e.ret == 0 ? len : 0);
    return e;
}

TEST(CardPlug, ProcessorCardAnswersSelectThroughThePlug) {
    simcards::ProcessorCard card;
    // The card stores the answer without a status; the 90 00 expected below is added when it
    // replies.
    card.application(hex("32 50 41 59 2E 53 59 53 2E 44 44 46 30 31"), hex("6F 10 84 0E 32 50 41 59"));
    auto fn = simcards::plug(simcards::Plug::kContactless, &card);
    Exchanged e = run(fn, hex("00 A4 04 00 0E 32 50 41 59 2E 53 59 53 2E 44 44 46 30 31 00"));
    ASSERT_EQ(e.ret, 0);
    EXPECT_EQ(e.rsp, hex("6F 10 84 0E 32 50 41 59 90 00"));
    EXPECT_EQ(run(fn, hex("00 A4 04 00 02 A0 00 00")).rsp, hex("6A 82"));
    // Eight challenge bytes plus two status bytes.
    EXPECT_EQ(run(fn, hex("00 84 00 00 08")).rsp.size(), 10u);
    EXPECT_EQ(run(fn, hex("90 00 00 00")).rsp, hex("6E 00"));
    // The card lives on this test's stack, so the plug must let go of it before the test ends. The
    // function pointer stays callable and then returns -1.
    simcards::plug(simcards::Plug::kContactless, nullptr);
    EXPECT_EQ(run(fn, hex("00 84 00 00 08")).ret, -1);
}

TEST(CardPlug, ScriptedCardTakesOneShotsFirstThenRulesThenFallback) {
    simcards::ScriptedCard card;
    // The rule matches on the start of the command. The answer queued with then() is used up
    // first, so the same command gets 61 10 once and the rule's answer afterwards.
    card.on(hex("80 CA"), hex("9F 36 02 00 01 90 00")).then(hex("61 10"));
    auto fn = simcards::plug(simcards::Plug::kContact, &card);
    EXPECT_EQ(run(fn, hex("80 CA 9F 36 00")).rsp, hex("61 10"));
    EXPECT_EQ(run(fn, hex("80 CA 9F 36 00")).rsp, hex("9F 36 02 00 01 90 00"));
    EXPECT_EQ(run(fn, hex("00 B2 01 0C 00")).rsp, hex("6D 00"));
    // The command that met no rule is recorded too.
    EXPECT_EQ(card.received.size(), 3u);
    // A response the caller's buffer cannot hold is refused, not written.
    card.then(Bytes(simcards::kPlugResponseMax + 1, 0x00));
    EXPECT_EQ(run(fn, hex("00 B0 00 00 00")).ret, -1);
    simcards::plug(simcards::Plug::kContact, nullptr);
}

TEST(CardPlug, ThaiIdCardReadsOnlyAfterItsApplet) {
    simcards::ThaiIdCard card;
    auto fn = simcards::plug(simcards::Plug::kContact, &card);
    EXPECT_EQ(run(fn, hex("80 B0 00 04 02 00 0D 00")).rsp, hex("69 85"));
    EXPECT_EQ(run(fn, hex("00 A4 04 00 08 A0 00 00 00 54 48 00 01 00")).rsp, hex("90 00"));
    Exchanged e = run(fn, hex("80 B0 00 04 02 00 0D 00"));
    // Offset 4 and length 0x0D, 13 bytes; the last two bytes of the response are the status and
    // are cut off.
    EXPECT_EQ(Bytes(e.rsp.begin(), e.rsp.end() - 2), card.at(simcards::ThaiIdCard::kField1, 13));
    simcards::plug(simcards::Plug::kContact, nullptr);
}

}  // namespace

#include "simcards/readers.h"

namespace {

TEST(CardList, StartingCardsGoToTheirSlotsAndFieldUnknownOnesAreReported) {
    simcards::ContactSlots slots;
    simcards::RfField field;
    // Bad entries come back in their given order and do not stop the good ones around them.
    EXPECT_EQ(simcards::insertCards("slot0=emv,slot2=thaiid,field=idcard,slot9=emv,slot1=nothing", slots, field),
              "slot9=emv,slot1=nothing");
    ASSERT_NE(slots.at(0)->card, nullptr);
    EXPECT_NE(dynamic_cast<simcards::ThaiIdCard*>(slots.at(2)->card.get()), nullptr);
    EXPECT_EQ(slots.at(1)->card, nullptr);
    ASSERT_EQ(field.count(), 1u);
    EXPECT_EQ(field.single()->idCardUid().size(), 10u);
}

}  // namespace
