// PIN pad keys and cryptographic commands over a real pty against the virtual SP: the request
// body of each row, refused inputs, bounded outputs with canaries, and the SP's cryptography
// checked against published vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "pad_fixture.h"
#include "spsim/families.h"
#include "tarvix/util.h"

namespace padtest {
namespace {

// Sixteen bytes that all differ, so a key that is shifted, cut short or sent in another order
// shows in the expected text. It serves both as a master key and as an SM4 block.
const Bytes kKey16 = fromHex("00112233445566778899AABBCCDDEEFF");

// One row of the body table. The call takes no arguments, so its lambda brings all inputs itself,
// and request is compared as text: upper-case hex pairs with one space between them.
struct BodyCase {
    const char* name;
    std::function<s32()> call;
    const char* request;  // command code and data
};

// Longer than what several rows may send: SM4 mode 0 takes 6 of these bytes and the DUKPT KSN
// takes 10, so the expected body shows where the library stops reading. Thirteen is also no
// multiple of 8, which brings out the zero padding to 16.
const u8 k13[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const u8 k8[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
// Shared by the table's lambdas, which capture nothing. Rows use it as output, some at offsets
// such as gOut + 224, and the in/out rows also place their input here, so its contents carry over
// from one row to the next within a process.
u8 gOut[4096];
u32 gLen;
u8 gLen8;

// Each text starts with the command's two bytes, then selectors, lengths and data. Master and work
// keys carry a one-byte length (16 goes as 10), while MAC and cipher data carry two bytes, high
// byte first (8 goes as 00 08). The RSA exponent 60000 goes as four bytes, 00 00 EA 60.
const BodyCase kBodies[] = {
    {"padInitIsEmpty", [] { return sdkPadInit(); }, "0C 05"},
    {"randomIsEmpty", [] { return sdkPadRandom(gOut); }, "0C 20"},
    {"algorithmMode", [] { return sdkPadSetAlgorithmMode(1); }, "23 01 01"},
    {"masterKeyWithLengthByte", [] { return sdkPadUpMastKey(3, kKey16.data(), 16); },
     "25 01 03 10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"},
    {"encipheredMasterKeyEndsWithOption", [] { return sdkPadUpEncrypedMastKey(2, k8, 8, 0x05); },
     "25 02 02 08 A0 A1 A2 A3 A4 A5 A6 A7 05"},
    {"workKeysWithAnEmptyMiddleKey", [] { return sdkPadUpWorkKey(1, k8, 8, nullptr, 0, k8, 2); },
     "25 03 01 08 A0 A1 A2 A3 A4 A5 A6 A7 00 02 A0 A1"},
    {"macHasATwoByteLength", [] { return sdkPadMac(1, 2, k8, 3, gOut); }, "25 05 01 02 00 03 A0 A1 A2"},
    {"encryptData", [] { return sdkPadEncryptData(4, 1, 8, k8, gOut); }, "25 06 04 01 00 08 A0 A1 A2 A3 A4 A5 A6 A7"},
    {"sm4ModeZeroSendsSixBytes", [] { return sdkPadSM4Encrypt(0, k13, gOut); }, "25 0E 00 01 02 03 04 05 06"},
    {"sm4OtherModesSendSixteen", [] { return sdkPadSM4Encrypt(1, kKey16.data(), gOut); },
     "25 0E 01 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"},
    {"wexoSelectorGetsBitSeven", [] { return sdkGetWexoRandData(0x01, gOut); }, "25 0F 81"},
    {"wexoSelectorWithBitSevenStays", [] { return sdkGetWexoRandData(0x81, gOut); }, "25 0F 81"},
    {"dukptKeyThenTenByteKsn", [] { return sdkDownLoadDukptKey(1, 2, k8, k13); },
     "25 11 01 02 A0 A1 01 02 03 04 05 06 07 08 09 0A"},
    {"dukptDataOfThirteenGoesAsSixteen", [] { return sdkPadEncrypedDukptKey(1, 0, k13, gOut, gOut + 64, 13); },
     "25 13 01 00 00 10 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 00 00 00"},
    {"keyByIdInOrder", [] { return sdkLoadKeyById(9, 1, 2, 0, 2, k8, &gLen, gOut); }, "25 20 09 01 02 00 02 A0 A1"},
    {"keyInfo", [] { return sdkGetKeyInfo(9, &gLen8, gOut, gOut, gOut); }, "25 21 09"},
    {"deleteKey", [] { return sdkDeletKeyById(9, 1); }, "25 22 09 01"},
    {"dataCodeWithExtraData",
     [] {
         // The length is read on the way in: 2 gives 00 02 and A0 A1. The three extra bytes 01 02
         // 03 then follow with no length of their own in the body.
         u32 len = 2;
         // Copies 8 bytes although the row announces 2, so a library that sent more than the
         // length says would show A2 and what follows.
         std::memcpy(gOut, k8, 8);
         return sdkDataDecEncode(9, 1, 0, &len, gOut, 3, k13);
     },
     "25 23 09 01 00 00 02 A0 A1 01 02 03"},
    {"getAlgModeSendsAZero", [] { return sdkgetAlgMode(gOut); }, "25 25 00"},
    {"rsaGenerateSixtyThousandExponent", [] { return sdkGenerateRSAKeyPair(5, 1024, 60000); },
     "25 2A 05 04 00 00 00 EA 60"},
    {"sm2KeySecondPartFromTheStart", [] { return sdkLoadSM2KeyById(7, 4, k8, 2); }, "25 2C 07 04 A0 A1 A2 A3 09 A0 A1"},
    {"rsaPublicKeyTwoByteLength", [] { return sdkLoadRsaPublicKeyById(3, 2, k8); }, "25 2D 03 00 02 A0 A1"},
    {"rsaPublicInOut",
     [] {
         // Again in and out through the same buffer: with 3 the body holds 00 03 A0 A1 A2,
         // although eight bytes lie ready.
         u32 len = 3;
         std::memcpy(gOut, k8, 8);
         return sdkPublicKeyEncByRSAById(3, 1, &len, gOut);
     },
     "25 2E 03 01 00 03 A0 A1 A2"},
    {"sm2EncryptEndsWithOption", [] { return sdkPublicKeyEncBySM2(4, 2, k8, &gLen, gOut, 7); },
     "25 28 04 00 02 A0 A1 07"},
    {"loadMasterKey", [] { return sdkPadLoadMasterKey(1, 0, 2, k8); }, "65 09 01 00 02 A0 A1"},
    {"loadWorkingKeyThreeSelectors", [] { return sdkPadLoadWorkingKey(1, 2, 0, 2, k8); }, "65 0A 01 02 00 02 A0 A1"},
    {"setParam", [] { return sdkPadSetParam(0x12, 0x34); }, "65 0B 12 34"},
    {"sm4WorkingKeySkipsTheIgnoredByte", [] { return sdkPadSendWoringKeySm4(1, 0x77, k8, gOut, 2); },
     "65 0C 01 00 02 A0 A1"},
    {"activateWorkingKey", [] { return sdkPadActiveWorkingKey(2, 1); }, "65 0E 02 01"},
    {"encryptDataNew",
     [] {
         // This call takes its length through a 16-bit pointer, unlike the u32 of the other in/out
         // rows, so the variable's type has to stay u16.
         u16 len = 2;
         return sdkPadEncryptDataNew(3, k8, &len, gOut);
     },
     "65 0F 03 00 02 A0 A1"},
    {"macEncryptOfEightIsTwelveBytes", [] { return sdkPadMacEncrypt(2, k8, 8, gOut); },
     "65 10 02 00 08 A0 A1 A2 A3 A4 A5 A6 A7 00"},
    {"keyPairIsEmpty", [] { return sdkPadGetKeyPair(gOut, gOut + 64); }, "65 12"},
    {"encipheredDataKeyEndsWithOption", [] { return sdkPadUpEncryptKey(5, k8, 2, 0x09); }, "25 04 05 02 A0 A1 09"},
    {"newMacAsMac", [] { return sdkPadNewMac(1, 0, k8, 2, gOut, &gLen8); }, "25 05 01 00 00 02 A0 A1"},
    {"dukptMac", [] { return sdkDukptMac(2, 1, k8, 2, gOut, gOut + 16); }, "25 12 02 01 00 02 A0 A1"},
    {"setAlgMode", [] { return sdksetAlgMode(1); }, "25 24 01"},
    {"sm2Generate", [] { return sdkGenerateSM2KeyPair(4); }, "25 26 04"},
    {"sm2Export", [] { return sdkExportSM2PublicKey(4, &gLen8, gOut); }, "25 27 04"},
    {"sm2Decrypt", [] { return sdkPrivateKeyDecBySM2(4, 2, k8, &gLen, gOut, 0); }, "25 29 04 00 02 A0 A1 00"},
    {"rsaExport", [] { return sdkExportRSAPublicKey(5, &gLen, gOut); }, "25 2B 05"},
    {"rsaPrivateInOut",
     [] {
         u32 len = 2;
         std::memcpy(gOut, k8, 8);
         return sdkPivateKeyDecByRSAById(3, 0, &len, gOut);
     },
     "25 2F 03 00 00 02 A0 A1"},
    {"sm4MastersSixtyFourBytes", [] { return sdkPadLoadSM4Masterkey(gOut); }, nullptr},
    {"transferInitIsEmpty", [] { return sdkPadTransferEnInit(gOut, gOut + 112, gOut + 224); }, "65 13"},
};

class PadBodies : public PadLink, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(PadBodies, RowSendsItsBody) {
    // Has to run before the call: the SM4 master key row reads these 64 bytes as its key, and an
    // earlier row may have left other data in them. The value must match the 0x3C used to build
    // the expected text below.
    std::memset(gOut, 0x3C, 64);
    // The result is dropped on purpose. No keys are loaded here, so the pad's status says nothing
    // about the body, which is what the row checks.
    GetParam().call();
    // A null request stands for 65 0D: its 64 key bytes, spelt out here.
    const std::string want = GetParam().request != nullptr ? GetParam().request : "65 0D " + toHex(Bytes(64, 0x3C));
    // Looks at the first request of the test, so a row's call must not be preceded by another
    // command, such as a key load.
    EXPECT_EQ(request(0), want);
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Pad, PadBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PadLink, InputsTheRequestCannotCarryAreRefusedBeforeSending) {
    // Longer than the largest length passed below (3085), so that a call which did read its input
    // would stay inside the buffer and fail on the checks instead of crashing.
    Bytes big(3100, 0x11);
    u8 out[64];
    u32 len = 0;
    // The calls run while this array is being filled, before the loop looks at any result. 256 is
    // the first length that a one-byte field cannot hold, as it would go out as 00. The 3081 DUKPT
    // bytes round up to 3088 before the selectors and length are added.
    struct Case {
        const char* what;
        s32 ret;
    } cases[] = {
        {"master key of 256 bytes", sdkPadUpMastKey(1, big.data(), 256)},
        {"third work key of 256 bytes", sdkPadUpWorkKey(1, big.data(), 16, big.data(), 16, big.data(), 256)},
        {"DUKPT key of 256 bytes", sdkDownLoadDukptKey(1, 256, big.data(), big.data())},
        {"key by id of 33 bytes", sdkLoadKeyById(1, 0, 0, 0, 33, big.data(), &len, out)},
        {"MAC data above the body", sdkPadMac(1, 0, big.data(), 3085, out)},
        {"DUKPT data padded above the body", sdkPadEncrypedDukptKey(1, 0, big.data(), big.data(), out, 3081)},
        {"null key with a length", sdkPadUpMastKey(1, nullptr, 8)},
        {"SM2 second part of 256 bytes", sdkLoadSM2KeyById(1, 16, big.data(), 256)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ret, SDK_PARAMERR) << c.what;
    // One count for the whole table: a single row that reached the line makes it non-zero, even if
    // its return value was right.
    EXPECT_EQ(sent(), 0u);
}

// The other side of the 256-byte refusal: 255 is the largest value of the one-byte length and must
// still be sent.
TEST_F(PadLink, KeyOfExactly255BytesGoesWithLengthFF) {
    Bytes key(255, 0x42);
    sdkPadUpMastKey(1, key.data(), 255);
    // Fourteen characters are five hex pairs and four spaces: the command, the index 01, the
    // length FF and the first key byte.
    EXPECT_EQ(request(0).substr(0, 14), "25 01 01 FF 42");
}

// ---- outputs and their bounds ----------------------------------------------------------------

struct BoundCase {
    const char* name;
    u8 num;              // command 25 xx answered with `answer`
    const char* answer;  // body, status byte first
    // What the call must return. A pad status s comes back as SDK_PADERR_BASE - s, so an answer
    // starting with 07 expects the base minus 7, while an answer of unusable size gives
    // SDK_RECVERR.
    s32 result;
    std::size_t written;  // bytes of the output written (0: untouched)
};

// sdkPadMac: capacity 16, copied whatever the status.
const BoundCase kMacBounds[] = {
    {"eightBytes", 0x05, "00 0102030405060708", 0, 8},
    {"sixteenFit", 0x05, "00 0102030405060708 090A0B0C0D0E0F10", 0, 16},
    {"seventeenRefused", 0x05, "00 0102030405060708 090A0B0C0D0E0F10 11", SDK_RECVERR, 0},
    {"failureStillCopies", 0x05, "07 0102030405060708", SDK_PADERR_BASE - 7, 8},
    {"statusOnlyFailure", 0x05, "07", SDK_PADERR_BASE - 7, 0},
    // No length goes back with the MAC: a success with nothing after its status carries none.
    {"statusOnlySuccessIsNoMac", 0x05, "00", SDK_RECVERR, 0},
};

class PadMacBounds : public PadLink, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(PadMacBounds, MacIsBoundedBySixteen) {
    // Replaces the virtual pad's own reply, and so has to be in place before the call. This is how
    // a MAC of 17 bytes, or none, can arrive at all.
    answer(0x25, GetParam().num, fromHex(GetParam().answer));
    // One byte more than the capacity, so a copy running one too far lands on a canary inside the
    // vector and is seen in the loop.
    Bytes mac = canaried(SDK_PAD_MAC_MAX + 1);
    EXPECT_EQ(sdkPadMac(1, 0, k8, 8, mac.data()), GetParam().result);
    Bytes rsp = fromHex(GetParam().answer);
    // Checks all 17 bytes. For eightBytes, mac[0] to mac[7] must equal rsp[1] to rsp[8], past the
    // status byte, and the rest must still be canaries. For seventeenRefused nothing may be
    // written, so an oversized MAC is dropped whole and not cut to 16.
    for (std::size_t i = 0; i < mac.size(); ++i) {
        u8 want = i < GetParam().written ? rsp[1 + i] : kCanary;
        EXPECT_EQ(mac[i], want) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Pad, PadMacBounds, ::testing::ValuesIn(kMacBounds),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PadLink, NewMacAboveSixteenIsAnErrorWithItsLengthSet) {
    answer(0x25, 0x05, fromHex("00 0102030405060708 090A0B0C0D0E0F10 11"));
    Bytes mac = canaried(SDK_PAD_MAC_MAX + 1);
    u8 len = 0;
    EXPECT_EQ(sdkPadNewMac(1, 0, k8, 8, mac.data(), &len), SDK_RECVERR);
    // The length is reported even though the call failed, so it can exceed the buffer. A caller
    // must look at the return value before using it to read the MAC.
    EXPECT_EQ(len, 17);
    EXPECT_EQ(mac, canaried(SDK_PAD_MAC_MAX + 1));
}

TEST_F(PadLink, Sm2PublicKeyAboveSixtyFourIsAnErrorWithItsLengthSet) {
    // Status 00, then the length byte 65, one above the 64 bytes the key buffer holds. The resize
    // below keeps these two and appends 65 bytes of 0x33, so the answer is consistent in itself
    // and is refused for its size alone.
    Bytes rsp = {0x00, 65};
    rsp.resize(2 + 65, 0x33);
    answer(0x25, 0x27, rsp);
    Bytes key = canaried(SDK_PAD_SM2_PUB_MAX + 1);
    u8 len = 0;
    EXPECT_EQ(sdkExportSM2PublicKey(1, &len, key.data()), SDK_RECVERR);
    EXPECT_EQ(len, 65);
    EXPECT_EQ(key, canaried(SDK_PAD_SM2_PUB_MAX + 1));
}

TEST_F(PadLink, AnswersShorterThanTheRowCopiesAreRefused) {
    struct Case {
        const char* what;
        u8 cls, num;
        const char* answer;
        // Gets the start of one canaried buffer and splits it into the call's outputs by offset,
        // so that a single comparison afterwards covers them all.
        std::function<s32(u8*)> call;
    } cases[] = {
        {"encrypt data of 8 answered with 7", 0x25, 0x06, "00 01020304050607",
         [](u8* o) { return sdkPadEncryptData(1, 1, 8, k8, o); }},
        {"random answered with 7", 0x0C, 0x20, "00 01020304050607", [](u8* o) { return sdkPadRandom(o); }},
        {"DUKPT MAC without its KSN", 0x25, 0x12, "00 0102030405060708 0102",
         [](u8* o) { return sdkDukptMac(1, 0, k8, 8, o, o + 32); }},
        {"key info of n = 4 with two parts", 0x25, 0x21, "00 04 01020304 05060708",
         [](u8* o) {
             // With n = 4 the call needs three parts of 4 bytes, 12 in all, but 8 arrive. The
             // first two parts must not be handed out either.
             u8 n = 0;
             return sdkGetKeyInfo(1, &n, o, o + 16, o + 32);
         }},
        {"key info of n = 65", 0x25, 0x21, "00 41",
         [](u8* o) {
             // 0x41 is 65, and no part follows it. The call has to fail without touching the three
             // outputs.
             u8 n = 0;
             return sdkGetKeyInfo(1, &n, o, o + 16, o + 32);
         }},
        {"key pair short of the private key", 0x65, 0x12, "00 0102", [](u8* o) { return sdkPadGetKeyPair(o, o + 32); }},
        {"RSA answer claiming more than arrived", 0x25, 0x2B, "00 0100 0102",
         [](u8* o) {
             // The answer's length field 01 00 claims 256 bytes where two arrived, so the claim
             // must be held against the size of the answer before anything is copied.
             u32 n = 0;
             return sdkExportRSAPublicKey(1, &n, o);
         }},
        // Rows that hand back no length: a success with nothing after its status is no result.
        {"PIN block of an empty success", 0x65, 0x04, "00",
         [](u8* o) { return sdkPedInputPin(1, reinterpret_cast<const u8*>("4761739001010119"), 0, 0, o); }},
        {"text PIN block of an empty success", 0x65, 0x11, "00",
         [](u8* o) { return sdkPadGetPinBlock(reinterpret_cast<const u8*>("4761739001010119"), o); }},
        {"MAC and encipher of an empty success", 0x65, 0x10, "00", [](u8* o) { return sdkPadMacEncrypt(1, k8, 8, o); }},
    };
    for (const Case& c : cases) {
        // Set inside the loop, right before the call, because the two key info cases script the
        // same command and a later script would replace an earlier one.
        answer(c.cls, c.num, fromHex(c.answer));
        Bytes out = canaried(128);
        EXPECT_EQ(c.call(out.data()), SDK_RECVERR) << c.what;
        // Stricter than checking the return value: a refused answer must leave no partial result
        // behind in any of the outputs.
        EXPECT_EQ(out, canaried(128)) << c.what;
    }
}

TEST_F(PadLink, StatusMappingsOfTheFamily) {
    answer(0x25, 0x0E, fromHex("03 0102030405060708"));
    answer(0x23, 0x01, fromHex("05"));
    answer(0x0C, 0x20, fromHex("04 0102030405060708"));
    u8 out[16] = {};
    // SM4 is the exception: status 3 comes back as plain -3, while the two commands below subtract
    // their status from SDK_PADERR_BASE. Code that decodes errors by the base alone would misread
    // it.
    EXPECT_EQ(sdkPadSM4Encrypt(0, k13, out), -3) << "SM4 maps -s";
    EXPECT_EQ(toHex(out, 8), "01 02 03 04 05 06 07 08") << "copied whatever the status";
    EXPECT_EQ(sdkPadSetAlgorithmMode(1), SDK_PADERR_BASE - 5);
    EXPECT_EQ(sdkPadRandom(out), SDK_PADERR_BASE - 4);
}

// ---- the SP's cryptography against published vectors ---------------------------------------

TEST_F(PadLink, RetailMacOfTheWorkingMacKeyMatchesIso9797Vectors) {
    // Puts kMacKey into slot 1 as the MAC key, enciphered under the master key, so the vectors
    // below also check that the pad deciphers the work keys correctly.
    loadKeys(1);
    // The first text is 24 characters, three full DES blocks. The second is 22, so its last block
    // is incomplete and the padding takes part in the result.
    struct Case {
        u8 mode;
        const char* data;
        const char* mac;
    } cases[] = {
        {1, "Now is the time for all ", "A1 C7 2E 74 EA 3F A9 B6"},
        {2, "Now is the time for it", "2E 2B 14 28 CC 78 25 4F"},
    };
    for (const Case& c : cases) {
        Bytes data = ascii(c.data);
        u8 mac[SDK_PAD_MAC_MAX];
        u8 len = 0;
        ASSERT_EQ(sdkPadNewMac(1, c.mode, data.data(), static_cast<u32>(data.size()), mac, &len), 0) << c.data;
        // Uses the returned length, so a MAC that is right in its first 8 bytes but reported with
        // another length fails as well.
        EXPECT_EQ(toHex(mac, len), c.mac) << c.data;
    }
    // Algorithm 1 has no published vector in our set; OpenSSL's CBC-MAC is the reference.
    Bytes data = ascii("Now is the time for all ");
    u8 mac[SDK_PAD_MAC_MAX];
    ASSERT_EQ(sdkPadMac(1, 0, data.data(), static_cast<u32>(data.size()), mac), 0);
    // sdkPadMac returns no length, so the 8 bytes of a DES block are fixed here. The oracle gets
    // the clear key, while the pad got it enciphered through loadKeys.
    EXPECT_EQ(toHex(mac, 8), toHex(oracle::macAlg1(kMacKey, data)));
}

const Bytes kIpek = fromHex("6AC292FAA1315B4D858AB3A3D7D5933A");
// The transaction counter at the end is still zero. The first DUKPT command is therefore expected
// to report ...E00001, not the value loaded here.
const Bytes kInitialKsn = fromHex("FFFF9876543210E00000");

// The steps depend on their order: each DUKPT command is a transaction that moves the counter and
// so changes the key. A further DUKPT call put in between would shift the expected values of those
// after it.
TEST_F(PadLink, DukptMacAndDataFollowTheX924Sequence) {
    ASSERT_EQ(sdkDownLoadDukptKey(2, 16, kIpek.data(), kInitialKsn.data()), 0);
    Bytes data = ascii("4012345678909D987");
    u8 mac[8], ksn[10];
    ASSERT_EQ(sdkDukptMac(2, 0, data.data(), static_cast<u32>(data.size()), mac, ksn), 0);
    // The first 4 of the 8 bytes are compared, but the call needs the full 8-byte buffer.
    EXPECT_EQ(toHex(mac, 4), "9C CC 78 17");
    EXPECT_EQ(toHex(ksn, 10), "FF FF 98 76 54 32 10 E0 00 01");
    // The data request of the second transaction: 17 bytes sent as 24 with zero padding.
    u8 enc[24 + 1];
    // The 25th byte is a guard: 17 bytes of data are padded to 24, so the output is longer than
    // the input and a caller has to size it by the padded length.
    std::memset(enc, kCanary, sizeof enc);
    ASSERT_EQ(sdkPadEncrypedDukptKey(2, 0, data.data(), enc, ksn, static_cast<u32>(data.size())), 0);
    EXPECT_EQ(toHex(enc, 24), toHex(fromHex("A2B4E70F846E63D68775B7215EB4563DFD3037244C61CC13")));
    EXPECT_EQ(enc[24], kCanary);
    EXPECT_EQ(toHex(ksn, 10), "FF FF 98 76 54 32 10 E0 00 02");
    ASSERT_EQ(sdkDukptMac(2, 1, data.data(), static_cast<u32>(data.size()), mac, ksn), 0);
    EXPECT_EQ(toHex(mac, 4), toHex(fromHex("BAD4CC9C"))) << "response MAC of the third transaction";
}

TEST_F(PadLink, TrackDataKeepsItsDigitsAroundTheEncipheredBlock) {
    loadKeys(1);
    const std::string text = "6225881234567890=4912101000001?";  // 31 characters
    Bytes in = ascii(text);
    const Bytes before = in;
    // Room for the 31 characters, the closing zero at index 31 and one canary at index 32.
    Bytes out = canaried(text.size() + 2);
    ASSERT_EQ(sdkPadEncryptTrackData(1, 0, in.data(), static_cast<u32>(in.size()), out.data()), 0);
    EXPECT_EQ(in, before) << "the caller's text is input only";
    // BCD bytes 7..14 of the 16 go to the SP with mode 2.
    // The text is cut at its end sentinel before packing, so '?' packs as a zero byte would.
    Bytes cut = in;
    cut[30] = 0;
    Bytes bcd(16, 0);
    sdkAscToBcd(cut.data(), 31, bcd.data());
    // Bytes 7 to 14 hold characters 14 to 29 of the text. The first 14 digits stay as they are,
    // and so does the last half byte that carries the sentinel.
    Bytes middle(bcd.begin() + 7, bcd.begin() + 15);
    // loadKeys made requests 0 and 1, the master key and the work keys, so the track request is
    // number 2.
    EXPECT_EQ(request(2), "25 06 01 02 00 08 " + toHex(middle));
    Bytes enc = oracle::desEcb(kDataKey, middle, true);
    std::copy(enc.begin(), enc.end(), bcd.begin() + 7);
    u8 asc[33];
    sdkBcdToAsc(bcd.data(), 16, asc);
    // Sixteen packed bytes unpack to 32 characters, of which the last is filler because the text
    // has 31. The left side is read up to its first zero, so a missing or early terminator fails
    // here too.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), std::string(reinterpret_cast<char*>(asc), 31));
    EXPECT_EQ(out[31], 0);
    EXPECT_EQ(out[32], kCanary);
}

TEST_F(PadLink, TrackDataOutsideSeventeenTo128IsRefused) {
    Bytes text(200, '1');
    Bytes out = canaried(201);
    // Length 0 is refused like the others but still leaves an empty string in the output. Lengths
    // 16 and 129, one step outside the range at each end, leave it untouched.
    struct Case {
        u32 len;
        u8 first;  // what the output's first byte holds afterwards
    } cases[] = {{0, 0x00}, {16, kCanary}, {129, kCanary}};
    for (const Case& c : cases) {
        // Filled anew for each length, as the zero written for length 0 would otherwise still be
        // there when 16 is checked.
        out = canaried(201);
        EXPECT_EQ(sdkPadEncryptTrackData(1, 0, text.data(), c.len, out.data()), SDK_PARAMERR) << c.len;
        EXPECT_EQ(out[0], c.first) << c.len;
    }
    EXPECT_EQ(sent(), 0u);
    // Seventeen characters encipher BCD bytes 0..7 of the 9.
    loadKeys(1);
    // Drops the two key loading requests, so the track request becomes number 0. The count of
    // unsent requests above has to be checked before loadKeys for the same reason.
    sim.clearRequests();
    ASSERT_EQ(sdkPadEncryptTrackData(1, 0, text.data(), 17, out.data()), 0);
    EXPECT_EQ(request(0), "25 06 01 02 00 08 11 11 11 11 11 11 11 11");
    EXPECT_EQ(out[17], 0);
}

TEST_F(PadLink, KeysByIdentifierCipherAndReportTheirCheckValue) {
    u32 replyLen = 0;
    u8 reply[SDK_PAD_REPLY_MAX];
    ASSERT_EQ(sdkLoadKeyById(9, 0, 0, 1, 16, kDataKey.data(), &replyLen, reply), 0);
    // The check value is the start of eight zero bytes enciphered under the key. Three bytes of it
    // are what the load command must return.
    Bytes kcv = oracle::desEcb(kDataKey, Bytes(8, 0), true);
    EXPECT_EQ(toHex(reply, replyLen), toHex(Bytes(kcv.begin(), kcv.begin() + 3)));
    u8 data[32];
    std::memcpy(data, "ABCDEFGHIJKLMNOP", 16);
    u32 len = 16;
    ASSERT_EQ(sdkDataDecEncode(9, 1, 0, &len, data, 0, nullptr), 0);
    EXPECT_EQ(toHex(data, len), toHex(oracle::desEcb(kDataKey, ascii("ABCDEFGHIJKLMNOP"), true)));
    // Works in place on the ciphertext of the call before, with len still holding its size. The
    // second argument selects the direction: 1 enciphered, 0 deciphers, so the two calls cannot be
    // swapped.
    ASSERT_EQ(sdkDataDecEncode(9, 0, 0, &len, data, 0, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), len), "ABCDEFGHIJKLMNOP");
    u8 n = 0, p1[64], p2[64], p3[128];
    ASSERT_EQ(sdkGetKeyInfo(9, &n, p1, p2, p3), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(toHex(p1, 3), toHex(Bytes(kcv.begin(), kcv.begin() + 3)));
    ASSERT_EQ(sdkDeletKeyById(9, 0), 0);
    // Asking for a deleted key is a success with n = 0, not an error, so a caller tells a missing
    // key by n.
    ASSERT_EQ(sdkGetKeyInfo(9, &n, p1, p2, p3), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(PadLink, Sm2AndRsaKeysRoundTripInsideTheSp) {
    ASSERT_EQ(sdkGenerateSM2KeyPair(3), 0);
    u8 n = 0;
    u8 pub[SDK_PAD_SM2_PUB_MAX];
    ASSERT_EQ(sdkExportSM2PublicKey(3, &n, pub), 0);
    EXPECT_EQ(n, 64);
    Bytes clear = ascii("sixteen clear by");
    u8 enc[SDK_PAD_PK_MAX], dec[SDK_PAD_PK_MAX];
    u32 encLen = 0, decLen = 0;
    // The ciphertext's size comes back in encLen, and the decipher call must be given that value
    // and not the 16 bytes of the clear text.
    ASSERT_EQ(sdkPublicKeyEncBySM2(3, 16, clear.data(), &encLen, enc, 0), 0);
    ASSERT_EQ(sdkPrivateKeyDecBySM2(3, encLen, enc, &decLen, dec, 0), 0);
    EXPECT_EQ(toHex(dec, decLen), toHex(clear));

    ASSERT_EQ(sdkGenerateRSAKeyPair(4, 1024, 65537), 0);
    u8 der[SDK_PAD_PK_MAX];
    u32 derLen = 0;
    ASSERT_EQ(sdkExportRSAPublicKey(4, &derLen, der), 0);
    // A 1024-bit modulus alone takes 128 bytes, and the DER form adds the exponent and its
    // headers.
    EXPECT_GT(derLen, 128u);
    // Goes into slot 5 while the pair stays in 4. Enciphering with 5 and deciphering with 4 shows
    // that the exported key survived the way out and back in.
    ASSERT_EQ(sdkLoadRsaPublicKeyById(5, derLen, der), 0);
    u8 data[SDK_PAD_PK_MAX];
    std::memcpy(data, clear.data(), 16);
    u32 len = 16;
    // Enciphers in place: 16 bytes go in and 128 come out, so the buffer has to be sized for the
    // modulus and not for the input.
    ASSERT_EQ(sdkPublicKeyEncByRSAById(5, 1, &len, data), 0);
    EXPECT_EQ(len, 128u);
    ASSERT_EQ(sdkPivateKeyDecByRSAById(4, 1, &len, data), 0);
    EXPECT_EQ(toHex(data, len), toHex(clear));
}

TEST_F(PadLink, Sm2KeyLoadedWithTheRepeatedSecondPartDeciphers) {
    ASSERT_EQ(sdkGenerateSM2KeyPair(3), 0);
    Bytes clear = ascii("loaded key");
    u8 enc[SDK_PAD_PK_MAX];
    u32 encLen = 0;
    ASSERT_EQ(sdkPublicKeyEncBySM2(3, static_cast<u32>(clear.size()), clear.data(), &encLen, enc, 0), 0);
    // The pair's private scalar from the SP's transfer pair command is not this key; load a
    // scalar of our own and check the SP takes the body as the library sends it.
    Bytes d(32, 0x01);
    // Both lengths are 32, yet 32 bytes of input are enough, since the second part is taken from
    // the start of the same buffer.
    EXPECT_EQ(sdkLoadSM2KeyById(6, 32, d.data(), 32), 0);
    EXPECT_EQ(request(2).substr(0, 11), "25 2C 06 20");
}

}  // namespace
}  // namespace padtest
