// Mifare Classic, Mifare Plus and NTAG commands over a real pty against the virtual SP and its
// virtual cards: request bodies of every row, the output bounds and the cards' behaviour.
#include "tarvix/mifare.h"

#include <gtest/gtest.h>

#include <functional>

#include "mifare_fixture.h"
#include "simcards/mifare.h"
#include "tarvix/rf.h"

namespace cardtest {
namespace {

using simcards::CardStatus;
using simcards::spStatus;

// Six bytes of FF, which the virtual Classic cards accept below as both the 0x60 and the 0x61 key
// of a sector nobody has changed.
const Bytes kKeyFF = fromHex("FF FF FF FF FF FF");
// Sixteen different bytes, so a swapped or dropped one shows in a comparison. It serves as block
// data and as a key, and being no value block it also feeds the kNotValueBlock check.
const Bytes k16 = fromHex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
const Bytes kAes = fromHex("A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF");
const Bytes kPwd = fromHex("C1 C2 C3 C4");

// Turns a card status into the code the library returns for it: spStatus gives the byte the SP
// puts first in its answer, and the library subtracts that from -1300. A byte of 0x11 (17) thus
// becomes -1317.
s32 rfErr(CardStatus st) { return SDK_RFERR_BASE - spStatus(st); }

// ---- request bodies -------------------------------------------------------------------------

struct RowCase {
    // Becomes part of the GoogleTest case name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<s32()> call;
    // Class and command number come first, then the body, in the spacing that request() prints.
    const char* request;
};

const RowCase kRows[] = {
    {"verifyKey", [] { return sdkMifVerifyKey(0x60, 4, kKeyFF.data(), 6); }, "50 06 60 04 06 FF FF FF FF FF FF"},
    {"readBlock",
     [] {
         u8 b[16];
         return sdkMifReadBlock(5, b);
     },
     "50 07 05"},
    {"writeBlockSends18Bytes", [] { return sdkMifWriteBlock(5, k16.data()); },
     "50 08 05 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    {"valueMinusOneIsFFFFFFFF", [] { return sdkMifValueOperate(8, 0xC0, -1); }, "50 09 08 C0 FF FF FF FF"},
    {"valueIsBigEndian", [] { return sdkMifValueOperate(8, 0xC1, 0x01020304); }, "50 09 08 C1 01 02 03 04"},
    {"readValue",
     [] {
         s32 v;
         return sdkMifReadValue(8, &v);
     },
     "50 0A 08"},
    {"changeKey", [] { return sdkMifchangeKey(1, 0x61, kKeyFF.data()); }, "50 0B 01 61 06 FF FF FF FF FF FF"},
    {"plusWritePerso",
     [] {
         // These two bytes go out as they lie in memory. Where the library takes a 16-bit number
         // instead, as in the rows with 0x4002 and 0x0104, it sends the low byte first.
         const u8 d[] = {0x01, 0x90};
         return sdkMfPlusWritePerso(d);
     },
     "50 1A 01 90"},
    {"plusCommitPerso", [] { return sdkMfPlusCommitPerso(); }, "50 1B"},
    {"plusSwitchLevel", [] { return sdkMfPlusSwitchLevel(3, k16.data()); },
     "50 1C 03 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    {"plusFirstAuthKeyNumberInMemoryOrder", [] { return sdkMfPlusFirstAuthen(0x4002, kAes.data()); },
     "50 1D 02 40 A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF"},
    {"plusL3Read",
     [] {
         // Two blocks of 16 bytes, matching the count of 2 that ends the request.
         u8 b[32];
         return sdkMfPlusL3Read(0x0004, 2, b);
     },
     "50 20 04 00 02"},
    {"plusL3WriteSendsCountBytes",
     [] {
         // Not const, because sdkMfPlusL3Write also writes the SP's answer back into the caller's
         // buffer.
         u8 d[4] = {1, 2, 3, 4};
         return sdkMfPlusL3Write(0x0104, 4, d);
     },
     "50 21 04 01 04 01 02 03 04"},
    {"ntagVersion",
     [] {
         u8 v[8];
         return sdkNtagVersion(v);
     },
     "50 10"},
    {"ntagFastRead",
     [] {
         // Both page numbers are inclusive: 4 to 7 is four pages of 4 bytes, hence 16.
         u8 b[16];
         u32 n;
         return sdkNtagFastRead(4, 7, b, &n);
     },
     "50 11 04 07"},
    {"ntagFastWrite", [] { return sdkNtagFastWrite(4, kPwd.data()); }, "50 12 04 C1 C2 C3 C4"},
    {"ntagReadCnt",
     [] {
         u8 c[3];
         return sdkNtagReadCnt(c);
     },
     "50 13"},
    {"ntagVerifyKey", [] { return sdkNtagVerifyKey(kPwd.data()); }, "50 14 C1 C2 C3 C4"},
    {"ntagKeyProtect", [] { return sdkNtagKeyProtect(4, 0x80); }, "50 15 04 80"},
    {"ntagChangeKey", [] { return sdkNtagChangeKey(kPwd.data()); }, "50 16 C1 C2 C3 C4"},
};

// GoogleTest builds a new fixture for each row, so the request counter starts afresh and request 0
// belongs to the row under test.
class MifareRow : public MemoryCardLink, public ::testing::WithParamInterface<RowCase> {};

// The field is off: every row is sent as it stands and the SP's status maps to -1300 - s.
TEST_P(MifareRow, SendsItsBodyAndMapsTheStatus) {
    EXPECT_EQ(GetParam().call(), SDK_RFERR_BASE - simcards::kStFieldOff);
    // One call must cause one request: a retry after the error status, or a probe sent beforehand,
    // would fail here.
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(request(0), GetParam().request);
}

// Without this generator GoogleTest would number the cases, and a failure would not say which
// command broke.
INSTANTIATE_TEST_SUITE_P(Mifare, MifareRow, ::testing::ValuesIn(kRows),
                         [](const auto& i) { return std::string(i.param.name); });

// Each row waits its family's time for an answer that does not come: Mifare and Mifare Plus
// 3,500 ms, NTAG 3,000 ms (on the test clock, which only the library's own waits move).
struct WaitCase {
    const char* name;
    std::function<s32()> call;
    u32 timeoutMs;
};
const WaitCase kWaits[] = {
    {"mifareReadBlock",
     [] {
         u8 b[16];
         return sdkMifReadBlock(4, b);
     },
     3500},
    {"mifarePlusL3Read",
     [] {
         u8 b[16];
         return sdkMfPlusL3Read(4, 1, b);
     },
     3500},
    {"ntagVersion",
     [] {
         u8 v[8];
         return sdkNtagVersion(v);
     },
     3000},
    {"ntagFastWrite", [] { return sdkNtagFastWrite(4, kPwd.data()); }, 3000},
};

class MifareWait : public MemoryCardLink, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(MifareWait, GivesUpAfterItsFamilysTime) {
    // waitedFor drops the one answer and itself checks that the call returns SDK_TIMEOUT; what is
    // left to judge here is how long the wait took.
    const u32 waited = waitedFor(GetParam().call);
    EXPECT_GE(waited, GetParam().timeoutMs);
    // The margin is strict and equals the gap between the families: an NTAG command that waited
    // 3,500 ms fails here, and a Mifare command that waited only 3,000 ms fails the check above.
    EXPECT_LT(waited, GetParam().timeoutMs + 500);
}

INSTANTIATE_TEST_SUITE_P(Mifare, MifareWait, ::testing::ValuesIn(kWaits),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- outputs and their bounds ---------------------------------------------------------------

TEST_F(MemoryCardLink, ReadValueTakesTheAnswerBigEndian) {
    // The first byte is the status, the other four are the value. 00 00 01 00 read with the high
    // byte first is 256; the other order would give 65,536.
    answer(0x50, 0x0A, "00 00 00 01 00");
    s32 v = 0;
    EXPECT_EQ(sdkMifReadValue(8, &v), 0);
    EXPECT_EQ(v, 256);
    // FF FF FF FE must come out signed, as -2.
    answer(0x50, 0x0A, "00 FF FF FF FE");
    EXPECT_EQ(sdkMifReadValue(8, &v), 0);
    EXPECT_EQ(v, -2);
    answer(0x50, 0x0A, "00 00 01");
    // Only two of the four value bytes arrive. Presetting 7 shows that the failed call leaves the
    // caller's variable alone instead of storing half a number.
    v = 7;
    EXPECT_EQ(sdkMifReadValue(8, &v), SDK_RECVERR);
    EXPECT_EQ(v, 7);
}

// One scripted answer to a block read. The first byte of the answer is the status and does not
// count towards copied.
struct CopyCase {
    const char* name;
    std::string answer;  // SP body
    s32 result;
    std::size_t copied;  // bytes of the answer that reach the output
};

// A block read writes what arrived whatever the status, never more than 16 bytes.
const CopyCase kBlockReads[] = {
    {"wholeBlock", status(0, 16), 0, 16},
    {"shortAnswerIsAnErrorAndCopiesOnlyWhatCame", status(0, 10), SDK_RECVERR, 10},
    {"longAnswerStopsAt16", status(0, 40), 0, 16},
    {"failureStatusStillCopies", status(0x11, 16), -1317, 16},
    {"statusOnly", "00", SDK_RECVERR, 0},
};

class BlockRead : public MemoryCardLink, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(BlockRead, CopiesOnlyWhatArrivedAndFits) {
    answer(0x50, 0x07, GetParam().answer);
    // The block is followed by 16 canary bytes, so a copy that runs past its end is seen in the
    // test and does not damage other memory.
    Canaried out(SDK_MIF_BLOCK_LEN);
    EXPECT_EQ(sdkMifReadBlock(4, out.data()), GetParam().result);
    // Covers the block and the canaries behind it. With 10 bytes received, bytes 0 to 9 hold the
    // 0x5A filler of status(), while 10 to 15 and the tail must still be 0xEE: the library neither
    // pads nor clears the rest.
    for (std::size_t i = 0; i < out.bytes.size(); ++i)
        EXPECT_EQ(out.bytes[i], i < GetParam().copied ? 0x5A : kCanary) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Mifare, BlockRead, ::testing::ValuesIn(kBlockReads),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MemoryCardLink, PlusL3ReadIsBoundedByCountBlocks) {
    // More blocks than one answer can carry: refused before anything is sent.
    static u8 big[256 * 16];
    // One block over the limit. The request count on the next line tells a refusal by the library
    // from an error answered by the SP.
    EXPECT_EQ(sdkMfPlusL3Read(0, SDK_MFP_L3_READ_MAX + 1, big), SDK_PARAMERR);
    EXPECT_EQ(sim.requestCount(), 0u);
    // An answer longer than count x 16 stops there; a short one copies what came and fails.
    answer(0x50, 0x20, status(0, 3000));
    Canaried out(32);
    EXPECT_EQ(sdkMfPlusL3Read(4, 2, out.data()), 0);
    EXPECT_TRUE(out.tailIntact());
    // Status 0x12 (18) with 20 of the 32 bytes. The status decides the result, -1318 and not
    // SDK_RECVERR, and the data is copied all the same: byte 19 is the last one written and byte
    // 20 is still a canary.
    answer(0x50, 0x20, status(0x12, 20, 0x33));
    Canaried shortOut(32);
    EXPECT_EQ(sdkMfPlusL3Read(4, 2, shortOut.data()), -1318);
    EXPECT_EQ(shortOut.bytes[19], 0x33);
    EXPECT_EQ(shortOut.bytes[20], kCanary);
}

// The buffer of this call is input and output at once, so a long answer could overrun it although
// the caller only meant to send.
TEST_F(MemoryCardLink, PlusL3WriteCopiesBackNoMoreThanItSent) {
    answer(0x50, 0x21, status(0, 64, 0x77));
    Canaried data(4);
    std::memcpy(data.data(), "\x01\x02\x03\x04", 4);
    EXPECT_EQ(sdkMfPlusL3Write(4, 4, data.data()), 0);
    EXPECT_EQ(data.hex(4), "77 77 77 77");
    EXPECT_TRUE(data.tailIntact());
    // Fewer answer bytes than sent: the rest of the caller's data stays.
    answer(0x50, 0x21, "00 55 55");
    // The first call replaced the data with 77s, so it is set again before the short answer.
    std::memcpy(data.data(), "\x01\x02\x03\x04", 4);
    // A short answer is no error for this command, unlike for a block read: the result stays 0 and
    // only the first two bytes change.
    EXPECT_EQ(sdkMfPlusL3Write(4, 4, data.data()), 0);
    EXPECT_EQ(data.hex(4), "55 55 03 04");
}

TEST_F(MemoryCardLink, NtagFastReadReportsTheDataAfterTheStatus) {
    answer(0x50, 0x11, status(0, 64));
    Canaried out(64);
    u32 len = 0;
    // Pages 0 to 15 are 16 pages of 4 bytes, exactly the 64 bytes that arrive.
    EXPECT_EQ(sdkNtagFastRead(0, 15, out.data(), &len), 0);
    EXPECT_EQ(len, 64u);
    EXPECT_TRUE(out.tailIntact());
    // More than the pages asked for: the length is reported, nothing is copied.
    Canaried small(4);
    // One page has room for 4 bytes but 64 arrive. The length is set even though nothing was
    // copied, so a caller must look at the result before using len as a count of valid bytes.
    EXPECT_EQ(sdkNtagFastRead(3, 3, small.data(), &len), SDK_RECVERR);
    EXPECT_EQ(len, 64u);
    EXPECT_EQ(small.bytes[0], kCanary);
    // Whatever the status, what arrived is copied with its length.
    answer(0x50, 0x11, "14 AA BB");
    // Two bytes fit into the one page, so they are copied despite status 0x14, and the third byte
    // keeps its canary.
    EXPECT_EQ(sdkNtagFastRead(3, 3, small.data(), &len), SDK_RFERR_BASE - 0x14);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(small.hex(3), "AA BB EE");
    // A last page before the first is an empty range and is refused as a parameter error.
    EXPECT_EQ(sdkNtagFastRead(5, 4, small.data(), &len), SDK_PARAMERR);
}

TEST_F(MemoryCardLink, InputsTheRequestCannotCarryAreRefusedUnsent) {
    // Longer than the 256 bytes claimed below, so only the length can be at fault: it travels in a
    // single byte, the 06 of the verifyKey row, and 256 does not fit.
    static u8 key[300];
    EXPECT_EQ(sdkMifVerifyKey(0x60, 4, key, 256), SDK_PARAMERR);
    EXPECT_EQ(sdkMifVerifyKey(0x60, 4, nullptr, 6), SDK_PARAMERR);
    EXPECT_EQ(sdkMifReadBlock(4, nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkNtagVersion(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sim.requestCount(), 0u);
}

// These two commands differ from the block reads: a failure status or a short answer leaves the
// output untouched.
TEST_F(MemoryCardLink, FixedOutputsAreWrittenOnSuccessOnly) {
    answer(0x50, 0x10, "03 01 02 03 04 05 06 07 08");
    Canaried v(8);
    // All eight version bytes arrived, yet status 3 keeps them from the caller.
    EXPECT_EQ(sdkNtagVersion(v.data()), -1303);
    EXPECT_EQ(v.bytes[0], kCanary);
    // Two counter bytes where three are needed.
    answer(0x50, 0x13, "00 05 00");
    Canaried c(3);
    EXPECT_EQ(sdkNtagReadCnt(c.data()), SDK_RECVERR);
    EXPECT_EQ(c.bytes[0], kCanary);
}

// No card is in the field, so the results do not matter; the requests still carry the secrets
// through the code that logs them.
TEST_F(MemoryCardLink, KeysAndPasswordsNeverReachTheLog) {
    const Bytes classic = fromHex("3A 5C 7E 91 B3 D5"),
                aes = fromHex("4B 6D 8F A2 C4 E6 4B 6D 8F A2 C4 E6 4B 6D 8F A2");
    const Bytes pwd = fromHex("5E 7F 1A 2B");
    sdkMifVerifyKey(0x60, 4, classic.data(), 6);
    sdkMifchangeKey(1, 0x60, classic.data());
    sdkMfPlusSwitchLevel(3, aes.data());
    sdkMfPlusFirstAuthen(0x4000, aes.data());
    sdkNtagVerifyKey(pwd.data());
    sdkNtagChangeKey(pwd.data());
    // Proves that all six requests were really sent. Had one been refused early, its key would be
    // missing from the log for the wrong reason.
    EXPECT_EQ(sim.requestCount(), 6u);
    // The first three bytes of each secret are enough to catch a dump that is cut short. The
    // search is literal, so it relies on the log writing hex in this same spacing and case.
    expectNotLogged({"3A 5C 7E", "4B 6D 8F", "5E 7F 1A"});
}

// ---- the virtual cards ----------------------------------------------------------------------

TEST_F(MemoryCardLink, ClassicRefusesAWrongKeyAndKeepsSectorsApart) {
    auto card = present<simcards::MifareClassicCard>("mifare1k");
    const Bytes wrong = fromHex("00 00 00 00 00 01");
    EXPECT_EQ(sdkMifVerifyKey(0x60, 4, wrong.data(), 6), rfErr(CardStatus::kAuthFailed));
    u8 block[16];
    // A failed authentication must leave the sector closed.
    EXPECT_EQ(sdkMifReadBlock(4, block), rfErr(CardStatus::kNotAuthenticated));
    // Authenticating with block 4 opens its whole sector, blocks 4 to 7, which is why block 5 can
    // be written next.
    ASSERT_EQ(sdkMifVerifyKey(0x60, 4, kKeyFF.data(), 6), 0);
    ASSERT_EQ(sdkMifWriteBlock(5, k16.data()), 0);
    ASSERT_EQ(sdkMifReadBlock(5, block), 0);
    EXPECT_EQ(toHex(block, 16), toHex(k16));
    // Sector 2 needs its own authentication; block 0 keeps the maker's data.
    EXPECT_EQ(sdkMifReadBlock(8, block), rfErr(CardStatus::kNotAuthenticated));
    ASSERT_EQ(sdkMifVerifyKey(0x60, 0, kKeyFF.data(), 6), 0);
    ASSERT_EQ(sdkMifReadBlock(0, block), 0);
    EXPECT_EQ(toHex(block, 4), "A1 B2 C3 D4");
    // Refused although sector 0 is now authenticated: block 0 is read-only on this card.
    EXPECT_EQ(sdkMifWriteBlock(0, k16.data()), rfErr(CardStatus::kDenied));
    // The trailer reads with key A hidden.
    ASSERT_EQ(sdkMifReadBlock(3, block), 0);
    // The key is really six FF bytes; the card puts zeros in their place. The access bytes follow,
    // and the comparison ends before key B.
    EXPECT_EQ(toHex(block, 10), "00 00 00 00 00 00 FF 07 80 69");
}

TEST_F(MemoryCardLink, ClassicValueBlockArithmetic) {
    // Block 200 needs the 4K card, as a 1K card has only 64 blocks.
    present<simcards::MifareClassicCard>("mifare4k");
    ASSERT_EQ(sdkMifVerifyKey(0x61, 200, kKeyFF.data(), 6), 0);
    // 100 as a value block: value, complement, value, address pattern.
    const Bytes v100 = fromHex("64 00 00 00 9B FF FF FF 64 00 00 00 C8 37 C8 37");
    // The address pattern is the block's own number, C8 for 200, alternating with its complement
    // 37.
    ASSERT_EQ(sdkMifWriteBlock(200, v100.data()), 0);
    s32 v = 0;
    ASSERT_EQ(sdkMifReadValue(200, &v), 0);
    EXPECT_EQ(v, 100);
    // 0xC1 adds and 0xC0 subtracts: 100 + 25 - 200 = -75, so the value also has to cross zero.
    ASSERT_EQ(sdkMifValueOperate(200, 0xC1, 25), 0);
    ASSERT_EQ(sdkMifValueOperate(200, 0xC0, 200), 0);
    ASSERT_EQ(sdkMifReadValue(200, &v), 0);
    EXPECT_EQ(v, -75);
    u8 raw[16];
    ASSERT_EQ(sdkMifReadBlock(200, raw), 0);
    // -75 is FFFFFFB5, stored low byte first, and its complement is 0000004A. The card keeps the
    // address bytes through the arithmetic. The operand in the request is sent high byte first,
    // the opposite of this layout.
    EXPECT_EQ(toHex(raw, 16), "B5 FF FF FF 4A 00 00 00 B5 FF FF FF C8 37 C8 37");
    // A data block is no value; arithmetic past the 32-bit range is refused.
    ASSERT_EQ(sdkMifWriteBlock(201, k16.data()), 0);
    EXPECT_EQ(sdkMifReadValue(201, &v), rfErr(CardStatus::kNotValueBlock));
    // -75 - 2,147,483,647 is -2,147,483,722, below the smallest 32-bit value of -2,147,483,648.
    EXPECT_EQ(sdkMifValueOperate(200, 0xC0, 0x7FFFFFFF), rfErr(CardStatus::kValueOverflow));
}

TEST_F(MemoryCardLink, ClassicChangedKeyReplacesTheOldOne) {
    present<simcards::MifareClassicCard>("mifare1k");
    const Bytes fresh = fromHex("11 22 33 44 55 66");
    ASSERT_EQ(sdkMifVerifyKey(0x60, 4, kKeyFF.data(), 6), 0);
    // The first argument is a sector, not a block: sector 1 holds blocks 4 to 7, so the checks
    // below use blocks 4 and 5. The sector is authenticated with the old key first.
    ASSERT_EQ(sdkMifchangeKey(1, 0x60, fresh.data()), 0);
    EXPECT_EQ(sdkMifVerifyKey(0x60, 4, kKeyFF.data(), 6), rfErr(CardStatus::kAuthFailed));
    EXPECT_EQ(sdkMifVerifyKey(0x60, 5, fresh.data(), 6), 0);
}

// The steps build on each other: write and commit the personalisation, switch from level 1 to 3,
// authenticate, then read and write. Each wrong key is tried just before the right one, so a
// refusal must also leave the card usable.
TEST_F(MemoryCardLink, PlusGoesThroughPersonalisationToLevelThree) {
    auto card = present<simcards::MifarePlusCard>("mfplus");
    u8 out[32];
    EXPECT_EQ(sdkMfPlusL3Read(4, 1, out), rfErr(CardStatus::kWrongLevel));
    const u8 keyNo[] = {0x00, 0x90};
    ASSERT_EQ(sdkMfPlusWritePerso(keyNo), 0);
    ASSERT_EQ(sdkMfPlusCommitPerso(), 0);
    EXPECT_EQ(card->level, 1);
    EXPECT_EQ(sdkMfPlusSwitchLevel(3, kAes.data()), rfErr(CardStatus::kAuthFailed));
    const Bytes switchKey(16, 0xFF);
    ASSERT_EQ(sdkMfPlusSwitchLevel(3, switchKey.data()), 0);
    EXPECT_EQ(sdkMfPlusFirstAuthen(0x4002, kAes.data()), rfErr(CardStatus::kAuthFailed));
    ASSERT_EQ(sdkMfPlusFirstAuthen(0x4002, switchKey.data()), 0);
    Bytes twoBlocks = k16;
    twoBlocks.insert(twoBlocks.end(), kAes.begin(), kAes.end());
    // The write counts bytes and the read below counts blocks: 32 bytes from block 4 fill blocks 4
    // and 5, which are then read with a count of 2.
    ASSERT_EQ(sdkMfPlusL3Write(4, 32, twoBlocks.data()), 0);
    ASSERT_EQ(sdkMfPlusL3Read(4, 2, out), 0);
    EXPECT_EQ(toHex(out, 32), toHex(twoBlocks));
    // Authentication with key 0x4002 opened blocks 4 and 5 but does not reach block 8, which is in
    // the next sector.
    EXPECT_EQ(sdkMfPlusL3Read(8, 1, out), rfErr(CardStatus::kNotAuthenticated));
}

TEST_F(MemoryCardLink, ClassicCommandsRefuseAnNtag) {
    present<simcards::NtagCard>("ntag213");
    // kStWrongKind is already an SP status byte, so it is subtracted directly instead of going
    // through rfErr.
    EXPECT_EQ(sdkMifVerifyKey(0x60, 4, kKeyFF.data(), 6), SDK_RFERR_BASE - simcards::kStWrongKind);
}

struct NtagKind {
    const char* name;
    const char* version;
    // All pages of the chip, lock and configuration pages included, so the highest page number is
    // one less.
    std::size_t pages;
};
// The seventh version byte, 0F, 11 or 13, is the only one that tells the three chips apart.
const NtagKind kNtags[] = {{"ntag213", "00 04 04 02 01 00 0F 03", 45},
                           {"ntag215", "00 04 04 02 01 00 11 03", 135},
                           {"ntag216", "00 04 04 02 01 00 13 03", 231}};

class Ntag : public MemoryCardLink, public ::testing::WithParamInterface<NtagKind> {};

TEST_P(Ntag, VersionPagesAndTheLastUserPage) {
    present<simcards::NtagCard>(GetParam().name);
    u8 v[8];
    ASSERT_EQ(sdkNtagVersion(v), 0);
    EXPECT_EQ(toHex(v, 8), GetParam().version);
    // For 45 pages, numbered 0 to 44, this is page 39, with five pages behind it.
    const u8 last = static_cast<u8>(GetParam().pages - 6);  // before the lock and configuration pages
    ASSERT_EQ(sdkNtagFastWrite(last, kPwd.data()), 0);
    u8 out[8];
    u32 len = 0;
    // Reads one page beyond the user memory on purpose: the pages there can be read, so 8 bytes
    // come back, but only the four just written are compared.
    ASSERT_EQ(sdkNtagFastRead(last, static_cast<u8>(last + 1), out, &len), 0);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(toHex(out, 4), "C1 C2 C3 C4");
    static u8 all[1024];
    // Pages count from 0, so the page count itself is the first number that does not exist. The
    // largest request, 232 pages or 928 bytes, still fits the buffer.
    EXPECT_EQ(sdkNtagFastRead(0, static_cast<u8>(GetParam().pages), all, &len), rfErr(CardStatus::kOutOfRange));
}

INSTANTIATE_TEST_SUITE_P(Mifare, Ntag, ::testing::ValuesIn(kNtags),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MemoryCardLink, NtagPasswordGuardsPagesFromAuth0) {
    present<simcards::NtagCard>("ntag213");
    ASSERT_EQ(sdkNtagChangeKey(kPwd.data()), 0);
    ASSERT_EQ(sdkNtagKeyProtect(0x10, 0x90), 0);  // pages from 16, reads too, counter on
    const u8 data[] = {1, 2, 3, 4};
    EXPECT_EQ(sdkNtagFastWrite(0x10, data), rfErr(CardStatus::kNotAuthenticated));
    // 0x0F is the last page below the limit and stays writable without the password.
    ASSERT_EQ(sdkNtagFastWrite(0x0F, data), 0);
    u8 out[16];
    u32 len = 0;
    EXPECT_EQ(sdkNtagFastRead(0x10, 0x10, out, &len), rfErr(CardStatus::kNotAuthenticated));
    const u8 wrong[] = {0, 0, 0, 0};
    EXPECT_EQ(sdkNtagVerifyKey(wrong), rfErr(CardStatus::kAuthFailed));
    ASSERT_EQ(sdkNtagVerifyKey(kPwd.data()), 0);
    ASSERT_EQ(sdkNtagFastWrite(0x10, data), 0);
    // The range spans the limit; once the password is verified, one read may cover open and
    // guarded pages together.
    ASSERT_EQ(sdkNtagFastRead(0x0F, 0x10, out, &len), 0);
    EXPECT_EQ(toHex(out, 8), "01 02 03 04 01 02 03 04");
    // The password page reads as zeros; each read counted.
    ASSERT_EQ(sdkNtagFastRead(0x2B, 0x2B, out, &len), 0);
    EXPECT_EQ(toHex(out, 4), "00 00 00 00");
    u8 cnt[3];
    ASSERT_EQ(sdkNtagReadCnt(cnt), 0);
    // The counter comes low byte first, so this is 2: the read of pages 0x0F to 0x10 and that of
    // the password page. The read refused before the password was verified is not counted.
    EXPECT_EQ(toHex(cnt, 3), "02 00 00");
}

TEST_F(MemoryCardLink, CardMemoryOutlivesTheSimulatorWhenKept) {
    {
        // The part after the colon names the store, which becomes kept.card below.
        auto card = present<simcards::MifareClassicCard>("mifare1k:kept");
        ASSERT_EQ(sdkMifVerifyKey(0x60, 4, kKeyFF.data(), 6), 0);
        ASSERT_EQ(sdkMifWriteBlock(6, k16.data()), 0);
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        // Takes the card out of the field. With the local pointer gone at the end of the block
        // too, the next present() has to build a new card from the store.
        field().clear();
    }
    EXPECT_TRUE(std::filesystem::exists(root.root() / "cards" / "kept.card"));
    present<simcards::MifareClassicCard>("mifare1k:kept");
    // The new card has to be authenticated again; only its memory was kept.
    ASSERT_EQ(sdkMifVerifyKey(0x60, 4, kKeyFF.data(), 6), 0);
    u8 block[16];
    ASSERT_EQ(sdkMifReadBlock(6, block), 0);
    EXPECT_EQ(toHex(block, 16), toHex(k16));
    // A store name is a file name, never a path.
    EXPECT_EQ(simcards::makeCard("mifare1k:../x"), nullptr);
}

}  // namespace
}  // namespace cardtest
