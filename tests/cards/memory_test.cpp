// Memory-card commands over a real pty against the virtual SP and its memory cards: request
// bodies of every row, the mended bounds, secrets at debug level 2 and each card kind's
// behaviour end to end.
#include <gtest/gtest.h>

#include <functional>

#include "mifare_fixture.h"
#include "simcards/memcards.h"
#include "tarvix/icc.h"
#include "tarvix/memcard.h"

namespace cardtest {
namespace {

using simcards::CardStatus;

// Each array is named after its length and, except for k8, has its own leading digit, so an
// expected body shows at once which key was sent and how many of its bytes were used.
const u8 k2[] = {0xA1, 0xA2}, k3[] = {0xB1, 0xB2, 0xB3}, k4[] = {0xC1, 0xC2, 0xC3, 0xC4};
const u8 k6[] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6}, k8[] = {1, 2, 3, 4, 5, 6, 7, 8};
const u8 kData[] = {0x11, 0x22, 0x33};
// The row tests leave this slot empty, while the card tests insert a card here. It appears as the
// 02 after the command in the expected requests.
constexpr u8 kSlot = 2;

// Gives the API result for a card status: the card's status is first mapped to the SP's status
// byte, which is then subtracted from the ICC error base.
s32 iccErr(CardStatus st) { return SDK_ICCERR_BASE - simcards::spStatus(st); }

// A row wraps one API call in a closure with fixed arguments, so functions with different
// signatures can share one test. The request is the expected frame as hex text: group, command,
// slot, then the remaining fields.
struct RowCase {
    const char* name;
    std::function<s32()> call;
    const char* request;
};

// Gives a read row an output buffer. Each lambda that expands it gets its own static array, and
// the macro is undefined after the table.
#define OUT(n) static u8 o[n]
// Two-byte fields go out high byte first: address 0x0123 and length 0x0110 become 01 23 01 10. The
// byte counts in the ChangeKey names include slot and zone, so zone '0' sends 02 30 D1 D2, which
// is four bytes with only two of key. The zone is sent as its character, '0' being 0x30.
const RowCase kRows[] = {
    {"at24Init", [] { return sdkAt24xxInit(kSlot); }, "01 3A 02"},
    {"at24Read",
     [] {
         // The buffer has to cover the length asked for, 0x0110, which is 272 bytes.
         OUT(300);
         return sdkAt24xxReadData(kSlot, 3, 0x0123, 0x0110, o);
     },
     "01 3B 02 03 01 23 01 10"},
    {"at24Write", [] { return sdkAt24xxWriteData(kSlot, 3, 0x0456, 3, kData); }, "01 3C 02 03 04 56 00 03 11 22 33"},
    {"at102Init", [] { return sdkAt88sc102Init(kSlot); }, "01 60 02"},
    {"at102Verify", [] { return sdkAt88sc102VerifyKey(kSlot, k2); }, "01 61 02 A1 A2"},
    {"at102Read",
     [] {
         // This card takes address and length as one byte each, so 16 appears as a single 10.
         OUT(16);
         return sdkAt88sc102ReadData(kSlot, 0x20, 16, o);
     },
     "01 62 02 20 10"},
    {"at102PersoErase", [] { return sdkAt88sc102BefPersonaldErase(kSlot, k2); }, "01 63 02 A1 A2"},
    {"at102EraseZone1", [] { return sdkAt88sc102EraseApData1(kSlot, k6); }, "01 64 02 D1 D2 D3 D4 D5 D6"},
    {"at102EraseZone2", [] { return sdkAt88sc102EraseApData2(kSlot, 1, k4); }, "01 65 02 01 C1 C2 C3 C4"},
    {"at102Write", [] { return sdkAt88sc102WriteData(kSlot, 0x20, 3, kData); }, "01 66 02 20 03 11 22 33"},
    {"at102ChangeKeyZone0Sends4Bytes", [] { return sdkAt88sc102ChangeKey(kSlot, '0', k6); }, "01 67 02 30 D1 D2"},
    {"at102ChangeKeyZone1Sends8Bytes", [] { return sdkAt88sc102ChangeKey(kSlot, '1', k6); },
     "01 67 02 31 D1 D2 D3 D4 D5 D6"},
    {"at102ChangeKeyZone2Sends6Bytes", [] { return sdkAt88sc102ChangeKey(kSlot, '2', k6); }, "01 67 02 32 D1 D2 D3 D4"},
    {"at102Personal", [] { return sdkAt88sc102Personal(kSlot, 0x5A); }, "01 68 02 5A"},
    {"at102Fuse", [] { return sdkAt88sc102Fuse(kSlot, 0x01); }, "01 69 02 01"},
    {"at153Init", [] { return sdkAt88sc153Init(kSlot); }, "01 90 02"},
    {"at153Verify", [] { return sdkAt88sc153VerifyKey(kSlot, 1, k3); }, "01 91 02 01 B1 B2 B3"},
    {"at153Read",
     [] {
         OUT(8);
         return sdkAt88sc153ReadData(kSlot, 1, 0x10, 8, o);
     },
     "01 92 02 01 10 08"},
    {"at153Write", [] { return sdkAt88sc153WriteData(kSlot, 1, 0x10, 3, kData); }, "01 93 02 01 10 03 11 22 33"},
    {"at153ReadFuse",
     [] {
         // The length of the fuse answer is fixed, so the request carries nothing but the slot,
         // and the caller must provide three bytes.
         OUT(3);
         return sdkAt88sc153ReadFuse(kSlot, o);
     },
     "01 94 02"},
    {"at153WriteFuse", [] { return sdkAt88sc153WriteFuse(kSlot); }, "01 95 02"},
    {"at153AuthInit", [] { return sdkAt88sc153AuthenticationInit(kSlot, k8); }, "01 96 02 01 02 03 04 05 06 07 08"},
    {"at153Auth", [] { return sdkAt88sc153Authentication(kSlot, k8); }, "01 97 02 01 02 03 04 05 06 07 08"},
    {"at153ChangeKey", [] { return sdkAt88sc153ChangeKey(kSlot, 2, k3); }, "01 98 02 02 B1 B2 B3"},
    {"at1604Init", [] { return sdkAt88sc1604Init(kSlot); }, "01 80 02"},
    {"at1604VerifyZoneTwoBytes", [] { return sdkAt88sc1604VerifyKey(kSlot, 3, k2); }, "01 81 02 00 03 A1 A2"},
    {"at1604Read",
     [] {
         // Here address and length take two bytes each: 0x0201 becomes 02 01 and 64 becomes 00 40.
         // The zone in the verify and change-key rows of this card is two bytes as well, unlike
         // the 153 and 1608 rows.
         OUT(64);
         return sdkAt88sc1604ReadData(kSlot, 0x0201, 64, o);
     },
     "01 82 02 02 01 00 40"},
    {"at1604Write", [] { return sdkAt88sc1604WriteData(kSlot, 0x0201, 3, kData); }, "01 83 02 02 01 00 03 11 22 33"},
    {"at1604Erase", [] { return sdkAt88sc1604EraseData(kSlot, 0x0201, 0x0100); }, "01 84 02 02 01 01 00"},
    {"at1604ChangeKey", [] { return sdkAt88sc1604ChangeKey(kSlot, 4, k2); }, "01 85 02 00 04 A1 A2"},
    {"at1604Personal", [] { return sdkAt88sc1604Personal(kSlot, 0x01); }, "01 86 02 01"},
    {"at1608Init", [] { return sdkAt88sc1608Init(kSlot); }, "01 70 02"},
    {"at1608Verify", [] { return sdkAt88sc1608VerifyKey(kSlot, 7, k3); }, "01 71 02 07 B1 B2 B3"},
    {"at1608Read",
     [] {
         // 255 is the largest length that fits this command's single length byte, sent as FF.
         OUT(255);
         return sdkAt88sc1608ReadData(kSlot, 7, 0x01, 255, o);
     },
     "01 72 02 07 01 FF"},
    {"at1608Write", [] { return sdkAt88sc1608WriteData(kSlot, 7, 0x01, 3, kData); }, "01 73 02 07 01 03 11 22 33"},
    {"at1608ReadFuse",
     [] {
         OUT(3);
         return sdkAt88sc1608ReadFuse(kSlot, o);
     },
     "01 74 02"},
    {"at1608WriteFuse", [] { return sdkAt88sc1608WriteFuse(kSlot); }, "01 75 02"},
    {"at1608AuthInit", [] { return sdkAt88sc1608AuthenticationInit(kSlot, k8); }, "01 76 02 01 02 03 04 05 06 07 08"},
    {"at1608Auth", [] { return sdkAt88sc1608Authentication(kSlot, k8); }, "01 77 02 01 02 03 04 05 06 07 08"},
    {"at1608ChangeKey", [] { return sdkAt88sc1608ChangeKey(kSlot, 7, k3); }, "01 78 02 07 B1 B2 B3"},
    {"sle4428Init", [] { return sdkSle4428Init(kSlot); }, "01 30 02"},
    {"sle4428Verify", [] { return sdkSle4428VerifyKey(kSlot, k2); }, "01 31 02 A1 A2"},
    {"sle4428ReadAt0123For16",
     [] {
         // Address and length are both two bytes for this card, so 16 goes out as 00 10. The
         // similar SLE4442 read further down uses one byte for each, and the two layouts must not
         // be swapped.
         OUT(16);
         return sdkSle4428ReadData(kSlot, 0x0123, 16, o);
     },
     "01 32 02 01 23 00 10"},
    {"sle4428Write", [] { return sdkSle4428WriteData(kSlot, 0x0123, 3, kData); }, "01 33 02 01 23 00 03 11 22 33"},
    {"sle4428ReadPerso",
     [] {
         OUT(4);
         return sdkSle4428ReadPerso(kSlot, 0x0123, 4, o);
     },
     "01 34 02 01 23 00 04"},
    {"sle4428WriteWithPerso", [] { return sdkSle4428WriteDataWithPerso(kSlot, 0x0010, 3, kData); },
     "01 35 02 00 10 00 03 11 22 33"},
    {"sle4428ChangeKey", [] { return sdkSle4428ChangeKey(kSlot, k2); }, "01 36 02 A1 A2"},
    {"sle4428Counter",
     [] {
         // Three bytes are needed: the error counter followed by the two bytes of the code.
         OUT(3);
         return sdkSle4428ReadErrCounterAndKey(kSlot, o);
     },
     "01 37 02"},
    {"sle4442Init", [] { return sdkSle4442Init(kSlot); }, "01 20 02"},
    {"sle4442Verify", [] { return sdkSle4442VerifyKey(kSlot, k3); }, "01 21 02 B1 B2 B3"},
    {"sle4442Read",
     [] {
         OUT(32);
         return sdkSle4442ReadData(kSlot, 0x20, 32, o);
     },
     "01 22 02 20 20"},
    {"sle4442Write", [] { return sdkSle4442WriteData(kSlot, 0x20, 3, kData); }, "01 23 02 20 03 11 22 33"},
    {"sle4442ReadPerso",
     [] {
         // The protection read takes neither address nor length. It returns 32 bytes, so the
         // buffer must always have that size.
         OUT(32);
         return sdkSle4442ReadPerso(kSlot, o);
     },
     "01 24 02"},
    {"sle4442WritePerso", [] { return sdkSle4442WritePerso(kSlot, 0x04, 3, kData); }, "01 25 02 04 03 11 22 33"},
    {"sle4442ChangeKey", [] { return sdkSle4442ChangeKey(kSlot, k3); }, "01 26 02 B1 B2 B3"},
    {"sle4442Counter",
     [] {
         // One byte more than for the SLE4428, because the counter is followed by a code of three
         // bytes.
         OUT(4);
         return sdkSle4442ReadErrCounterAndKey(kSlot, o);
     },
     "01 27 02"},
};
#undef OUT

class MemoryRow : public MemoryCardLink, public ::testing::WithParamInterface<RowCase> {};

// Slot 2 is empty: every row goes out with the slot first and the status maps to -1200 - s.
TEST_P(MemoryRow, SendsItsBodyAfterTheSlot) {
    // An empty slot gives the same status for every command, so one expectation serves the whole
    // table. It also shows that the request reached the SP, since a local refusal would be
    // SDK_PARAMERR.
    EXPECT_EQ(GetParam().call(), SDK_ICCERR_BASE - simcards::kStNoCard);
    // Exactly one request means that the call neither repeats itself on an error nor sends
    // anything ahead of the command.
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(request(0), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(Memory, MemoryRow, ::testing::ValuesIn(kRows),
                         [](const auto& i) { return std::string(i.param.name); });

// A memory-card command waits 3,000 ms (test clock) for an answer that does not come.
TEST_F(MemoryCardLink, MemoryCardsGiveUpAfter3000Ms) {
    // One command without output and one read, taken from two card families, must share the same
    // timeout.
    for (auto call : {std::function<s32()>([] { return sdkSle4442Init(kSlot); }), std::function<s32()>([] {
                          u8 o[4];
                          return sdkAt24xxReadData(kSlot, 0, 0, 4, o);
                      })}) {
        const u32 waited = waitedFor(call);
        EXPECT_GE(waited, 3000u);
        // The 500 ms of slack is far below another full wait, so a silent second attempt would
        // break this limit.
        EXPECT_LT(waited, 3500u);
    }
}

// ---- bounds --------------------------------------------------------------------------------------

TEST_F(MemoryCardLink, RequestsThatCannotBeCarriedAreRefusedUnsent) {
    // The buffer is larger than the longest request that fits, but smaller than the 65535 and
    // 70000 bytes claimed below. Those calls must be refused before the data is read.
    static u8 big[4096];
    struct Case {
        const char* what;
        s32 result;
    } cases[] = {
        {"AT88SC1604 read of 2048", sdkAt88sc1604ReadData(0, 0, 2048, big)},
        {"AT24 read beyond one answer", sdkAt24xxReadData(0, 0, 0, 3088, big)},
        {"SLE4428 read beyond one answer", sdkSle4428ReadData(0, 0, 3088, big)},
        {"SLE4428 protection read beyond one answer", sdkSle4428ReadPerso(0, 0, 3088, big)},
        {"AT24 write of 3083 (header 6)", sdkAt24xxWriteData(0, 0, 0, 3083, big)},
        {"SLE4428 write of 3084 (header 5)", sdkSle4428WriteData(0, 0, 3084, big)},
        {"AT88SC1604 write of 65535", sdkAt88sc1604WriteData(0, 0, 0xFFFF, big)},
        {"AT88SC1604 write of 70000", sdkAt88sc1604WriteData(0, 0, 70000, big)},
        {"address beyond two bytes", sdkSle4428WriteData(0, 0x10000, 1, big)},
        {"zone beyond two bytes", sdkAt88sc1604VerifyKey(0, 0x10000, k2)},
        {"null output", sdkSle4442ReadPerso(0, nullptr)},
        {"null key", sdkSle4442VerifyKey(0, nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, SDK_PARAMERR) << c.what;
    // An unknown zone character has an error of its own, separate from the general parameter
    // error.
    EXPECT_EQ(sdkAt88sc102ChangeKey(0, '3', k6), SDK_AT88SC102_ZONE_ERR);
    // Checked before the accepted calls below, so it covers every refusal above, the zone error
    // included.
    EXPECT_EQ(sim.requestCount(), 0u);
    // The longest that fit go out whole.
    EXPECT_EQ(sdkAt24xxWriteData(kSlot, 0, 0, 3082, big), SDK_ICCERR_BASE - simcards::kStNoCard);
    // The slot is empty, so the "no card" status is the sign that the request went out and was
    // answered. With its 5 leading bytes this body is exactly 3088 long.
    EXPECT_EQ(sdkSle4428WriteData(kSlot, 0, 3083, big), SDK_ICCERR_BASE - simcards::kStNoCard);
    EXPECT_EQ(sdkAt88sc1604ReadData(kSlot, 0, 2047, big), SDK_ICCERR_BASE - simcards::kStNoCard);
    // One request for each of the three accepted calls, and still none from the refused ones.
    EXPECT_EQ(sim.requestCount(), 3u);
}

// How many data bytes follow the status in the answer, when 16 were asked for.
struct ReadCase {
    const char* name;
    std::size_t answered;
    s32 result;
};
// The rule is at least as many bytes as asked: 15 is refused as a whole, while 40 succeeds and
// only the first 16 are copied.
const ReadCase kReads[] = {{"asManyAsAsked", 16, 0},
                           {"fewerThanAskedIsRefused", 15, SDK_RECVERR},
                           {"moreThanAskedStopsAtTheLength", 40, 0},
                           {"statusOnly", 0, SDK_RECVERR}};

class MemoryReadBound : public MemoryCardLink, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MemoryReadBound, CopiesTheLengthAskedOrNothing) {
    // Both answers are prepared in advance, one for each read command, with status 0 and the data
    // filled with 0x44. The SLE4428 and SLE4442 reads differ in the width of their length field,
    // so both are put to the same test.
    answer(0x01, 0x32, status(0, GetParam().answered, 0x44));
    answer(0x01, 0x22, status(0, GetParam().answered, 0x44));
    Canaried wide(16), narrow(16);
    EXPECT_EQ(sdkSle4428ReadData(0, 0, 16, wide.data()), GetParam().result);
    EXPECT_EQ(sdkSle4442ReadData(0, 0, 16, narrow.data()), GetParam().result);
    for (Canaried* c : {&wide, &narrow}) {
        EXPECT_TRUE(c->tailIntact());
        // On a refusal the first byte must still be the canary. A short answer is therefore
        // rejected before copying starts, not after a partial copy.
        EXPECT_EQ(c->bytes[0], GetParam().result == 0 ? 0x44 : kCanary);
    }
}

INSTANTIATE_TEST_SUITE_P(Memory, MemoryReadBound, ::testing::ValuesIn(kReads),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MemoryCardLink, CodesAndTheAnswersCarryingThemNeverReachTheLog) {
    // All codes start with 3A 5C, and the six-byte key repeats it, so one search at the end covers
    // every call. Keep that prefix in any code added here, or the search will miss it.
    const u8 code2[] = {0x3A, 0x5C}, code3[] = {0x3A, 0x5C, 0x7E}, key6[] = {0x3A, 0x5C, 0x7E, 0x3A, 0x5C, 0x7E};
    // The return values are ignored because the slot is empty. What matters is that each request
    // carrying a code was built and sent, and so had its chance to be logged.
    sdkAt88sc102VerifyKey(kSlot, code2);
    sdkAt88sc102ChangeKey(kSlot, '1', key6);
    sdkAt88sc102EraseApData1(kSlot, key6);
    sdkAt88sc102EraseApData2(kSlot, 0, key6);
    sdkAt88sc102BefPersonaldErase(kSlot, code2);
    sdkAt88sc153VerifyKey(kSlot, 0, code3);
    sdkAt88sc153ChangeKey(kSlot, 0, code3);
    sdkAt88sc1604VerifyKey(kSlot, 0, code2);
    sdkAt88sc1604ChangeKey(kSlot, 0, code2);
    sdkAt88sc1608VerifyKey(kSlot, 0, code3);
    sdkAt88sc1608ChangeKey(kSlot, 0, code3);
    sdkSle4428VerifyKey(kSlot, code2);
    sdkSle4428ChangeKey(kSlot, code2);
    sdkSle4442VerifyKey(kSlot, code3);
    sdkSle4442ChangeKey(kSlot, code3);
    // The counter answers carry the codes.
    answer(0x01, 0x27, "00 07 3A 5C 7E");
    answer(0x01, 0x37, "00 FF 3A 5C");
    u8 out[4];
    // The two reads must succeed, otherwise the answers with the codes might not have been
    // processed and the log check would prove less.
    ASSERT_EQ(sdkSle4442ReadErrCounterAndKey(kSlot, out), 0);
    ASSERT_EQ(sdkSle4428ReadErrCounterAndKey(kSlot, out), 0);
    expectNotLogged({"3A 5C"});
}

// ---- the cards ---------------------------------------------------------------------------------

TEST_F(MemoryCardLink, Sle4442LocksAfterThreeWrongCodes) {
    auto card = insertProfile<simcards::Sle4442Card>("sle4442", kSlot);
    u8 counter[4];
    // A read before Init fails even with the card inserted, because the slot has no power yet. The
    // counter buffer only serves as space for the four bytes.
    EXPECT_EQ(sdkSle4442ReadData(kSlot, 0, 4, counter), SDK_ICCERR_BASE - simcards::kStNotPowered);
    ASSERT_EQ(sdkSle4442Init(kSlot), 0);
    // The profile's code is FF FF FF, as the accepted verify below shows.
    const u8 right[] = {0xFF, 0xFF, 0xFF}, wrong[] = {0x12, 0x34, 0x56};
    EXPECT_EQ(sdkSle4442WriteData(kSlot, 0x40, 3, kData), iccErr(CardStatus::kNotAuthenticated));
    EXPECT_EQ(sdkSle4442VerifyKey(kSlot, wrong), iccErr(CardStatus::kAuthFailed));
    // Each remaining try is one set bit of the counter byte: 07 is three tries and 03 is two. The
    // code bytes read as zero until the right code has been presented.
    ASSERT_EQ(sdkSle4442ReadErrCounterAndKey(kSlot, counter), 0);
    EXPECT_EQ(toHex(counter, 4), "03 00 00 00");  // two tries left, the code hidden
    // The right code restores the counter.
    ASSERT_EQ(sdkSle4442VerifyKey(kSlot, right), 0);
    ASSERT_EQ(sdkSle4442ReadErrCounterAndKey(kSlot, counter), 0);
    EXPECT_EQ(toHex(counter, 4), "07 FF FF FF");
    EXPECT_EQ(sdkSle4442VerifyKey(kSlot, wrong), iccErr(CardStatus::kAuthFailed));
    EXPECT_EQ(sdkSle4442VerifyKey(kSlot, wrong), iccErr(CardStatus::kAuthFailed));
    // The third wrong code in a row reports the lock at once, not another failed authentication.
    // From then on even the right code is refused with the same status.
    EXPECT_EQ(sdkSle4442VerifyKey(kSlot, wrong), iccErr(CardStatus::kLocked));
    EXPECT_EQ(sdkSle4442VerifyKey(kSlot, right), iccErr(CardStatus::kLocked));
    // The right code was accepted earlier in this session, but the wrong ones after it have
    // cancelled that, so writing is closed again.
    EXPECT_EQ(sdkSle4442WriteData(kSlot, 0x40, 3, kData), iccErr(CardStatus::kNotAuthenticated));
    EXPECT_EQ(card->triesLeft(0), 0);
}

TEST_F(MemoryCardLink, Sle4442ProtectionMemoryFreezesItsBytes) {
    insertProfile<simcards::Sle4442Card>("sle4442", kSlot);
    ASSERT_EQ(sdkSle4442Init(kSlot), 0);
    const u8 code[] = {0xFF, 0xFF, 0xFF};
    ASSERT_EQ(sdkSle4442VerifyKey(kSlot, code), 0);
    ASSERT_EQ(sdkSle4442WriteData(kSlot, 0x04, 3, kData), 0);
    const u8 other[] = {0x99, 0x99, 0x99};
    // This command does not store the bytes it is given; it compares them with the memory and
    // protects them on a match. Different data is a bad parameter and leaves the bytes
    // unprotected.
    EXPECT_EQ(sdkSle4442WritePerso(kSlot, 0x04, 3, other), iccErr(CardStatus::kBadParameter));
    ASSERT_EQ(sdkSle4442WritePerso(kSlot, 0x04, 3, kData), 0);
    // The code is still valid at this point, so the refusal comes from the protection alone.
    EXPECT_EQ(sdkSle4442WriteData(kSlot, 0x04, 3, other), iccErr(CardStatus::kDenied));
    u8 perso[32];
    ASSERT_EQ(sdkSle4442ReadPerso(kSlot, perso), 0);
    // One byte per protected-area address, where 01 means writable and 00 frozen. Addresses 4 to
    // 6, written above, are now 00, while 0 to 3 and 7 remain 01.
    EXPECT_EQ(toHex(perso, 8), "01 01 01 01 00 00 00 01");
    const u8 fresh[] = {0x12, 0x34, 0x56};
    ASSERT_EQ(sdkSle4442ChangeKey(kSlot, fresh), 0);
    ASSERT_EQ(sdkIccPowerDown(kSlot), 0);
    ASSERT_EQ(sdkSle4442Init(kSlot), 0);  // a new session: the code must be presented again
    EXPECT_EQ(sdkSle4442WriteData(kSlot, 0x40, 3, kData), iccErr(CardStatus::kNotAuthenticated));
    // The old code costs one try, which leaves enough for the new one on the next line.
    EXPECT_EQ(sdkSle4442VerifyKey(kSlot, code), iccErr(CardStatus::kAuthFailed));
    ASSERT_EQ(sdkSle4442VerifyKey(kSlot, fresh), 0);
    u8 data[8];
    ASSERT_EQ(sdkSle4442ReadData(kSlot, 0x00, 8, data), 0);
    // The first four bytes come from the profile, 11 22 33 is what was frozen at addresses 4 to 6,
    // and the FF at address 7 was never written. Neither refused write left a trace.
    EXPECT_EQ(toHex(data, 8), "A2 13 10 91 11 22 33 FF");
}

TEST_F(MemoryCardLink, Sle4428CountsEightTriesAndProtectsPerByte) {
    auto card = insertProfile<simcards::Sle4428Card>("sle4428", kSlot);
    ASSERT_EQ(sdkSle4428Init(kSlot), 0);
    const u8 right[] = {0xFF, 0xFF}, wrong[] = {0x00, 0x01};
    // Seven failures leave one of the eight tries, so the right code still works and sets the
    // count back to eight. One more round here would lock the card.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(sdkSle4428VerifyKey(kSlot, wrong), iccErr(CardStatus::kAuthFailed)) << i;
    ASSERT_EQ(sdkSle4428VerifyKey(kSlot, right), 0);
    EXPECT_EQ(card->triesLeft(0), 8);
    // Writes and protects in one command, so the following plain write to the same three addresses
    // is denied although the code has been accepted.
    ASSERT_EQ(sdkSle4428WriteDataWithPerso(kSlot, 0x0300, 3, kData), 0);
    EXPECT_EQ(sdkSle4428WriteData(kSlot, 0x0300, 3, k3), iccErr(CardStatus::kDenied));
    u8 perso[4];
    // The read starts one address before the protected bytes. 0x02FF gives 01 for writable, and
    // 0x0300 to 0x0302 give 00.
    ASSERT_EQ(sdkSle4428ReadPerso(kSlot, 0x02FF, 4, perso), 0);
    EXPECT_EQ(toHex(perso, 4), "01 00 00 00");
    // 0x03FF is the card's last address, so the second byte would lie outside. The whole read is
    // refused, not shortened.
    EXPECT_EQ(sdkSle4428ReadData(kSlot, 0x03FF, 2, perso), iccErr(CardStatus::kOutOfRange));
    u8 counter[3];
    ASSERT_EQ(sdkSle4428ReadErrCounterAndKey(kSlot, counter), 0);
    // The counter has one bit per try, so FF means all eight are left. The code FF FF follows in
    // clear because it was verified in this session.
    EXPECT_EQ(toHex(counter, 3), "FF FF FF");
}

struct At24Case {
    const char* profile;
    std::size_t size;
};
// The sizes run from 128 bytes to 65536, the last being all that a two-byte address can reach.
const At24Case kAt24[] = {{"at24c01", 128}, {"at24c02", 256}, {"at24c16", 2048}, {"at24c512", 65536}};

class At24 : public MemoryCardLink, public ::testing::WithParamInterface<At24Case> {};

TEST_P(At24, LastBytesAreTheCardsAndNoneBeyond) {
    insertProfile<simcards::At24Card>(GetParam().profile, kSlot);
    ASSERT_EQ(sdkAt24xxInit(kSlot), 0);
    // The last address at which three bytes still fit: 125 for the 128-byte card and 65533 for the
    // 65536-byte one.
    const u32 last = static_cast<u32>(GetParam().size - 3);
    ASSERT_EQ(sdkAt24xxWriteData(kSlot, 0, last, 3, kData), 0);
    u8 out[3];
    ASSERT_EQ(sdkAt24xxReadData(kSlot, 0, last, 3, out), 0);
    EXPECT_EQ(toHex(out, 3), "11 22 33");
    // One address further, the third byte falls just outside. On the largest card that is address
    // 65536, which must be refused and not wrap round to 0.
    EXPECT_EQ(sdkAt24xxReadData(kSlot, 0, last + 1, 3, out), iccErr(CardStatus::kOutOfRange));
}

INSTANTIATE_TEST_SUITE_P(Memory, At24, ::testing::ValuesIn(kAt24),
                         [](const auto& i) { return std::string(i.param.profile); });

TEST_F(MemoryCardLink, At88sc102ZonesEraseWithTheirKeysUntilTheFuse) {
    insertProfile<simcards::At88sc102Card>("at88sc102", kSlot);
    ASSERT_EQ(sdkAt88sc102Init(kSlot), 0);
    // The code of this card's profile, needed before any write is accepted.
    const u8 sc[] = {0xF0, 0xF0};
    EXPECT_EQ(sdkAt88sc102WriteData(kSlot, 32, 3, kData), iccErr(CardStatus::kNotAuthenticated));
    ASSERT_EQ(sdkAt88sc102VerifyKey(kSlot, sc), 0);
    ASSERT_EQ(sdkAt88sc102WriteData(kSlot, 32, 3, kData), 0);
    ASSERT_EQ(sdkAt88sc102ChangeKey(kSlot, '1', k6), 0);  // the zone 1 erase key
    const u8 ffKey[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Once k6 has been set as the erase key, six FF bytes no longer open the zone. The correct
    // erase below still works after this one failure.
    EXPECT_EQ(sdkAt88sc102EraseApData1(kSlot, ffKey), iccErr(CardStatus::kAuthFailed));
    ASSERT_EQ(sdkAt88sc102EraseApData1(kSlot, k6), 0);
    u8 out[3];
    ASSERT_EQ(sdkAt88sc102ReadData(kSlot, 32, 3, out), 0);
    // Erasing sets the bytes to FF, so the 11 22 33 written earlier is gone.
    EXPECT_EQ(toHex(out, 3), "FF FF FF");
    ASSERT_EQ(sdkAt88sc102Fuse(kSlot, 1), 0);
    EXPECT_EQ(sdkAt88sc102BefPersonaldErase(kSlot, sc), iccErr(CardStatus::kDenied));
    // Four key bytes are enough for zone '2', whose request carries only that many. Before the
    // fuse the same command worked for zone '1'; now both it and the erase above are denied.
    EXPECT_EQ(sdkAt88sc102ChangeKey(kSlot, '2', k4), iccErr(CardStatus::kDenied));
}

// The two card families have matching function signatures, so their functions are held here and
// one test runs for both. The write takes slot, zone, address, length and data, in that order.
struct ZoneCase {
    const char* profile;
    std::function<s32(u8, u8, u8, u8, const u8*)> write;
    std::function<s32(u8, u8, const u8*)> verify;
    std::function<s32(u8, u8*)> readFuse;
    std::function<s32(u8)> writeFuse;
    std::function<s32(u8, const u8*)> authInit, auth;
    u8 lastZone;
};
const ZoneCase kZoneCards[] = {
    {"at88sc153", sdkAt88sc153WriteData, sdkAt88sc153VerifyKey, sdkAt88sc153ReadFuse, sdkAt88sc153WriteFuse,
     sdkAt88sc153AuthenticationInit, sdkAt88sc153Authentication, 2},
    {"at88sc1608", sdkAt88sc1608WriteData, sdkAt88sc1608VerifyKey, sdkAt88sc1608ReadFuse, sdkAt88sc1608WriteFuse,
     sdkAt88sc1608AuthenticationInit, sdkAt88sc1608Authentication, 7},
};

class ZoneCard : public MemoryCardLink, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(ZoneCard, PasswordsByZoneFusesInOrderAndTheAuthentication) {
    const ZoneCase& z = GetParam();
    auto card = insertProfile<simcards::At88scZoneCard>(z.profile, kSlot);
    // Converting one side to std::string compares the text of the names; comparing the two
    // pointers would not be reliable.
    ASSERT_EQ(z.profile == std::string("at88sc153") ? sdkAt88sc153Init(kSlot) : sdkAt88sc1608Init(kSlot), 0);
    const u8 pwd[] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z.write(kSlot, z.lastZone, 0, 3, kData), iccErr(CardStatus::kNotAuthenticated));
    ASSERT_EQ(z.verify(kSlot, z.lastZone, pwd), 0);
    ASSERT_EQ(z.write(kSlot, z.lastZone, 0, 3, kData), 0);
    // The password opened only the last zone, so zone 0 still refuses the same write.
    EXPECT_EQ(z.write(kSlot, 0, 0, 3, kData), iccErr(CardStatus::kNotAuthenticated));
    // One zone too many, 3 for the smaller card and 8 for the larger, is reported as out of range
    // and not as a missing password.
    EXPECT_EQ(z.write(kSlot, static_cast<u8>(z.lastZone + 1), 0, 3, kData), iccErr(CardStatus::kOutOfRange));
    u8 fuses[3];
    ASSERT_EQ(z.writeFuse(kSlot), 0);
    ASSERT_EQ(z.readFuse(kSlot, fuses), 0);
    // Each call blows the next fuse in order, and a blown fuse reads as 00. After one call only
    // the first has changed; two more calls succeed and the fourth finds nothing left to blow.
    EXPECT_EQ(toHex(fuses, 3), "00 01 01");
    ASSERT_EQ(z.writeFuse(kSlot), 0);
    ASSERT_EQ(z.writeFuse(kSlot), 0);
    EXPECT_EQ(z.writeFuse(kSlot), iccErr(CardStatus::kDenied));
    // The cryptogram the virtual card expects: the challenge XOR its secret.
    u8 challenge[8] = {1, 2, 3, 4, 5, 6, 7, 8}, answer[8];
    for (int i = 0; i < 8; ++i) answer[i] = challenge[i] ^ card->secret[static_cast<std::size_t>(i)];
    ASSERT_EQ(z.authInit(kSlot, challenge), 0);
    // Sending the challenge back unchanged is the wrong answer here, because the card expects it
    // combined with its secret.
    EXPECT_EQ(z.auth(kSlot, challenge), iccErr(CardStatus::kAuthFailed));
    // The authentication is started again with the same challenge, so the answer computed above
    // remains valid for the second attempt.
    ASSERT_EQ(z.authInit(kSlot, challenge), 0);
    ASSERT_EQ(z.auth(kSlot, answer), 0);
    EXPECT_TRUE(card->authenticated);
}

INSTANTIATE_TEST_SUITE_P(Memory, ZoneCard, ::testing::ValuesIn(kZoneCards),
                         [](const auto& i) { return std::string(i.param.profile); });

TEST_F(MemoryCardLink, At88sc1604WritesNeedTheZonesCode) {
    insertProfile<simcards::At88sc1604Card>("at88sc1604", kSlot);
    ASSERT_EQ(sdkAt88sc1604Init(kSlot), 0);
    const u8 ff[] = {0xFF, 0xFF};
    EXPECT_EQ(sdkAt88sc1604WriteData(kSlot, 0x0400, 3, kData), iccErr(CardStatus::kNotAuthenticated));
    ASSERT_EQ(sdkAt88sc1604VerifyKey(kSlot, 3, ff), 0);  // zone 3: 0x0400..0x05FF
    ASSERT_EQ(sdkAt88sc1604WriteData(kSlot, 0x0400, 3, kData), 0);
    // The two bytes lie at 0x05FF and 0x0600, so the second belongs to the next zone, whose code
    // was not given. The entire write is refused.
    EXPECT_EQ(sdkAt88sc1604WriteData(kSlot, 0x05FF, 2, kData), iccErr(CardStatus::kNotAuthenticated));
    ASSERT_EQ(sdkAt88sc1604EraseData(kSlot, 0x0401, 1), 0);
    u8 out[3];
    ASSERT_EQ(sdkAt88sc1604ReadData(kSlot, 0x0400, 3, out), 0);
    // The erase covered one byte at 0x0401, so only the middle value turned into FF.
    EXPECT_EQ(toHex(out, 3), "11 FF 33");
    ASSERT_EQ(sdkAt88sc1604VerifyKey(kSlot, 0, ff), 0);  // the card's code opens every zone
    // The same write that crossed the zone border and failed above now passes, since zone 0's code
    // was accepted.
    ASSERT_EQ(sdkAt88sc1604WriteData(kSlot, 0x05FF, 2, kData), 0);
    ASSERT_EQ(sdkAt88sc1604Personal(kSlot, 1), 0);
    EXPECT_EQ(sdkAt88sc1604ChangeKey(kSlot, 0, k2), iccErr(CardStatus::kDenied));
    // Personalisation closes the change of the card's own code, zone 0, but the code of zone 1 can
    // still be changed.
    ASSERT_EQ(sdkAt88sc1604ChangeKey(kSlot, 1, k2), 0);
}

TEST_F(MemoryCardLink, MemoryCommandsRefuseAnotherKindOfCard) {
    insertProfile<simcards::Sle4428Card>("sle4428", kSlot);
    ASSERT_EQ(sdkSle4428Init(kSlot), 0);
    // The slot is occupied and powered, so the refusal comes from the card's kind and not from a
    // missing card or missing power.
    EXPECT_EQ(sdkSle4442VerifyKey(kSlot, k3), SDK_ICCERR_BASE - simcards::kStWrongKind);
}

TEST_F(MemoryCardLink, CardMemoryAndTriesOutliveTheSimulator) {
    const u8 right[] = {0xFF, 0xFF, 0xFF}, wrong[] = {1, 2, 3};
    {
        // Both insertions use the same profile name with its ":kept" suffix, and the test relies
        // on that to find the memory and the try counter again.
        insertProfile<simcards::Sle4442Card>("sle4442:kept", kSlot);
        ASSERT_EQ(sdkSle4442Init(kSlot), 0);
        ASSERT_EQ(sdkSle4442VerifyKey(kSlot, right), 0);
        ASSERT_EQ(sdkSle4442WriteData(kSlot, 0x80, 3, kData), 0);
        EXPECT_EQ(sdkSle4442VerifyKey(kSlot, wrong), iccErr(CardStatus::kAuthFailed));
        // The simulator's mutex is held while the slot table is changed. It is released at the end
        // of this block, before the card is inserted again.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        slots().remove(kSlot);
    }
    auto again = insertProfile<simcards::Sle4442Card>("sle4442:kept", kSlot);
    // The wrong code before the removal used one of three tries, and inserting the card again must
    // not give it back.
    EXPECT_EQ(again->triesLeft(0), 2);
    ASSERT_EQ(sdkSle4442Init(kSlot), 0);
    u8 out[3];
    // Reading needs no code on this card, so the kept bytes can be checked without a verify that
    // would reset the counter.
    ASSERT_EQ(sdkSle4442ReadData(kSlot, 0x80, 3, out), 0);
    EXPECT_EQ(toHex(out, 3), "11 22 33");
}

}  // namespace
}  // namespace cardtest
