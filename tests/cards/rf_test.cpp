// Contactless and identity-card operations over a real pty against the virtual SP's field.
#include "tarvix/rf.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cards_fixture.h"

namespace cardtest {
namespace {

// Fill byte for output buffers. It differs from the 0x11 and 0x78 that the boundary tests put into
// their UIDs and ATS, so an element still holding it was not written by the call.
constexpr u8 kCanary = 0xEE;

// The outputs of one sdkRfSearchCard call. Both arrays are one byte longer than SDK_RF_UID_MAX, so
// that a copy running past the limit shows up as a lost canary in the last element. Tests make a
// fresh one per case where stale fields could pass for new ones.
struct Found {
    u8 type = 0, uidLen = 0, infoLen = 0;
    u8 uid[SDK_RF_UID_MAX + 1];
    u8 info[SDK_RF_UID_MAX + 1];
    Found() {
        std::memset(uid, kCanary, sizeof uid);
        std::memset(info, kCanary, sizeof info);
    }
    s32 search(u8 mode) { return sdkRfSearchCard(mode, &type, &uidLen, uid, &infoLen, info); }
};

TEST_F(CardLink, SearchReportsTypeUidAndInfo) {
    auto card = bring<simcards::ProcessorCard>();
    ASSERT_EQ(sdkRfPowerOn(), 0);
    Found f;
    ASSERT_EQ(f.search(0x01), 0);
    // Request 0 is the power-on, so the search is request 1: class 50, number 03, then the mode
    // byte.
    EXPECT_EQ(request(1), "50 03 01");
    EXPECT_EQ(f.type, card->identity.type);
    EXPECT_EQ(toHex(f.uid, f.uidLen), toHex(card->identity.uid));
    EXPECT_EQ(toHex(f.info, f.infoLen), toHex(card->identity.info));
}

struct UidCase {
    const char* name;
    std::size_t uidLen;
    bool uidCopied;
};
// The two sides of the copy limit: a 63-byte UID is handed out, a 64-byte one is not, though the
// search succeeds in both cases.
const UidCase kUid[] = {{"uidOf63IsCopied", 63, true}, {"uidOf64IsSkippedInfoStillRead", 64, false}};

class RfSearch : public CardLink, public ::testing::WithParamInterface<UidCase> {};

// The info length sits right behind the UID, so the parser has to step over all 64 UID bytes even
// when it copies none of them. If it stayed put, it would take a UID byte, 0x11, for the info
// length and report 17 instead of 3. The reported UID length is 64 even then, so it does not tell
// a caller how many bytes were stored.
TEST_P(RfSearch, InfoLengthIsReadAfterTheUidWhateverItsSize) {
    auto card = bring<simcards::ScriptedCard>();
    card->identity.type = 0x0A;
    card->identity.uid = Bytes(GetParam().uidLen, 0x11);
    card->identity.info = fromHex("44 00 20");
    Found f;
    ASSERT_EQ(f.search(0), 0);
    EXPECT_EQ(f.uidLen, GetParam().uidLen);
    EXPECT_EQ(f.uid[0], GetParam().uidCopied ? 0x11 : kCanary);
    EXPECT_EQ(f.uid[SDK_RF_UID_MAX], kCanary);
    EXPECT_EQ(f.infoLen, 3);
    EXPECT_EQ(toHex(f.info, 3), "44 00 20");
}

INSTANTIATE_TEST_SUITE_P(Rf, RfSearch, ::testing::ValuesIn(kUid),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(CardLink, SearchFailuresStillWriteWhatArrived) {
    Found f;
    // Nothing has powered the field yet. An SP status comes back as SDK_RFERR_BASE minus the
    // status.
    EXPECT_EQ(f.search(0), SDK_RFERR_BASE - simcards::kStFieldOff);
    bring<simcards::ProcessorCard>();
    // bring() adds to the field without clearing it, so there are now two cards in it and the
    // search cannot pick one.
    bring<simcards::ProcessorCard>();
    EXPECT_EQ(f.search(0), SDK_RFERR_BASE - simcards::kStCollision);
    // A failure status with a search body: the fields are written all the same.
    sim.on(0x50, 0x03,
           [](spsim::Sim&, const spsim::Command&, spsim::Bytes& body) { body = fromHex("02 0A 02 C1 C2 00"); });
    EXPECT_EQ(f.search(0), -1302);
    EXPECT_EQ(f.type, 0x0A);
    EXPECT_EQ(toHex(f.uid, f.uidLen), "C1 C2");
}

// The lengths inside the answer are checked against the bytes that really arrived. The length
// itself is still reported (63), but the incomplete info is not copied, while the UID before it,
// being complete, is.
TEST_F(CardLink, SearchAnswerShorterThanItsLengthsIsNoCardData) {
    struct Short {
        const char* name;
        const char* body;  // 20 bytes: the info length says 63, 14 info bytes follow
        s32 result;
    };
    // Type 0A, UID length 02, UID C1 C2, info length 3F (63), then 14 info bytes. With the status
    // byte in front that makes 1 + 1 + 1 + 2 + 1 + 14 = 20.
    const std::string head = "0A 02 C1 C2 3F 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E";
    // A short answer turns only a success into SDK_RECVERR. A failure status says more about the
    // cause, so status 2 still gives -1302.
    const Short kShort[] = {
        {"status 0", "00 ", SDK_RECVERR},
        {"status 2 keeps its code", "02 ", -1302},
    };
    for (const Short& c : kShort) {
        SCOPED_TRACE(c.name);
        const Bytes body = fromHex(c.body + head);
        ASSERT_EQ(body.size(), 20u);
        sim.on(0x50, 0x03, [body](spsim::Sim&, const spsim::Command&, spsim::Bytes& b) { b = body; });
        Found f;
        EXPECT_EQ(f.search(0), c.result);
        EXPECT_EQ(f.infoLen, 63);
        EXPECT_EQ(f.info[0], kCanary) << "nothing of the short info is handed out";
        EXPECT_EQ(toHex(f.uid, f.uidLen), "C1 C2");
    }
    // A short UID with status 0 is refused the same way.
    sim.on(0x50, 0x03, [](spsim::Sim&, const spsim::Command&, spsim::Bytes& b) { b = fromHex("00 0A 08 C1 C2"); });
    Found f;
    EXPECT_EQ(f.search(0), SDK_RECVERR);
}

// A success must reach every field it hands out: one that stops before the card type, the UID
// length or the info length would leave the caller's bytes standing as the card's.
TEST_F(CardLink, SearchSuccessWithoutAllItsFieldsIsNoCardData) {
    // The bodies end after the status, after the type and after the UID. The fourth has an info
    // length of 0, which is complete and therefore a success; the last shows again that a failure
    // status outranks missing fields.
    struct Case {
        const char* body;
        s32 result;
    } cases[] = {
        {"00", SDK_RECVERR},      {"00 0A", SDK_RECVERR}, {"00 0A 02 C1 C2", SDK_RECVERR},
        {"00 0A 02 C1 C2 00", 0}, {"02 0A", -1302},
    };
    for (const Case& c : cases) {
        const Bytes body = fromHex(c.body);
        sim.on(0x50, 0x03, [body](spsim::Sim&, const spsim::Command&, spsim::Bytes& b) { b = body; });
        Found f;
        EXPECT_EQ(f.search(0), c.result) << c.body;
    }
}

TEST_F(CardLink, ContactlessPinCommandsReachTheCardButNotTheLog) {
    auto card = bring<simcards::ScriptedCard>();
    card->on(fromHex("00 20 00 80"), fromHex("90 00"));
    Found f;
    ASSERT_EQ(f.search(0), 0);
    // Drops the lines of the search, so the checks below see the exchange alone.
    log.clear();
    const Bytes apdu = fromHex("00 20 00 80 08 24 12 34 FF FF FF FF FF");
    u8 rsp[SDK_RF_RSP_MAX];
    s32 len = 0;
    ASSERT_EQ(sdkRfExchangeAPDU(apdu.data(), static_cast<u32>(apdu.size()), rsp, &len), 0);
    EXPECT_EQ(toHex(card->received.back()), toHex(apdu)) << "the card gets the PIN block";
    // The pairs overlap across the PIN bytes 24 12 34 FF, so a dump of even two neighbouring bytes
    // is noticed.
    for (const char* digits : {"24 12", "12 34", "34 FF"}) EXPECT_FALSE(log.contains(digits)) << digits;
    EXPECT_TRUE(log.contains("**"));
}

struct ExCase {
    const char* name;
    std::size_t rspLen;
    s32 result;
};
// Lengths include the two status word bytes, so 512 is 510 data bytes and 90 00.
const ExCase kEx[] = {{"of512IsCopied", 512, 0}, {"of513IsRefused", 513, SDK_RECVERR}};

class RfExchange : public CardLink, public ::testing::WithParamInterface<ExCase> {};

TEST_P(RfExchange, ResponseIsBoundedBy512) {
    auto card = bring<simcards::ProcessorCard>();
    card->on(fromHex("80 A8"), counted(GetParam().rspLen - 2));
    Found f;
    ASSERT_EQ(f.search(0), 0);
    const Bytes apdu = fromHex("80 A8 00 00 02 83 00 00");
    u8 rsp[SDK_RF_RSP_MAX + 1];
    std::memset(rsp, kCanary, sizeof rsp);
    s32 len = 0;
    EXPECT_EQ(sdkRfExchangeAPDU(apdu.data(), static_cast<u32>(apdu.size()), rsp, &len), GetParam().result);
    // The length is written even when the response is refused, so a caller must look at the result
    // before trusting it.
    EXPECT_EQ(len, static_cast<s32>(GetParam().rspLen));
    // The search was request 0. The APDU travels behind a two-byte length, high byte first: 00 08
    // for these eight bytes.
    EXPECT_EQ(request(1), "50 04 00 08 " + toHex(apdu));
    if (GetParam().result == 0) {
        EXPECT_EQ(rsp[510], 0x90);
        EXPECT_EQ(rsp[511], 0x00);
    } else {
        EXPECT_EQ(rsp[0], kCanary);
    }
    EXPECT_EQ(rsp[SDK_RF_RSP_MAX], kCanary);
}

INSTANTIATE_TEST_SUITE_P(Rf, RfExchange, ::testing::ValuesIn(kEx),
                         [](const auto& i) { return std::string(i.param.name); });

// bring() only places a card in the powered field; without a search none is active, and the SP
// reports that there is no card. The oversize APDU is turned down before anything is sent, which
// the unchanged request count shows.
TEST_F(CardLink, ExchangeWithoutAnActivatedCardAndOversizeApdu) {
    bring<simcards::ProcessorCard>();
    const u8 apdu[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    u8 rsp[SDK_RF_RSP_MAX];
    s32 len = 0;
    EXPECT_EQ(sdkRfExchangeAPDU(apdu, sizeof apdu, rsp, &len), SDK_RFERR_BASE - simcards::kStNoCard);
    static u8 big[SDK_RF_APDU_MAX + 1];
    std::size_t before = sim.requestCount();
    EXPECT_EQ(sdkRfExchangeAPDU(big, sizeof big, rsp, &len), SDK_PARAMERR);
    EXPECT_EQ(sim.requestCount(), before);
}

struct AtsCase {
    const char* name;
    std::size_t atsLen;
    s32 result;
};
// The answer counts the status byte: 51 bytes carry 50 ATS bytes.
const AtsCase kAts[] = {{"answerOf51Succeeds", 50, 0}, {"answerOf52IsRefused", 51, SDK_RECVERR}};

class RfAts : public CardLink, public ::testing::WithParamInterface<AtsCase> {};

// The limit applies to the ATS without its status byte. As with the exchange, a refused answer
// still sets the length but leaves the buffer alone.
TEST_P(RfAts, CpuResetBoundsTheAts) {
    auto card = bring<simcards::ProcessorCard>();
    card->ats = Bytes(GetParam().atsLen, 0x78);
    Found f;
    ASSERT_EQ(f.search(0), 0);
    u8 ats[SDK_RF_ATS_MAX + 1];
    std::memset(ats, kCanary, sizeof ats);
    s32 len = 0;
    EXPECT_EQ(sdkRfCpuReset(&len, ats), GetParam().result);
    EXPECT_EQ(len, static_cast<s32>(GetParam().atsLen));
    EXPECT_EQ(ats[0], GetParam().result == 0 ? 0x78 : kCanary);
    EXPECT_EQ(ats[SDK_RF_ATS_MAX], kCanary);
    EXPECT_EQ(request(1), "50 00");
}

INSTANTIATE_TEST_SUITE_P(Rf, RfAts, ::testing::ValuesIn(kAts), [](const auto& i) { return std::string(i.param.name); });

// Bit 7 of the type byte selects the layout. When it is set there is no length byte, and the UID
// length follows from the answer: 10 bytes less status and type leaves 8. When it is clear, the
// byte after the type is the length, here 4.
TEST_F(CardLink, PiccUidWithBit7IsTheRestOfTheAnswer) {
    auto card = bring<simcards::ScriptedCard>();
    card->identity.type = 0x00;
    card->identity.uid = fromHex("01 02 03 04 05 06 07 08");
    u8 type = 0, uidLen = 0;
    u8 uid[SDK_RF_PICC_UID_MAX];
    // Mode 1: type 0x80 and the UID alone, a 10-byte answer.
    ASSERT_EQ(sdkReadPICCUID(1, &type, &uidLen, uid), 0);
    EXPECT_EQ(toHex(sim.lastBody()), "00 80 01 02 03 04 05 06 07 08");
    EXPECT_EQ(type, 0x80);
    EXPECT_EQ(uidLen, 8);
    EXPECT_EQ(toHex(uid, 8), "01 02 03 04 05 06 07 08");
    // Mode 0: type, then a length byte.
    card->identity.uid = fromHex("AA BB CC DD");
    ASSERT_EQ(sdkReadPICCUID(0, &type, &uidLen, uid), 0);
    EXPECT_EQ(type, 0x00);
    EXPECT_EQ(uidLen, 4);
    EXPECT_EQ(toHex(uid, 4), "AA BB CC DD");
    EXPECT_EQ(request(1), "50 30 00");
}

// Unlike a search, this query writes none of its outputs when the SP reports a failure.
TEST_F(CardLink, PiccUidOfAFailedQueryIsNotTouched) {
    u8 type = kCanary, uidLen = kCanary;
    u8 uid[SDK_RF_PICC_UID_MAX] = {kCanary};
    EXPECT_EQ(sdkReadPICCUID(1, &type, &uidLen, uid), SDK_RFERR_BASE - simcards::kStFieldOff);
    EXPECT_EQ(type, kCanary);
    EXPECT_EQ(uidLen, kCanary);
}

TEST_F(CardLink, CardTypeAndInfoOnlyOnSuccess) {
    u16 type = 0x5A5A;
    u8 sak = kCanary;
    EXPECT_EQ(sdkCardType(&type), SDK_RFERR_BASE - simcards::kStFieldOff);
    EXPECT_EQ(type, 0x5A5A);
    auto card = bring<simcards::ProcessorCard>();
    Found f;
    ASSERT_EQ(f.search(0), 0);
    ASSERT_EQ(sdkCardType(&type), 0);
    EXPECT_EQ(type, card->identity.cardType);
    ASSERT_EQ(sdkMiInfo(&type, &sak), 0);
    EXPECT_EQ(sak, card->identity.sak);
    // The refused first query was request 0 and the search request 1, so this is the query that
    // succeeded.
    EXPECT_EQ(request(2), "50 0C");
}

// keepOnMove makes the virtual card stay in the field, which the SP reports as an error; only the
// second call removes it. Both calls are requests, so the power-down is request 2.
TEST_F(CardLink, MoveCardTakesTheCardOrReportsItStillThere) {
    auto card = bring<simcards::ProcessorCard>();
    field().keepOnMove = true;
    EXPECT_EQ(sdkRfMoveCard(), SDK_RFERR_BASE - simcards::kStCardPresent);
    field().keepOnMove = false;
    EXPECT_EQ(sdkRfMoveCard(), 0);
    EXPECT_EQ(card->removals, 1);
    EXPECT_EQ(field().count(), 0u);
    EXPECT_EQ(sdkRfPowerDown(), 0);
    EXPECT_EQ(request(2), "50 02");
}

// The time goes out high byte first, and the emulation data follows its command number with no
// length in front. The oversize block is refused locally, so the count stays at 2.
TEST_F(CardLink, FelicaTimeAndEmulationDataBodies) {
    EXPECT_EQ(sdkMifSetFelicaTime(0x1234), 0);
    EXPECT_EQ(request(0), "50 2F 12 34");
    const u8 data[] = {0xD0, 0x0D};
    EXPECT_EQ(sdkCardEmulationData(sizeof data, data), 0);
    EXPECT_EQ(request(1), "50 0F D0 0D");
    static u8 big[3089];
    EXPECT_EQ(sdkCardEmulationData(sizeof big, big), SDK_PARAMERR);
    EXPECT_EQ(sim.requestCount(), 2u);
}

TEST_F(CardLink, IdentityCardSession) {
    auto card = bring<simcards::IdentityCard>();
    static u8 out[SDK_IDCARD_DATA_MAX];
    // bring() has already powered the field, but the identity-card reset still fails until
    // sdkIDCardPowerOn has been called.
    EXPECT_EQ(sdkIDCardReset(out), SDK_RFERR_BASE - simcards::kStFieldOff);
    ASSERT_EQ(sdkIDCardPowerOn(), 0);
    ASSERT_EQ(sdkIDCardReset(out), 0);
    EXPECT_EQ(toHex(out, card->answer.size()), toHex(card->answer));
    ASSERT_EQ(sdkIDCardReadData(out), 0);
    EXPECT_EQ(toHex(out, simcards::IdentityCard::kDataSize), toHex(card->data));
    u8 uid[SDK_IDCARD_UID_LEN];
    ASSERT_EQ(sdkIDCardUid(uid), 0);
    EXPECT_EQ(toHex(uid, sizeof uid), toHex(card->uid));
    card->info[{0x01, 0x02}] = fromHex("CA FE");
    ASSERT_EQ(sdkIDReadCardInfoWithParam(0x01, 0x02, out), 0);
    EXPECT_EQ(toHex(out, 2), "CA FE");
    EXPECT_EQ(sdkIDCardHalt(), 0);
    EXPECT_EQ(sdkIDCardPowerOff(), 0);
    std::vector<std::string> codes;
    // Starts at 1 to leave out the refused reset. The UID is the one query of the session that
    // goes through class 50 instead of 10.
    for (std::size_t i = 1; i < sim.requestCount(); ++i) codes.push_back(request(i));
    EXPECT_EQ(codes,
              (std::vector<std::string>{"10 00", "10 01 01", "10 02 01", "50 0D", "10 04 01 02", "10 03", "10 05"}));
}

TEST_F(CardLink, IdReadCardInfoNeverTalksToTheSp) {
    EXPECT_EQ(sdkIDReadCardInfo(), -1);
    EXPECT_EQ(sim.requestCount(), 0u);
}

// No identity-card power-on is needed to get this far: the SP looks at the card in the field and
// rejects its kind, and the caller's buffer stays as it was.
TEST_F(CardLink, IdCardUidOfAProcessorCardIsRefused) {
    bring<simcards::ProcessorCard>();
    u8 uid[SDK_IDCARD_UID_LEN] = {kCanary};
    EXPECT_EQ(sdkIDCardUid(uid), SDK_RFERR_BASE - simcards::kStNotIdCard);
    EXPECT_EQ(uid[0], kCanary);
}

}  // namespace
}  // namespace cardtest
