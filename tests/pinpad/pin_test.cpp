// PIN entry over a real pty against the virtual keypad: request bodies, the entry state machine
// driven by scripted presses, PIN blocks against ISO 9564 and X9.24 reference values, offline
// PIN through the card in the contact slot, and no secret of the family in a level-2 log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "link/exchange.h"
#include "pad_fixture.h"
#include "simcards/readers.h"
#include "spsim/system.h"

namespace padtest {
namespace {

u8 gOut[64];
// sdkPedInputPin gets no length and counts up to the closing zero, which gives the 10 hex in its
// row. The calls that do take a length are given 4 in the rows and send only the first four
// digits.
const char kPan16[] = "5555555551234567";

struct BodyCase {
    const char* name;
    std::function<s32()> call;
    const char* request;
};

// The longest key data that can be taken from this array is 255 bytes; the length test builds its
// own buffer for anything above that.
const Bytes kKeyData255(255, 0x5A);
const u8 kChallenge[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The two entry commands differ in how wide their timeout is: 30 goes as the single byte 1E, while
// 60000 goes as 00 00 EA 60, high byte first. Neighbouring arguments mostly differ so that a swap
// shows.
const BodyCase kBodies[] = {
    {"inputPinFourBytes", [] { return sdkPadInputPin(4, 12, 30, 1); }, "65 00 04 0C 1E 01"},
    {"inputPinNewBigEndianTimeout", [] { return sdkPadInputPinNew(4, 12, 60000, 1); }, "65 50 04 0C 00 00 EA 60 01"},
    {"cancelIsEmpty", [] { return sdkPadInputCancel(); }, "65 02"},
    {"layoutIsEmpty", [] { return sdkPadShowPINRandNum(gOut); }, "65 01"},
    {"setLayoutCounted", [] { return sdkPadSetPINIndex(kChallenge, 3); }, "65 03 03 01 02 03"},
    {"sixteenDigitPanIsTwentyBytes", [] { return sdkPedInputPin(1, reinterpret_cast<const u8*>(kPan16), 0, 0, gOut); },
     "65 04 01 10 35 35 35 35 35 35 35 35 35 31 32 33 34 35 36 37 00 00"},
    {"pinBlockWithGivenLength",
     [] {
         u8 n = 0;
         return sdkPedGetPinBlock(2, reinterpret_cast<const u8*>(kPan16), 4, 3, 9, gOut, &n);
     },
     "65 04 02 04 35 35 35 35 03 09"},
    {"offlinePlain", [] { return sdkPedOfflinePlaintextPin(0, gOut); }, "65 05 00"},
    {"keyValueIsEmpty", [] { return sdkPadKeyValueRead(gOut); }, "65 07"},
    {"dukptPin",
     [] { return sdkPedDukptGetOnlinePin(1, 4, reinterpret_cast<const u8*>(kPan16), 0, 7, gOut, gOut + 16); },
     "65 08 01 04 35 35 35 35 00 07"},
    {"textPinBlock", [] { return sdkPadGetPinBlock(reinterpret_cast<const u8*>("1234"), gOut); },
     "65 11 04 31 32 33 34"},
};

class PinBodies : public PadLink, public ::testing::WithParamInterface<BodyCase> {};

// No PIN has been entered when the block commands run, so their results say nothing useful and are
// dropped. The body has been sent by then, which is all that is compared.
TEST_P(PinBodies, RowSendsItsBody) {
    GetParam().call();
    EXPECT_EQ(request(0), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(Pin, PinBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& i) { return std::string(i.param.name); });

// The two length bytes are the quotient and the remainder of a division by 255, not by 256. So 254
// is 00 FE, 255 is already 01 00 and 510 is 02 00; an ordinary high and low byte would give 00 FF
// and 01 FE for the last two.
TEST_F(PadLink, OfflineCipherKeyLengthSplitsBy255) {
    struct Case {
        u32 len;
        const char* lengthBytes;
    } cases[] = {{200, "00 C8"}, {255, "01 00"}, {510, "02 00"}, {254, "00 FE"}};
    for (const Case& c : cases) {
        sim.clearRequests();
        // A length above 255 would read past the shared key data, so such a case passes 0 here.
        // The block below then drops that request and sends the real one from a buffer of the
        // right size.
        sdkPedOfflineCiperPin(0, kChallenge, kKeyData255.data(), c.len <= 255 ? c.len : 0, gOut);
        if (c.len > 255) {
            Bytes key(c.len, 0x5A);
            sim.clearRequests();
            sdkPedOfflineCiperPin(0, kChallenge, key.data(), c.len, gOut);
        }
        // The raw frame is used here, not the text form, because the position of the length bytes
        // and the size of the frame both matter.
        auto frame = sim.requests().at(0);
        EXPECT_EQ(toHex(frame.data() + 14, 2), c.lengthBytes) << c.len;
        // Eleven bytes go with the key: one for the first argument, eight of challenge and two of
        // length. For 200 bytes of key that makes 211.
        EXPECT_EQ(frame.size() - 6, c.len + 11) << "body length for " << c.len;
    }
}

// ---- entry and blocks --------------------------------------------------------------------------

Bytes decipher(const Bytes& block) { return oracle::desEcb(kPinKey, block, false); }

struct BlockCase {
    const char* name;
    // Presses in order: digits, then E for Enter. C clears what was typed and B takes back the
    // last digit.
    const char* keys;
    const char* pan;
    u8 format;
    const char* clear;  // reference block, or its deterministic prefix
};

// Format 0 is the PIN field xor the PAN field. For PIN 1234 the first is 04 12 34 FF FF FF FF FF;
// the second takes the twelve digits before the check digit, 00 00 55 55 55 12 34 56; together
// they give 04 12 61 AA AA ED CB A9. The row with 99C12345B ends up with the same PIN and so the
// same block.
const BlockCase kBlocks[] = {
    {"format0FourDigits", "1234E", "5555555551234567", 0, "04 12 61 AA AA ED CB A9"},
    {"format0TwelveDigits", "123456789012E", "5555555551234567", 0, "0C 12 61 03 2D 82 26 A9"},
    {"format0ThirteenDigitPan", "1234E", "4012345678909", 0, "04 12 74 ED CB A9 87 6F"},
    {"format0AfterClearAndBackspace", "99C12345BE", "5555555551234567", 0, "04 12 61 AA AA ED CB A9"},
    {"format3Prefix", "1234E", "5555555551234567", 3, "34 12 61"},
    {"format1Prefix", "1234E", "5555555551234567", 1, "14 12 34"},
};

class PinBlocks : public PadLink, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(PinBlocks, BlockDeciphersToTheReference) {
    const BlockCase& c = GetParam();
    loadKeys(1);
    // The entry has to be open before keys are pressed. The limits 4 and 12 match the shortest and
    // longest PIN in the table.
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    press(c.keys);
    Bytes block = canaried(SDK_PAD_PIN_BLOCK_MAX);
    ASSERT_EQ(sdkPedInputPin(1, reinterpret_cast<const u8*>(c.pan), c.format, 0, block.data()), 0);
    EXPECT_EQ(block[8], kCanary) << "an 8-byte block";
    Bytes clear = decipher(Bytes(block.begin(), block.begin() + 8));
    Bytes want = fromHex(c.clear);
    // Only as many bytes as the reference has are compared. Formats 1 and 3 end in random fill, so
    // their rows give just the three fixed bytes.
    EXPECT_EQ(toHex(clear.data(), want.size()), toHex(want));
    if (c.format == 3) {
        for (std::size_t i = 3; i < 8; ++i) {
            // In format 3 the fill begins at byte 3 for a four-digit PIN. Taking the PAN field off
            // again leaves the fill itself, and both of its half bytes must lie in A to F so that
            // they cannot be mistaken for PIN digits.
            u8 v = clear[i] ^ fromHex("0000555555123456")[i];
            EXPECT_GE(v >> 4, 0xA);
            EXPECT_GE(v & 0x0F, 0xA);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pin, PinBlocks, ::testing::ValuesIn(kBlocks),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PadLink, Format4BlockComesBackWholeAndDeciphersUnderAes) {
    loadKeys(1);
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    press("1234E");
    Bytes block = canaried(SDK_PAD_PIN_BLOCK_MAX + 1);
    u8 len = 0;
    // Eighteen digits, six more than twelve. The PAN field begins with that 6, followed by the
    // digits and then zeros.
    const std::string pan = "432198765432109870";
    ASSERT_EQ(sdkPedGetPinBlock(1, reinterpret_cast<const u8*>(pan.data()), static_cast<u32>(pan.size()), 4, 0,
                                block.data(), &len),
              0);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(block[16], kCanary);
    // PIN field = D(D(block) xor PAN field); the PAN field as the reference gives it for this PAN.
    Bytes mid = oracle::aes128(kPinKey, {}, Bytes(block.begin(), block.begin() + 16), false);
    Bytes panField = fromHex("64321987654321098700000000000000");
    for (std::size_t i = 0; i < 16; ++i) mid[i] ^= panField[i];
    Bytes field = oracle::aes128(kPinKey, {}, mid, false);
    // Format 4, length 4, the digits 1234 and A as fill. The second half of the field is random
    // and is left out of the comparison.
    EXPECT_EQ(toHex(field.data(), 8), "44 12 34 AA AA AA AA AA");
}

// The same PIN and PAN are used twice, yet the blocks differ, because each takes the key of the
// next transaction. The steps depend on their order and on a freshly loaded initial key, whose
// counter starts at zero.
TEST_F(PadLink, DukptPinBlocksFollowTheX924Sequence) {
    const Bytes ipek = fromHex("6AC292FAA1315B4D858AB3A3D7D5933A");
    const Bytes ksn0 = fromHex("FFFF9876543210E00000");
    ASSERT_EQ(sdkDownLoadDukptKey(3, 16, ipek.data(), ksn0.data()), 0);
    const char* pan = "4012345678909";
    struct Step {
        const char* block;
        const char* ksn;
    } steps[] = {{"1B 9C 18 45 EB 99 3A 7A", "FF FF 98 76 54 32 10 E0 00 01"},
                 {"10 A0 1C 8D 02 C6 91 07", "FF FF 98 76 54 32 10 E0 00 02"}};
    for (const Step& s : steps) {
        // Each block needs a finished entry of its own, so the entry is opened and typed again
        // inside the loop.
        ASSERT_EQ(sdkPadInputPinNew(4, 12, 30000, 0), 0);
        press("1234E");
        u8 block[8], ksn[10];
        ASSERT_EQ(sdkPedDukptGetOnlinePin(3, 13, reinterpret_cast<const u8*>(pan), 0, 0, block, ksn), 0);
        EXPECT_EQ(toHex(block, 8), s.block);
        EXPECT_EQ(toHex(ksn, 10), s.ksn);
    }
}

TEST_F(PadLink, KeyValuesShowPressesWithoutDigits) {
    ASSERT_EQ(sdkPadInputPin(2, 12, 30, 0), 0);
    press("12B3CE");
    // One value per press, in the order typed, whatever the press did to the PIN: the cleared
    // digits still show. After the six presses the next read gives kKeyNone, so an empty queue is
    // not an error.
    const u8 want[] = {spsim::kKeyDigit, spsim::kKeyDigit, spsim::kKeyBackspace, spsim::kKeyDigit,
                       spsim::kKeyClear, spsim::kKeyEnter, spsim::kKeyNone};
    for (u8 w : want) {
        // A start value that differs from the expected ones, so a call that returned 0 without
        // writing would be noticed.
        u8 v = 0xAA;
        ASSERT_EQ(sdkPadKeyValueRead(&v), 0);
        EXPECT_EQ(v, w);
    }
}

TEST_F(PadLink, EntryThatDidNotFinishGivesNoBlock) {
    loadKeys(1);
    struct Case {
        const char* what;
        const char* keys;
        // The host's cancel comes after the listed keys but before the block is asked for. In that
        // row the PIN was already complete with Enter, so the cancel must discard a finished entry
        // too.
        bool cancelFirst;
        u8 status;
    } cases[] = {
        {"no Enter yet", "12", false, spsim::kPadPinPending},
        {"Enter below the shortest PIN", "12E", false, spsim::kPadPinPending},
        {"cancelled on the keypad", "12X", false, spsim::kPadCancelled},
        {"timed out", "1T", false, spsim::kPadPinTimeout},
        {"cancelled by the host", "1234E", true, spsim::kPadCancelled},
    };
    for (const Case& c : cases) {
        // Puts the simulated pad back to its start, so that an entry left pending or cancelled by
        // one case does not decide the next.
        spsim::padInit(sim);
        ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
        press(c.keys);
        if (c.cancelFirst) {
            ASSERT_EQ(sdkPadInputCancel(), 0);
            // Presses after a cancel must not bring the entry back to life; the status stays
            // cancelled although a full PIN and Enter were typed.
            press("1234E");
        }
        Bytes block = canaried(16);
        EXPECT_EQ(sdkPedInputPin(1, reinterpret_cast<const u8*>(kPan16), 0, 0, block.data()),
                  SDK_PADERR_BASE - c.status)
            << c.what;
        // A refused block leaves the whole buffer alone, so the caller finds no partial block in
        // it.
        EXPECT_EQ(block, canaried(16)) << c.what;
    }
}

TEST_F(PadLink, PadResetSharesItsCodeWithTheLeds) {
    // 0C 05 without a body resets the PIN pad; with two bytes it still drives the LEDs.
    loadKeys(1);
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    // Half a PIN, then a reset, then the other half with Enter. If the reset kept the digits or
    // the open entry, the two halves would join to 1234 and a block would come back.
    press("12");
    ASSERT_EQ(sdkPadInit(), 0);
    press("34E");
    u8 block[16];
    EXPECT_EQ(sdkPedInputPin(1, reinterpret_cast<const u8*>(kPan16), 0, 0, block), SDK_PAD_NOPIN);
    EXPECT_EQ(pad().inits, 1);
    // Sent below the PIN pad calls so that the body can carry two bytes. The LED state changes to
    // 05 and the pad's reset count stays at 1, which shows that the body's length decides between
    // the two meanings.
    ASSERT_EQ(sp::call(sp::Cmd{0x0C, 0x05}, sp::req(u8{0x05}, u8{0x01}), sp::kDefaultTimeout, processSysSpRet), 0);
    EXPECT_EQ(sim.state<spsim::SystemState>().ledsLit, 0x05);
    EXPECT_EQ(pad().inits, 1);
}

TEST_F(PadLink, LayoutIsAPermutationThatTheHostCanSet) {
    u8 layout[SDK_PAD_LAYOUT_LEN + 1];
    std::memset(layout, kCanary, sizeof layout);
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    ASSERT_EQ(sdkPadShowPINRandNum(layout), 0);
    // The order is random, so the digits are sorted before comparing. This proves that each of 0
    // to 9 appears exactly once.
    Bytes sorted(layout, layout + 10);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(toHex(sorted), "00 01 02 03 04 05 06 07 08 09");
    EXPECT_EQ(layout[10], kCanary);
    const u8 mine[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_EQ(sdkPadSetPINIndex(mine, 10), 0);
    ASSERT_EQ(sdkPadShowPINRandNum(layout), 0);
    EXPECT_EQ(toHex(layout, 10), toHex(mine, 10));
    // The library passes on whatever count it is given, and the refusal of nine positions is a
    // status from the pad, not SDK_PARAMERR.
    EXPECT_EQ(sdkPadSetPINIndex(mine, 9), SDK_PADERR_BASE - spsim::kPadBadRequest);
}

// ---- offline PIN through the card ------------------------------------------------------------

TEST_F(PadLink, OfflinePlaintextPinIsVerifiedByTheCard) {
    auto card = insert<simcards::ScriptedCard>();
    card->on(fromHex("00 20 00 80"), simcards::sw(0x9000));
    // Marks the card as powered directly in the simulator, so no power-on exchange is needed and
    // the PIN command is the first thing the card receives.
    slots().at(0)->powered = true;
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    press("1234E");
    u8 sw[3] = {0, 0, kCanary};
    ASSERT_EQ(sdkPedOfflinePlaintextPin(0, sw), 0);
    EXPECT_EQ(toHex(sw, 3), "90 00 EE");
    ASSERT_EQ(card->received.size(), 1u);
    // VERIFY with eight data bytes: 2 for the block format, 4 for the length, the digits 1234 and
    // F as fill. The PIN reaches the card in the clear, which is what this command is for.
    EXPECT_EQ(toHex(card->received[0]), "00 20 00 80 08 24 12 34 FF FF FF FF FF");
}

TEST_F(PadLink, OfflineEncipheredPinReachesTheCardUnderItsKey) {
    auto card = insert<simcards::ScriptedCard>();
    // 63 C2 means a wrong PIN with two tries left. The library call still returns 0, because the
    // exchange itself worked, so callers have to look at the status words for the card's verdict.
    card->on(fromHex("00 20 00 88"), simcards::sw(0x63C2));
    slots().at(0)->powered = true;
    oracle::RsaKey rsa = oracle::rsaKey(1024, 3);
    Bytes keyData = rsa.n;
    Bytes e = rsa.e;
    while (e.size() < 3) e.insert(e.begin(), 0);
    // The key data is the modulus followed by the exponent in three bytes. For this key that is
    // 128 + 3 = 131 bytes, with the exponent 3 written as 00 00 03.
    keyData.insert(keyData.end(), e.begin(), e.end());
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    press("1234E");
    u8 sw[2] = {};
    ASSERT_EQ(sdkPedOfflineCiperPin(0, kChallenge, keyData.data(), static_cast<u32>(keyData.size()), sw), 0);
    EXPECT_EQ(toHex(sw, 2), "63 C2");
    ASSERT_EQ(card->received.size(), 1u);
    const Bytes& apdu = card->received[0];
    // Five header bytes and one block the size of the modulus. Nothing follows, which the slice
    // below relies on when it takes everything after the header as ciphertext.
    ASSERT_EQ(apdu.size(), 5u + 128);
    Bytes plain = oracle::modExp(Bytes(apdu.begin() + 5, apdu.end()), rsa.d, rsa.n);
    // 7F, the eight-byte PIN block, then the eight challenge bytes in the order they were passed.
    // Only these seventeen bytes are compared; the rest of the 128 is fill.
    EXPECT_EQ(toHex(plain.data(), 17), "7F 24 12 34 FF FF FF FF FF 01 02 03 04 05 06 07 08");
}

TEST_F(PadLink, OfflinePinWithoutACardIsRefusedBySp) {
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    press("1234E");
    u8 sw[2] = {kCanary, kCanary};
    EXPECT_EQ(sdkPedOfflinePlaintextPin(0, sw), SDK_PADERR_BASE - spsim::kPadNoCard);
    // The return value carries the reason, and the status words stay as the caller left them, so
    // they must not be read after a failure.
    EXPECT_EQ(sw[0], kCanary);
}

// ---- nothing secret in the log ----------------------------------------------------------------

TEST_F(PadLink, NoKeyPinBlockKsnOrClearDataReachesTheLogAtLevelTwo) {
    loadKeys(1);
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    press("1234E");
    u8 block[16];
    ASSERT_EQ(sdkPedInputPin(1, reinterpret_cast<const u8*>(kPan16), 0, 0, block), 0);
    const Bytes ipek = fromHex("6AC292FAA1315B4D858AB3A3D7D5933A");
    const Bytes ksn0 = fromHex("FFFF9876543210E00000");
    ASSERT_EQ(sdkDownLoadDukptKey(3, 16, ipek.data(), ksn0.data()), 0);
    // The first entry went into the block above. The DUKPT block needs one of its own, so the PIN
    // is typed a second time.
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    press("1234E");
    u8 dblock[8], ksn[10];
    ASSERT_EQ(sdkPedDukptGetOnlinePin(3, 13, reinterpret_cast<const u8*>("4012345678909"), 0, 0, dblock, ksn), 0);
    Bytes clear = ascii("CLEARDATA1234567");
    u8 enc[16];
    ASSERT_EQ(sdkPadEncryptData(1, 1, 16, clear.data(), enc), 0);
    const std::string track = "6225881234567890=4912101000001?";
    u8 out[64];
    // The temporary made by ascii() lives until the end of this whole statement, so its data
    // pointer is still good during the call.
    ASSERT_EQ(sdkPadEncryptTrackData(1, 0, ascii(track).data(), static_cast<u32>(track.size()), out), 0);
    u32 replyLen = 0;
    u8 reply[255];
    ASSERT_EQ(sdkLoadKeyById(9, 0, 0, 1, 16, kDataKey.data(), &replyLen, reply), 0);

    // The search does find what is dumped in the clear: MAC data is not secret.
    const Bytes macData = fromHex("5A A5 5A A5 C3 3C C3 3C");
    u8 mac[16];
    ASSERT_EQ(sdkPadMac(1, 1, macData.data(), 8, mac), 0);
    // The control for everything below: if frames were not dumped, or the search did not match the
    // dump's form, the checks for absence would pass without proving anything.
    ASSERT_TRUE(logShows(macData)) << "level 2 dumps frames";
    struct Secret {
        const char* what;
        Bytes bytes;
    } secrets[] = {
        {"master key", kMaster},
        {"PIN key enciphered", oracle::desEcb(kMaster, kPinKey, true)},
        {"DUKPT initial key", ipek},
        {"PIN block", Bytes(block, block + 8)},
        {"DUKPT PIN block", Bytes(dblock, dblock + 8)},
        {"KSN", Bytes(ksn, ksn + 10)},
        {"clear data", clear},
        {"enciphered data", Bytes(enc, enc + 16)},
        {"key by id", kDataKey},
    };
    // The search removes spaces and ignores case, so a secret is found in either style of dump as
    // long as it stands within one log line.
    for (const Secret& s : secrets) EXPECT_FALSE(logShows(s.bytes)) << s.what;
    // Track data and key presses are text and could be logged as such, which the hex search would
    // miss, so they are looked for as plain strings.
    EXPECT_FALSE(logShowsText("6225881234567890")) << "track digits";
    EXPECT_FALSE(logShowsText("1234E"));
}

}  // namespace
}  // namespace padtest
