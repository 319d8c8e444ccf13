// DESFire commands over a real pty against the virtual SP and a virtual DESFire card: request
// bodies of every row, the mended bounds, the authentications against the published EV1 trace
// and the card's files end to end.
#include "tarvix/desfire.h"

#include <gtest/gtest.h>

#include <functional>

#include "mifare_fixture.h"
#include "simcards/desfire.h"

namespace cardtest {
namespace {

using simcards::DesfireCard;
namespace df = simcards::desfire;

// The bytes count up, and kOld counts from F0, so a swapped, shifted or shortened key shows in the
// request text. The ISO row passes a length of 8 and so sends just 00 to 07.
const Bytes k16 = fromHex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
const Bytes kOld = fromHex("F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF");
const Bytes kZero16(16, 0);
const u8 kAid[] = {0x01, 0x02, 0x03};
// The two bytes differ, so sending them in the wrong order would fail the row.
const u8 kRights[] = {0x10, 0x32};
const u8 kAllKey0[] = {0x00, 0x00};
// Lengths and offsets travel as three bytes, least significant first: 10 00 00 is 16.
const u8 kLen16[] = {0x10, 0x00, 0x00};
const u8 kNone[] = {0x00, 0x00, 0x00};
// 0x012345 is 74565. Three different bytes make a reversed offset visible.
const u8 kOffset74565[] = {0x45, 0x23, 0x01};
const u8 kV1[] = {0x01, 0x00, 0x00, 0x00};

// The library reports a refusal by the card or SP as the base minus the status byte, so each
// status keeps a code of its own.
s32 cardErr(u8 s) { return SDK_RFERR_BASE - s; }

// ---- request bodies -------------------------------------------------------------------------

struct RowCase {
    const char* name;
    // Held as a function because the table is built before any test runs; the call must wait until
    // the fixture has the link up.
    std::function<s32()> call;
    // Class and code first, then the data, in the spaced hex that request() makes after cutting
    // off the STX, the two length bytes and the LRC.
    const char* request;
};

// One library call per row with the exact body it must send. Changing a key sends 33 bytes: key
// number, new key, old key. The extended form sends 35, because the version and the key length go
// in between, in that order, although the call takes the length before the version.
const RowCase kRows[] = {
    {"authenticate", [] { return sdkDesfireAuthenticate(0, k16.data(), 16); },
     "50 50 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    {"changeKeySettings", [] { return sdkDesfireChangeKeySettings(0x0F); }, "50 51 0F"},
    {"getKeySettings",
     [] {
         u8 o[2];
         return sdkDesfireGetKeySettings(o);
     },
     "50 52"},
    {"changeKeySends33Bytes", [] { return sdkDesfireChangeKey(1, k16.data(), kOld.data()); },
     "50 53 01 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF"},
    {"getKeyVersion",
     [] {
         u8 o[1];
         return sdkDesfireGetKeyVersion(o);
     },
     "50 54"},
    {"createApplication", [] { return sdkDesfireCreateApplication(kAid, 0x0F, 0x82); }, "50 55 01 02 03 0F 82"},
    {"deleteApplication", [] { return sdkDesfireDeleteApplication(kAid); }, "50 56 01 02 03"},
    {"getApplicationIds",
     [] {
         // Static, because a buffer for the longest possible answer is large for the stack. These
         // rows do not look at its contents.
         static u8 o[SDK_DESFIRE_DATA_MAX];
         u32 n;
         return sdkDesfireGetApplicationIDs(o, &n);
     },
     "50 57"},
    {"selectApplication", [] { return sdkDesfireSelectApplication(kAid); }, "50 58 01 02 03"},
    {"formatPicc", [] { return sdkDesfireFormatPICC(); }, "50 59"},
    {"getVersion",
     [] {
         u8 o[28];
         return sdkDesfireGetVersion(o);
     },
     "50 5A"},
    {"getFileIds",
     [] {
         static u8 o[SDK_DESFIRE_DATA_MAX];
         u32 n;
         return sdkDesfireGetFileIDs(o, &n);
     },
     "50 5B"},
    {"getFileSettings",
     [] {
         static u8 o[SDK_DESFIRE_DATA_MAX];
         u32 n;
         return sdkDesfireGetFileSettings(7, o, &n);
     },
     "50 5C 07"},
    {"changeFileSettings", [] { return sdkDesfireChangeFileSettings(7, 3, kRights); }, "50 5D 07 03 10 32"},
    {"createStdDataFile", [] { return sdkDesfireCreateStdDataFile(1, 0, kRights, kOffset74565); },
     "50 5E 01 00 10 32 45 23 01"},
    {"createBackupDataFile", [] { return sdkDesfireCreateBackupDataFile(2, 1, kRights, kLen16); },
     "50 5F 02 01 10 32 10 00 00"},
    {"createValueFileSends17Bytes",
     [] {
         // Lower limit 0, upper limit E8 03 = 1000, start value 0x64 = 100. The 17 bytes are file
         // 1, mode 1, rights 2, three values of 4 and the closing flag 1.
         const u8 lo[] = {0, 0, 0, 0}, hi[] = {0xE8, 0x03, 0, 0}, v[] = {0x64, 0, 0, 0};
         return sdkDesfireCreateValueFile(5, 0, kRights, lo, hi, v, 1);
     },
     "50 60 05 00 10 32 00 00 00 00 E8 03 00 00 64 00 00 00 01"},
    {"createLinearRecordFileSends10Bytes",
     [] { return sdkDesfireCreateLinearRecordFile(3, 0, kRights, kLen16, kOffset74565); },
     "50 61 03 00 10 32 10 00 00 45 23 01"},
    {"createCyclicRecordFile", [] { return sdkDesfireCreateCyclicRecordFile(4, 3, kRights, kLen16, kLen16); },
     "50 62 04 03 10 32 10 00 00 10 00 00"},
    {"deleteFile", [] { return sdkDesfireDeleteFile(5); }, "50 63 05"},
    {"readDataOffsetLeastSignificantFirst",
     [] {
         u8 o[16];
         return sdkDesfireReadData(1, kOffset74565, kLen16, o);
     },
     "50 64 01 45 23 01 10 00 00"},
    {"writeData",
     [] {
         // The size of d is not passed: the library takes it from the length field n, so 04 00 00
         // makes it append four bytes.
         const u8 n[] = {4, 0, 0}, d[] = {0xAA, 0xBB, 0xCC, 0xDD};
         return sdkDesfireWriteData(1, kNone, n, d);
     },
     "50 65 01 00 00 00 04 00 00 AA BB CC DD"},
    {"getValue",
     [] {
         u8 o[4];
         return sdkDesfireGetValue(5, o);
     },
     "50 66 05"},
    {"credit", [] { return sdkDesfireCredit(5, kV1); }, "50 67 05 01 00 00 00"},
    {"debit", [] { return sdkDesfireDebit(5, kV1); }, "50 68 05 01 00 00 00"},
    {"limitedCredit", [] { return sdkDesfireLimitedCredit(5, kV1); }, "50 69 05 01 00 00 00"},
    {"writeRecord",
     [] {
         const u8 n[] = {1, 0, 0}, d[] = {0x77};
         return sdkDesfireWriteRecord(3, kLen16, n, d);
     },
     "50 6A 03 10 00 00 01 00 00 77"},
    {"readRecords",
     [] {
         static u8 o[SDK_DESFIRE_DATA_MAX];
         return sdkDesfireReadRecords(3, kNone, kLen16, o);
     },
     "50 6B 03 00 00 00 10 00 00"},
    {"clearRecordFile", [] { return sdkDesfireClearRecordFile(3); }, "50 6C 03"},
    {"commit", [] { return sdkDesfireCommitTransaction(); }, "50 6D"},
    {"abort", [] { return sdkDesfireAbortTransaction(); }, "50 6E"},
    {"authenticateIso", [] { return sdkDesfireAuthenticateISO(1, k16.data(), 8); }, "50 70 01 00 01 02 03 04 05 06 07"},
    {"authenticateAes", [] { return sdkDesfireAuthenticateAES(2, k16.data(), 16); },
     "50 71 02 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    {"ev2FirstCapabilitiesAfterTheKey",
     [] {
         // The capabilities follow the key behind a count byte, here 02 C1 C2. Without any, the
         // count is still sent as 00, as the next row shows.
         const u8 cap[] = {0xC1, 0xC2};
         return sdkDesfireAuthenticateEV2First(0, k16.data(), 16, 2, cap);
     },
     "50 72 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 02 C1 C2"},
    {"ev2FirstWithoutCapabilities", [] { return sdkDesfireAuthenticateEV2First(0, k16.data(), 16, 0, nullptr); },
     "50 72 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00"},
    {"ev2NonFirst", [] { return sdkDesfireAuthenticateEV2NonFirst(0, k16.data(), 16); },
     "50 73 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    {"changeKeyExtendWith16ByteKeysSends35Bytes",
     [] { return sdkDesfireChangeKeyExtend(2, k16.data(), kOld.data(), 16, 0x01); },
     "50 74 02 01 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF"},
    {"freeMem",
     [] {
         u8 o[3];
         return sdkDesfireFreeMem(o);
     },
     "50 75"},
    {"getCardUid",
     [] {
         u8 o[SDK_DESFIRE_UID_BUF];
         return sdkDesfireGetCardUID(o);
     },
     "50 76"},
    {"readDataExtend",
     [] {
         // The extended calls take the communication mode as second argument and send it right
         // after the file number; the offset and length follow as in the plain read.
         u8 o[16];
         return sdkDesfireReadDataExtend(1, 3, kNone, kLen16, o);
     },
     "50 77 01 03 00 00 00 10 00 00"},
    {"writeDataExtend",
     [] {
         const u8 n[] = {2, 0, 0}, d[] = {0xAA, 0xBB};
         return sdkDesfireWriteDataExtend(1, 1, kNone, n, d);
     },
     "50 78 01 01 00 00 00 02 00 00 AA BB"},
    {"getValueExtend",
     [] {
         u8 o[4];
         return sdkDesfireGetValueExtend(5, 1, o);
     },
     "50 79 05 01"},
    {"creditExtend", [] { return sdkDesfireCreditExtend(5, 1, kV1); }, "50 7A 05 01 01 00 00 00"},
    {"debitExtend", [] { return sdkDesfireDebitExtend(5, 1, kV1); }, "50 7B 05 01 01 00 00 00"},
    {"limitedCreditExtend", [] { return sdkDesfireLimitedCreditExtend(5, 1, kV1); }, "50 7C 05 01 01 00 00 00"},
    {"writeRecordExtend",
     [] {
         const u8 n[] = {1, 0, 0}, d[] = {0x77};
         return sdkDesfireWriteRecordExtend(3, 0, kNone, n, d);
     },
     "50 7D 03 00 00 00 00 01 00 00 77"},
    {"readRecordsExtend",
     [] {
         static u8 o[SDK_DESFIRE_DATA_MAX];
         return sdkDesfireReadRecordsExtend(3, 0, kNone, kNone, o);
     },
     "50 7E 03 00 00 00 00 00 00 00"},
};

class DesfireRow : public MemoryCardLink, public ::testing::WithParamInterface<RowCase> {};

TEST_P(DesfireRow, SendsItsBodyAndMapsTheStatus) {
    // No card or field is set up, so the SP refuses every row with the same status. That is enough
    // to check the status mapping and the body without a card that understands the command.
    EXPECT_EQ(GetParam().call(), SDK_RFERR_BASE - simcards::kStFieldOff);
    // Exactly one request: a refusal by the SP must not make the library send the command again.
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(request(0), GetParam().request);
}

// The row name becomes part of the test name, so gtest needs it unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Desfire, DesfireRow, ::testing::ValuesIn(kRows),
                         [](const auto& i) { return std::string(i.param.name); });

// A DESFire command waits 3,500 ms (test clock) for an answer that does not come.
TEST_F(MemoryCardLink, DesfireGivesUpAfter3500Ms) {
    const u32 waited = waitedFor([] {
        u8 o[16];
        return sdkDesfireReadData(1, kNone, kLen16, o);
    });
    // The lower bound proves the library does not give up early. The upper one leaves 500 ms of
    // slack but no room for a second wait, which would bring the total to 7,000 ms.
    EXPECT_GE(waited, 3500u);
    EXPECT_LT(waited, 4000u);
}

// ---- bounds ----------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::size_t asked;     // bytes of the length field (0: whole file)
    std::size_t answered;  // data bytes after the status
    s32 result;
};
// With a length given, the answer must have exactly that many bytes. With 0 any size up to 3087 is
// accepted, which together with the status byte fills the largest body of 3088.
const ReadCase kReads[] = {
    {"exactAnswer", 16, 16, 0},
    {"longerThanAskedIsRefused", 16, 20, SDK_RECVERR},
    {"shorterThanAskedIsRefused", 16, 10, SDK_RECVERR},
    {"wholeFileUpToAFullAnswer", 0, 3087, 0},
    {"wholeFileEmpty", 0, 0, 0},
};

class DesfireReadBound : public MemoryCardLink, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(DesfireReadBound, CopiesOnlyAnAnswerThatFits) {
    answer(0x50, 0x64, status(0, GetParam().answered, 0x33));
    // The buffer is just as large as the caller would have to provide. In the row that asks for 16
    // and gets 20, copying before checking would overwrite the canaries behind it.
    const std::size_t room = GetParam().asked != 0 ? GetParam().asked : SDK_DESFIRE_DATA_MAX;
    Canaried out(room);
    // Only the lowest length byte is filled in, so a row in kReads can ask for at most 255 bytes.
    const u8 len[] = {static_cast<u8>(GetParam().asked), 0, 0};
    EXPECT_EQ(sdkDesfireReadData(1, kNone, len, out.data()), GetParam().result);
    EXPECT_TRUE(out.tailIntact());
    // A refused answer must leave even the first byte alone. The empty file succeeds but has
    // nothing to copy, so the canary stays there as well.
    EXPECT_EQ(out.bytes[0], GetParam().result == 0 && GetParam().answered != 0 ? 0x33 : kCanary);
}

INSTANTIATE_TEST_SUITE_P(Desfire, DesfireReadBound, ::testing::ValuesIn(kReads),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MemoryCardLink, DesfireInputsThatCannotBeFramedAreRefusedUnsent) {
    // Large enough for the longest write that is accepted, 3081 bytes. The 24-bit length goes far
    // beyond it and so has to be refused before any data is read.
    static u8 data[4096];
    // The 7 bytes in front of the data are file number, offset and length; the extended write has
    // a mode byte as well, which makes 8 and lowers its limit by one.
    const u8 tooLongForAWrite[] = {0x0A, 0x0C, 0x00};  // 3082: 7 + 3082 > 3088
    const u8 tooLongForExtend[] = {0x09, 0x0C, 0x00};  // 3081: 8 + 3081 > 3088
    const u8 full24Bits[] = {0xFF, 0xFF, 0xFF};
    const u8 tooLongForARead[] = {0x10, 0x0C, 0x00};  // 3088 bytes cannot come back in one answer
    u8 out[16];
    EXPECT_EQ(sdkDesfireWriteData(1, kNone, tooLongForAWrite, data), SDK_PARAMERR);
    EXPECT_EQ(sdkDesfireWriteRecord(1, kNone, full24Bits, data), SDK_PARAMERR);
    EXPECT_EQ(sdkDesfireWriteDataExtend(1, 0, kNone, tooLongForExtend, data), SDK_PARAMERR);
    EXPECT_EQ(sdkDesfireReadData(1, kNone, tooLongForARead, data), SDK_PARAMERR);
    // The EV2 calls send no key length, so a size other than 16 could not be told to the SP. In
    // the next two calls 256 does not fit the one-byte count or key length.
    EXPECT_EQ(sdkDesfireAuthenticateEV2First(0, data, 24, 0, nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkDesfireAuthenticateEV2First(0, data, 16, 256, data), SDK_PARAMERR);
    EXPECT_EQ(sdkDesfireChangeKeyExtend(0, data, data, 256, 0), SDK_PARAMERR);
    EXPECT_EQ(sdkDesfireReadData(1, kNone, kLen16, nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkDesfireGetVersion(nullptr), SDK_PARAMERR);
    (void)out;
    // The return codes alone would not show that nothing went out; the request count does.
    EXPECT_EQ(sim.requestCount(), 0u);
    // The longest writes that fit are sent whole.
    const u8 longest[] = {0x09, 0x0C, 0x00};        // 3081
    const u8 longestExtend[] = {0x08, 0x0C, 0x00};  // 3080
    // The field-off status can only come from the SP, so it proves that the frame arrived: 7 +
    // 3081 and 8 + 3080 both give exactly 3088.
    EXPECT_EQ(sdkDesfireWriteData(1, kNone, longest, data), SDK_RFERR_BASE - simcards::kStFieldOff);
    EXPECT_EQ(sdkDesfireWriteDataExtend(1, 0, kNone, longestExtend, data), SDK_RFERR_BASE - simcards::kStFieldOff);
    EXPECT_EQ(sim.requestCount(), 2u);
}

TEST_F(MemoryCardLink, DesfireCardUidCarriesItsLengthFirst) {
    answer(0x50, 0x76, "00 04 1E 2D 3C 4B 5A 80");
    Canaried out(SDK_DESFIRE_UID_BUF);
    ASSERT_EQ(sdkDesfireGetCardUID(out.data()), 0);
    // The library puts the length 07 in front of the seven bytes after the status. The ninth byte
    // is still the canary EE, so nothing was written past the number.
    EXPECT_EQ(out.hex(9), "07 04 1E 2D 3C 4B 5A 80 EE");
    answer(0x50, 0x76, status(0, 16));
    Canaried tooLong(SDK_DESFIRE_UID_BUF);
    // An over-long number is refused as a whole: neither its length nor a shortened part may reach
    // the caller's buffer.
    EXPECT_EQ(sdkDesfireGetCardUID(tooLong.data()), SDK_RECVERR);
    EXPECT_EQ(tooLong.bytes[0], kCanary);
    EXPECT_TRUE(tooLong.tailIntact());
}

TEST_F(MemoryCardLink, DesfireListsAreBoundedAndWrittenOnSuccessOnly) {
    answer(0x50, 0x57, status(0, 3087));
    Canaried ids(SDK_DESFIRE_DATA_MAX);
    u32 len = 0;
    ASSERT_EQ(sdkDesfireGetApplicationIDs(ids.data(), &len), 0);
    EXPECT_EQ(len, 3087u);
    EXPECT_TRUE(ids.tailIntact());
    // An error status followed by data. The data must not be copied, because a caller may look at
    // the buffer only after success.
    answer(0x50, 0x5A, "AE 04 01 01 01");
    Canaried version(SDK_DESFIRE_VERSION_LEN);
    EXPECT_EQ(sdkDesfireGetVersion(version.data()), cardErr(0xAE));
    EXPECT_EQ(version.bytes[0], kCanary);
}

TEST_F(MemoryCardLink, DesfireKeysAndEncipheredDataNeverReachTheLog) {
    // 3A 5C 7E comes back every six bytes, so any run of eight bytes of this key in a dump
    // contains the text searched for below, wherever the run begins.
    const Bytes key = fromHex("3A 5C 7E 91 B3 D5 3A 5C 7E 91 B3 D5 3A 5C 7E 91");
    const u8 len[] = {4, 0, 0};
    const u8 clear[] = {0x6B, 0x8D, 0x2F, 0x41};
    // The results are ignored, as there is no card to accept the keys. What counts is what the
    // library logs while it builds and sends these requests.
    sdkDesfireAuthenticate(0, key.data(), 16);
    sdkDesfireAuthenticateISO(0, key.data(), 16);
    sdkDesfireAuthenticateAES(0, key.data(), 16);
    sdkDesfireAuthenticateEV2First(0, key.data(), 16, 0, nullptr);
    sdkDesfireAuthenticateEV2NonFirst(0, key.data(), 16);
    sdkDesfireChangeKey(0, key.data(), key.data());
    sdkDesfireChangeKeyExtend(0, key.data(), key.data(), 16, 0);
    sdkDesfireWriteDataExtend(1, SDK_DESFIRE_COMM_ENCIPHERED, kNone, len, clear);
    sdkDesfireCreditExtend(1, SDK_DESFIRE_COMM_ENCIPHERED, clear);
    answer(0x50, 0x77, "00 6B 8D 2F 41");
    u8 out[4];
    ASSERT_EQ(sdkDesfireReadDataExtend(1, SDK_DESFIRE_COMM_ENCIPHERED, kNone, len, out), 0);
    answer(0x50, 0x79, "00 6B 8D 2F 41");
    ASSERT_EQ(sdkDesfireGetValueExtend(1, SDK_DESFIRE_COMM_ENCIPHERED, out), 0);
    expectNotLogged({"3A 5C 7E", "6B 8D 2F"});
    // The same read in plain mode is dumped.
    log.clear();
    // The counterpart of the check above: it shows that dumps are on and written in the searched
    // format, so finding nothing there means the bytes were held back.
    answer(0x50, 0x77, "00 6B 8D 2F 41");
    ASSERT_EQ(sdkDesfireReadDataExtend(1, 0, kNone, len, out), 0);
    EXPECT_TRUE(log.contains("6B 8D 2F 41"));
}

// ---- the authentications against the published EV1 trace -------------------------------------

struct TraceCase {
    const char* name;
    // 0xAA selects the AES authentication and 0x1A the ISO one; the library test picks its call by
    // this value.
    u8 ins;
    int masterType;  // 0 DES/2K3DES, 1 3K3DES, 2 AES
    const char* key;
    const char* rndB;
    // The four encrypted and plain values follow the exchange: the card sends rndBEnc, the reader
    // replies with rndAbEnc, and the card closes with rndARotEnc.
    const char* rndBEnc;
    const char* rndA;
    const char* rndAbEnc;
    const char* rndARotEnc;
    // Built from both random numbers. In the first row it is F44B26F5 from the start of rndA,
    // C05DDD71 from the start of rndB, then 10772281 and C4D066E8 from their ends.
    const char* sessionKey;
};

// The random numbers have the size the cipher needs: 16 bytes for AES and 3K3DES, 8 for the
// shorter DES keys. The reader's frame is always twice that, since it carries both.
const TraceCase kTraces[] = {
    {"aesZeroKey", 0xAA, 2, "00000000000000000000000000000000", "C05DDD714FD788A6B7B754F3C4D066E8",
     "B969FDFE56FD91FC9DE6F6F213B8FD1E", "F44B26F5686F3A391CD38EBD10772281",
     "36AAD7DF6E436BA08D18613830A70D5AD43E3D3F4A8D47541EEE623A934E4774", "800DB680BC146BD121D6578F2D2E2059",
     "F44B26F5C05DDD7110772281C4D066E8"},
    {"aesSecondKey", 0xAA, 2, "00102030405060708090A0B0B0A09080", "271047125A2AA58178F5C51B1177A19B",
     "CCC8316C2B2613FE9A189BAC9CC89D03", "C2A1E47B96A5589FAAE90C03FE6D00A7",
     "C02E061E72E17726489CAEEC997C523758BF863EFE7671C55B4665D06ACCD97B", "72ACCC0BDEA482B53185BB5AD0086246",
     "C2A1E47B27104712FE6D00A71177A19B"},
    {"aesThirdKey", 0xAA, 2, "10182028303840485058606870788088", "910368457E2E9AA167355BFB544B9931",
     "3E2BE626C05E7798EE518355A751648E", "90F7A201C4DB760538FF8A49EC63DECD",
     "FABF71BB0DC45B8F31BAEDDFF7F3439652D4094DF12C17EF0C94353E6D7770C8", "1CE6C574E24923D404E18B6A240C1B08",
     "90F7A20191036845EC63DECD544B9931"},
    {"isoSingleDes", 0x1A, 0, "00000000000000000000000000000000", "4FD1B75942A8B8E1", "5D994CE085F24089",
     "849B36C5F8BF4A09", "21D0AD5F2FD97454A746CC80567F1B1C", "913C6DED84221C41", "849A36C44ED0B658849A36C44ED0B658"},
    {"iso2k3des", 0x1A, 0, "00102031405060708090A0B0B0A09080", "BCD8299747332DAF", "B295579926155AE3",
     "530E3D90F7A201C4", "70F349740C945DAE159BA9FEDBCC461A", "B8FD7FE56B241FC4", "520E3C90BCD82896F6A200C446322CAE"},
    {"iso2k3desSecondKey", 0x1A, 0, "10182029303840485058606870788088", "A40E79E0F52F63AF", "9414819CC8BB62C3",
     "DDB097C2A1E47B96", "937E6B1854A6D92E0FD975D9909001E8", "E055D11DD9535060", "DCB096C2A40E78E0A0E47A96F42E62AE"},
    {"iso3k3des", 0x1A, 1, "000000000000000000000000000000000000000000000000", "316E6D76A449F925BA304FB2653656A2",
     "BC1C570BC948156187132364E4DCE176", "36C5F8BF4A09AC239E8DA0C73251D4AB",
     "DDDC9A77597F03A40C7FAA362F45A8EADBE46A115D98198CBF36A6E51B39D87C", "7244D935ED9A1306CD8C841A7C1DE39A",
     "36C4F8BE306E6C76AC229E8CF824BA303250D4AA643656A2"},
};

// The trace prints DES-family session keys with each byte's lowest bit cleared.
Bytes withoutParity(Bytes b) {
    // In the single DES row rndA starts 84 9B 36 C5 and the printed session key 84 9A 36 C4. Both
    // sides of a comparison go through here, so the lowest bits play no part in it.
    for (auto& x : b) x &= 0xFE;
    return b;
}

// Builds a card that holds the row's key as master key and repeats the row's challenge, which
// makes the whole exchange predictable.
std::shared_ptr<DesfireCard> traceCard(const TraceCase& t) {
    simcards::Profile p;
    p.params["masterType"] = std::to_string(t.masterType);
    p.params["masterKey"] = t.key;
    p.params["ev"] = "2";
    auto card = std::make_shared<DesfireCard>(p);
    const Bytes rndB = fromHex(t.rndB);
    // Ignores the size asked for and returns all of rndB, so the row must hold the right length
    // for its cipher. The copy in the lambda is needed because the card outlives this function.
    card->random = [rndB](std::size_t) { return rndB; };
    return card;
}

class DesfireTrace : public MemoryCardLink, public ::testing::WithParamInterface<TraceCase> {};

// The card on its own answers the trace's frames byte for byte.
TEST_P(DesfireTrace, CardAnswersTheReferenceFrames) {
    const TraceCase& t = GetParam();
    auto card = traceCard(t);
    // AF in front means that the card expects another frame. Passing the expected text through
    // fromHex and toHex only gives it the same spacing.
    EXPECT_EQ(toHex(card->transmit({t.ins, 0x00})), "AF " + toHex(fromHex(t.rndBEnc)));
    // The second frame is a continuation: it starts with kMore instead of repeating the
    // instruction and key number.
    Bytes second{df::kMore};
    Bytes ab = fromHex(t.rndAbEnc);
    second.insert(second.end(), ab.begin(), ab.end());
    EXPECT_EQ(toHex(card->transmit(second)), "00 " + toHex(fromHex(t.rndARotEnc)));
    EXPECT_EQ(toHex(withoutParity(card->sessionKey())), toHex(withoutParity(fromHex(t.sessionKey))));
}

// Through the library and the SP: the reader side reaches the same session key.
TEST_P(DesfireTrace, LibraryAuthenticatesThroughTheSp) {
    const TraceCase& t = GetParam();
    auto card = traceCard(t);
    {
        // The endpoint answers requests on the same Sim, so the card, the field flags and the
        // reader's random source change together under its mutex.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        field().insert(card);
        field().powered = true;
        // Marked active directly, so no activation command has to come before the authentication.
        field().active = true;
        const Bytes rndA = fromHex(t.rndA);
        // With rndA fixed on the reader side and rndB on the card side, the session key must come
        // out as in the trace.
        sim.state<simcards::DesfireReader>().random = [rndA](std::size_t) { return rndA; };
    }
    const Bytes key = fromHex(t.key);
    auto auth = t.ins == 0xAA ? sdkDesfireAuthenticateAES : sdkDesfireAuthenticateISO;
    ASSERT_EQ(auth(0, key.data(), static_cast<u32>(key.size())), 0);
    EXPECT_EQ(toHex(withoutParity(card->sessionKey())), toHex(withoutParity(fromHex(t.sessionKey))));
    Bytes wrong = key;
    wrong[0] ^= 0x01;
    // Two bits are changed because DES ignores the lowest bit of each key byte: the first change
    // matters for AES only, the second for every cipher in the table.
    wrong[15] ^= 0x80;
    EXPECT_EQ(auth(0, wrong.data(), static_cast<u32>(wrong.size())), cardErr(df::kAuthError));
    // The failed attempt must also end the session left by the successful one before it.
    EXPECT_TRUE(card->sessionKey().empty());
}

INSTANTIATE_TEST_SUITE_P(Desfire, DesfireTrace, ::testing::ValuesIn(kTraces),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the virtual card end to end ---------------------------------------------------------------

class DesfireCardTest : public MemoryCardLink {
protected:
    // The card master key (DES, zeros), then application 01 02 03 with two AES keys, selected
    // and authenticated with key 0.
    std::shared_ptr<DesfireCard> withApplication(const std::string& profile = "desfire") {
        auto card = present<DesfireCard>(profile);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(sdkDesfireAuthenticate(0, kZero16.data(), 16), 0);
        EXPECT_EQ(sdkDesfireCreateApplication(kAid, 0x0F, 0x82), 0);
        EXPECT_EQ(sdkDesfireSelectApplication(kAid), 0);
        // Selecting an application drops the authentication, so this has to come after the select
        // and use the application's own key.
        EXPECT_EQ(sdkDesfireAuthenticateAES(0, kZero16.data(), 16), 0);
        return card;
    }
    // Returns the data as hex or, on failure, the error code as decimal text, so one comparison
    // covers both outcomes. n must not exceed the 64 bytes of out.
    std::string readData(u8 file, std::size_t n) {
        u8 out[64];
        const u8 len[] = {static_cast<u8>(n), 0, 0};
        s32 ret = sdkDesfireReadData(file, kNone, len, out);
        return ret == 0 ? toHex(out, n) : std::to_string(ret);
    }
    s32 writeData(u8 file, const std::string& hexData) {
        Bytes d = fromHex(hexData);
        const u8 len[] = {static_cast<u8>(d.size()), 0, 0};
        return sdkDesfireWriteData(file, kNone, len, d.data());
    }
    s32 value(u8 file) {
        u8 v[4];
        s32 ret = sdkDesfireGetValue(file, v);
        // Least significant byte first: 78 00 00 00 is 120. On failure the library's error code is
        // returned instead.
        return ret == 0 ? static_cast<s32>(v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24)) : ret;
    }
};

TEST_F(DesfireCardTest, CardMasterKeyGuardsTheApplicationDirectory) {
    present<DesfireCard>("desfire");
    const Bytes wrong(16, 0x11);
    EXPECT_EQ(sdkDesfireAuthenticate(0, wrong.data(), 16), cardErr(df::kAuthError));
    // Listing stays free with the default settings; creating needs no key either (settings 0x0F).
    static u8 ids[SDK_DESFIRE_DATA_MAX];
    // Starts at 9 so that the 0 expected below proves the library wrote the length.
    u32 len = 9;
    ASSERT_EQ(sdkDesfireGetApplicationIDs(ids, &len), 0);
    EXPECT_EQ(len, 0u);
    ASSERT_EQ(sdkDesfireAuthenticate(0, kZero16.data(), 16), 0);
    ASSERT_EQ(sdkDesfireChangeKeySettings(0x09), 0);  // listing and creating now need the key
    ASSERT_EQ(sdkDesfireCreateApplication(kAid, 0x0F, 0x82), 0);
    EXPECT_EQ(sdkDesfireCreateApplication(kAid, 0x0F, 0x82), cardErr(df::kDuplicate));
    ASSERT_EQ(sdkDesfireGetApplicationIDs(ids, &len), 0);
    EXPECT_EQ(toHex(ids, len), "01 02 03");
    ASSERT_EQ(sdkDesfireSelectApplication(kAid), 0);
    ASSERT_EQ(sdkDesfireSelectApplication(kNone), 0);  // back to the card: unauthenticated again
    // Refused for two reasons together: the settings 0x09 make listing need the key, and selecting
    // the card level ended the authentication.
    EXPECT_EQ(sdkDesfireGetApplicationIDs(ids, &len), cardErr(df::kAuthError));
    u8 settings[2];
    ASSERT_EQ(sdkDesfireGetKeySettings(settings), 0);
    EXPECT_EQ(toHex(settings, 2), "09 01");
    u8 version[28];
    ASSERT_EQ(sdkDesfireGetVersion(version), 0);
    // Bytes 0 to 6 are the first block of the version; the card number starts at byte 14, after a
    // second block of seven.
    EXPECT_EQ(toHex(version, 7), "04 01 01 01 00 1A 05");
    EXPECT_EQ(toHex(version + 14, 7), "04 1E 2D 3C 4B 5A 80");
}

TEST_F(DesfireCardTest, StandardFileReadsBackAndFreeMemoryShrinks) {
    withApplication();
    u8 before[3], after[3];
    ASSERT_EQ(sdkDesfireFreeMem(before), 0);
    const u8 size32[] = {0x20, 0, 0};
    ASSERT_EQ(sdkDesfireCreateStdDataFile(1, 0, kAllKey0, size32), 0);
    ASSERT_EQ(sdkDesfireFreeMem(after), 0);
    // Compares the low 16 bits of the free memory, least significant byte first: creating the file
    // must cost exactly its 32 bytes.
    EXPECT_EQ((before[0] | before[1] << 8) - (after[0] | after[1] << 8), 32);
    ASSERT_EQ(writeData(1, "DE AD BE EF"), 0);
    EXPECT_EQ(readData(1, 4), "DE AD BE EF");
    // Offset 30 plus 4 bytes ends at 34, past the file's 32.
    const u8 past[] = {0x1E, 0, 0};
    const u8 len4[] = {4, 0, 0};
    const u8 d[] = {1, 2, 3, 4};
    EXPECT_EQ(sdkDesfireWriteData(1, past, len4, d), cardErr(df::kBoundary));
    static u8 settings[SDK_DESFIRE_DATA_MAX];
    u32 n = 0;
    ASSERT_EQ(sdkDesfireGetFileSettings(1, settings, &n), 0);
    // File type 00, mode 00, the two rights bytes, then the size 20 00 00 = 32.
    EXPECT_EQ(toHex(settings, n), "00 00 00 00 20 00 00");
    // The mode byte must be the file's.
    u8 out[4];
    EXPECT_EQ(sdkDesfireReadDataExtend(1, SDK_DESFIRE_COMM_ENCIPHERED, kNone, len4, out), cardErr(df::kIntegrity));
    ASSERT_EQ(sdkDesfireReadDataExtend(1, 0, kNone, len4, out), 0);
    // Without the file's key the data stays closed.
    ASSERT_EQ(sdkDesfireSelectApplication(kAid), 0);
    // Selecting the application again ended the session, and the file's rights demand key 0.
    EXPECT_EQ(readData(1, 4), std::to_string(cardErr(df::kPermission)));
}

TEST_F(DesfireCardTest, BackupFileShowsWritesOnlyAfterCommit) {
    withApplication();
    ASSERT_EQ(sdkDesfireCreateBackupDataFile(2, 0, kAllKey0, kLen16), 0);
    ASSERT_EQ(writeData(2, "11 22 33 44"), 0);
    // Until the commit, reads return the old contents, even to the session that wrote the new
    // ones.
    EXPECT_EQ(readData(2, 4), "00 00 00 00");
    ASSERT_EQ(sdkDesfireCommitTransaction(), 0);
    EXPECT_EQ(readData(2, 4), "11 22 33 44");
    ASSERT_EQ(writeData(2, "55 66 77 88"), 0);
    ASSERT_EQ(sdkDesfireAbortTransaction(), 0);
    // A commit after the abort has nothing left to apply; if the abort had merely postponed the
    // write, 55 66 77 88 would appear now.
    ASSERT_EQ(sdkDesfireCommitTransaction(), 0);
    EXPECT_EQ(readData(2, 4), "11 22 33 44");
}

TEST_F(DesfireCardTest, ValueFileArithmeticWithinItsLimits) {
    withApplication();
    const u8 lo[] = {0, 0, 0, 0}, hi[] = {0xE8, 0x03, 0, 0}, v100[] = {100, 0, 0, 0};
    ASSERT_EQ(sdkDesfireCreateValueFile(5, 0, kAllKey0, lo, hi, v100, 1), 0);
    const u8 v50[] = {50, 0, 0, 0}, v30[] = {30, 0, 0, 0}, v200[] = {200, 0, 0, 0};
    ASSERT_EQ(sdkDesfireCredit(5, v50), 0);
    ASSERT_EQ(sdkDesfireDebit(5, v30), 0);
    // Credit and debit wait for the commit: the value stays 100 and then becomes 100 + 50 - 30 =
    // 120.
    EXPECT_EQ(value(5), 100);
    ASSERT_EQ(sdkDesfireCommitTransaction(), 0);
    EXPECT_EQ(value(5), 120);
    // 120 - 200 would fall below the lower limit 0. The refused debit leaves nothing pending, so
    // the later result is 120 - 30 = 90, or 5A.
    EXPECT_EQ(sdkDesfireDebit(5, v200), cardErr(df::kBoundary));
    EXPECT_EQ(sdkDesfireDebitExtend(5, SDK_DESFIRE_COMM_ENCIPHERED, v30), cardErr(df::kIntegrity));
    ASSERT_EQ(sdkDesfireDebitExtend(5, 0, v30), 0);
    ASSERT_EQ(sdkDesfireCommitTransaction(), 0);
    u8 raw[4];
    ASSERT_EQ(sdkDesfireGetValueExtend(5, 0, raw), 0);
    EXPECT_EQ(toHex(raw, 4), "5A 00 00 00");  // the card's order
}

TEST_F(DesfireCardTest, RecordFilesKeepTheirOrderAndCyclicOnesTheNewest) {
    withApplication();
    const u8 size2[] = {2, 0, 0}, max3[] = {3, 0, 0};
    ASSERT_EQ(sdkDesfireCreateLinearRecordFile(3, 0, kAllKey0, size2, max3), 0);
    ASSERT_EQ(sdkDesfireCreateCyclicRecordFile(4, 0, kAllKey0, size2, max3), 0);
    const u8 two[] = {2, 0, 0};
    for (u8 i = 1; i <= 3; ++i) {
        // Gives the records 01 11, 02 22 and 03 33, so both their order and any loss can be read
        // off the dump.
        const u8 rec[] = {i, static_cast<u8>(i * 0x11)};
        ASSERT_EQ(sdkDesfireWriteRecord(3, kNone, two, rec), 0);
        ASSERT_EQ(sdkDesfireWriteRecord(4, kNone, two, rec), 0);
        // Each record is committed by itself, before the next one is written.
        ASSERT_EQ(sdkDesfireCommitTransaction(), 0);
    }
    static u8 out[SDK_DESFIRE_DATA_MAX];
    // Offset 0 with count 0 returns all records, oldest first.
    ASSERT_EQ(sdkDesfireReadRecords(3, kNone, kNone, out), 0);
    EXPECT_EQ(toHex(out, 6), "01 11 02 22 03 33");
    const u8 rec[] = {9, 9};
    EXPECT_EQ(sdkDesfireWriteRecord(3, kNone, two, rec), cardErr(df::kBoundary));
    // A cyclic file of three keeps two records, the newest.
    ASSERT_EQ(sdkDesfireReadRecords(4, kNone, kNone, out), 0);
    EXPECT_EQ(toHex(out, 4), "02 22 03 33");
    const u8 one[] = {1, 0, 0};
    // The offset counts back from the newest record, so one record at offset 0 is 03 33 and not 02
    // 22.
    ASSERT_EQ(sdkDesfireReadRecords(4, kNone, one, out), 0);
    EXPECT_EQ(toHex(out, 2), "03 33");
    ASSERT_EQ(sdkDesfireClearRecordFile(3), 0);
    ASSERT_EQ(sdkDesfireCommitTransaction(), 0);
    // The cleared file still exists, as the list of files below shows, but reading it without any
    // record is a boundary error.
    EXPECT_EQ(sdkDesfireReadRecords(3, kNone, kNone, out), cardErr(df::kBoundary));
    static u8 ids[SDK_DESFIRE_DATA_MAX];
    u32 n = 0;
    ASSERT_EQ(sdkDesfireGetFileIDs(ids, &n), 0);
    EXPECT_EQ(toHex(ids, n), "03 04");
    ASSERT_EQ(sdkDesfireDeleteFile(4), 0);
    ASSERT_EQ(sdkDesfireGetFileIDs(ids, &n), 0);
    EXPECT_EQ(toHex(ids, n), "03");
}

TEST_F(DesfireCardTest, ChangedKeyReplacesTheOldOne) {
    withApplication();
    // Key 1 changed by the application master key, which must know the old one.
    EXPECT_EQ(sdkDesfireChangeKeyExtend(1, k16.data(), kOld.data(), 16, 0x05), cardErr(df::kIntegrity));
    ASSERT_EQ(sdkDesfireChangeKeyExtend(1, k16.data(), kZero16.data(), 16, 0x05), 0);
    // The old key must stop working at once. The next line leaves the session with key 1, so key 0
    // has to be authenticated again before it can be changed.
    EXPECT_EQ(sdkDesfireAuthenticateAES(1, kZero16.data(), 16), cardErr(df::kAuthError));
    ASSERT_EQ(sdkDesfireAuthenticateAES(1, k16.data(), 16), 0);
    // Key 0 changes itself, with the 16-byte form; the session ends with it.
    ASSERT_EQ(sdkDesfireAuthenticateAES(0, kZero16.data(), 16), 0);
    ASSERT_EQ(sdkDesfireChangeKey(0, kOld.data(), kZero16.data()), 0);
    u8 uid[SDK_DESFIRE_UID_BUF];
    // Reading the card number needs an authentication, so this refusal shows that changing the
    // session's own key ended the session.
    EXPECT_EQ(sdkDesfireGetCardUID(uid), cardErr(df::kAuthError));
    ASSERT_EQ(sdkDesfireAuthenticateAES(0, kOld.data(), 16), 0);
    ASSERT_EQ(sdkDesfireGetCardUID(uid), 0);
    EXPECT_EQ(uid[0], 7);
    EXPECT_EQ(toHex(uid + 1, 7), "04 1E 2D 3C 4B 5A 80");
    u8 version = 0xEE;
    // The request carries no key number. The answer is 0, not the 0x05 given to key 1 above.
    ASSERT_EQ(sdkDesfireGetKeyVersion(&version), 0);
    EXPECT_EQ(version, 0);
}

TEST_F(DesfireCardTest, Ev2AuthenticationsOnAnEv2CardOnly) {
    withApplication("desfire-ev2");
    const u8 caps[] = {0x00, 0x00};
    ASSERT_EQ(sdkDesfireAuthenticateEV2First(0, kZero16.data(), 16, 2, caps), 0);
    // A following authentication may use another key of the application, here key 1, as long as
    // the session began with a first one.
    ASSERT_EQ(sdkDesfireAuthenticateEV2NonFirst(1, kZero16.data(), 16), 0);
    // The wrong key also ends the session of the two successful calls, which is why the following
    // authentication below is refused.
    EXPECT_EQ(sdkDesfireAuthenticateEV2First(0, k16.data(), 16, 0, nullptr), cardErr(df::kAuthError));
    // Following authentications need a first one.
    EXPECT_EQ(sdkDesfireAuthenticateEV2NonFirst(0, kZero16.data(), 16), cardErr(df::kPermission));
    withApplication("desfire");
    EXPECT_EQ(sdkDesfireAuthenticateEV2First(0, kZero16.data(), 16, 0, nullptr), cardErr(df::kAuthError));
}

TEST_F(DesfireCardTest, FormatEmptiesTheCardAndMemoryOutlivesTheSimulator) {
    withApplication("desfire:df-kept");
    ASSERT_EQ(sdkDesfireCreateStdDataFile(1, 0, kAllKey0, kLen16), 0);
    ASSERT_EQ(writeData(1, "CA FE"), 0);
    {
        // Takes the card out under the mutex, since the endpoint may be using the field.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        field().clear();
    }
    // A new card object under the same name: the application, its keys and the file must come from
    // the kept memory, not from the old object.
    present<DesfireCard>("desfire:df-kept");
    ASSERT_EQ(sdkDesfireSelectApplication(kAid), 0);
    ASSERT_EQ(sdkDesfireAuthenticateAES(0, kZero16.data(), 16), 0);
    EXPECT_EQ(readData(1, 2), "CA FE");
    ASSERT_EQ(sdkDesfireSelectApplication(kNone), 0);
    // Formatting belongs to the card level, so the test leaves the application and authenticates
    // with the card master key first.
    ASSERT_EQ(sdkDesfireAuthenticate(0, kZero16.data(), 16), 0);
    ASSERT_EQ(sdkDesfireFormatPICC(), 0);
    EXPECT_EQ(sdkDesfireSelectApplication(kAid), cardErr(df::kAppNotFound));
}

}  // namespace
}  // namespace cardtest
