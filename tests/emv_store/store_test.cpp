// The parameter lists: capacity, CRC protection, host TLV lists in and out, and the callbacks that serve them.
#include "store/store.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/params.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_tlv.h"
#include "support/hex.h"
#include "support/log_capture.h"

namespace {
using Bytes = std::vector<unsigned char>;
using testsupport::fromHex;
using testsupport::toHex;

// Exercises four record lists held in global arrays, so every test relies on the Store fixture
// emptying them first. Records get in either as host TLV lists, written as spaced hex and passed
// to the load helpers, or as structs saved directly. Results are then checked through the read,
// find, load and export calls, or by looking straight into the arrays when the stored bytes
// themselves matter. Two parameterised suites reuse the fixture for tables of refused lists and of
// exception-list matches.
const char* const kRid = "A000000333";

class Store : public ::testing::Test {
protected:
    // The lists and both parameter blocks outlive a test. A record left behind would change the
    // counts expected here, and a leftover transaction date or test-mode flag would change the
    // expiry and exception-list results.
    void SetUp() override {
        DeleteAppListRecFile();
        DeleteCapkRecFile();
        DeleteRevocationListFile();
        DeleteBlackListRecFile();
        std::memset(&_gtEmvTermParam, 0, sizeof _gtEmvTermParam);
        std::memset(&_gtEmvTransParam, 0, sizeof _gtEmvTransParam);
    }
    // Returns the loader's own result instead of asserting on it, so the same helper serves tests
    // that expect success and tests that expect one particular refusal.
    static s32 loadApp(const std::string& hex) {
        const Bytes b = fromHex(hex);
        return UpdateAidParam(b.data(), static_cast<u32>(b.size()));
    }
    static s32 loadCapk(const std::string& hex) {
        const Bytes b = fromHex(hex);
        return UpdateCapkParam(b.data(), static_cast<u32>(b.size()));
    }
    static s32 loadRevoc(const std::string& hex) {
        const Bytes b = fromHex(hex);
        return UpdateRevocationList(b.data(), static_cast<u32>(b.size()));
    }
    // EXPECT is used because ASSERT needs a function returning void. A failed read marks the test
    // as failed, but the caller still goes on with the returned record.
    static EmvAppListRec app(u32 i) {
        EmvAppListRec r;
        EXPECT_EQ(ReadAppListRecFile(i, &r), EMV_STORE_OK);
        return r;
    }
};

TEST_F(Store, ApplicationListCapacity) {
    EmvAppListRec r{};
    // Each record carries its own number in the first AID byte, 0 to 199, so reading index 199
    // back shows that records keep the order in which they were saved.
    for (int i = 0; i < EMV_APP_LIST_MAX; ++i) {
        r.ucAID[0] = static_cast<u8>(i);
        ASSERT_EQ(SaveAppListRecFile(&r), EMV_STORE_OK);
    }
    EXPECT_EQ(SaveAppListRecFile(&r), EMV_STORE_FAIL);
    EXPECT_EQ(GetAppListRecNum(), 200u);
    EXPECT_EQ(app(199).ucAID[0], 199);
    // With 200 records the valid indexes are 0 to 199, so 200 is the first one that both read and
    // update have to refuse.
    EXPECT_EQ(ReadAppListRecFile(200, &r), EMV_STORE_FAIL);
    EXPECT_EQ(UpdateAppListRecFile(200, &r), EMV_STORE_FAIL);
    DeleteAppListRecFile();
    EXPECT_EQ(GetAppListRecNum(), 0u);
    // Saving after the delete must land in slot 0 again. The new value 0x77 tells this record
    // apart from the 0 that slot 0 held before.
    r.ucAID[0] = 0x77;
    ASSERT_EQ(SaveAppListRecFile(&r), EMV_STORE_OK);
    EXPECT_EQ(app(0).ucAID[0], 0x77);
}

// The same zeroed record is saved over and over, which shows that the direct save calls append
// without looking for duplicates. Replacing a record with the same key happens in the TLV loaders.
// Keys stop at 200 records, the revocation and exception lists at 100 each.
TEST_F(Store, OtherListCapacities) {
    EmvCapkRec k{};
    RevocationListRec rv{};
    BlackListRec bl{};
    for (int i = 0; i < EMV_CAPK_LIST_MAX; ++i) ASSERT_EQ(SaveCapkRecFile(&k), EMV_STORE_OK);
    EXPECT_EQ(SaveCapkRecFile(&k), EMV_STORE_FAIL);
    EXPECT_EQ(ReadCapkRecFile(200, &k), EMV_STORE_FAIL);
    for (int i = 0; i < EMV_REVOC_LIST_MAX; ++i) ASSERT_EQ(SaveRevocationListRecFile(&rv), EMV_STORE_OK);
    EXPECT_EQ(SaveRevocationListRecFile(&rv), EMV_STORE_FAIL);
    EXPECT_EQ(ReadRevocationListRecFile(100, &rv), EMV_STORE_FAIL);
    for (int i = 0; i < EMV_BLACK_LIST_MAX; ++i) ASSERT_EQ(SaveBlackListRecFile(&bl), EMV_STORE_OK);
    EXPECT_EQ(SaveBlackListRecFile(&bl), EMV_STORE_FAIL);
    EXPECT_EQ(ReadBlackListRecFile(100, &bl), EMV_STORE_FAIL);
    EXPECT_EQ(GetCapkRecNum(), 200u);
    EXPECT_EQ(GetRevocationListRecNum(), 100u);
    EXPECT_EQ(GetBlackListRecNum(), 100u);
}

TEST_F(Store, CrcIsStoredLeastSignificantByteFirst) {
    EmvAppListRec r{};
    r.ucAID[0] = 0xA0;
    ASSERT_EQ(SaveAppListRecFile(&r), EMV_STORE_OK);
    // The CRC covers the first 944 bytes of the record, with a start value of 0. It is computed
    // from the local record and compared with the bytes in the array, so both the covered length
    // and the byte order are pinned.
    const u16 crc = static_cast<u16>(sdkMathCRC16(reinterpret_cast<const u8*>(&r), 944, 0));
    EXPECT_EQ(Gram_EmvAppList[0].ucCrc[0], crc & 0xFF);
    EXPECT_EQ(Gram_EmvAppList[0].ucCrc[1], crc >> 8);
    // 0x31C3 is the well-known check value of CRC-16/XMODEM (polynomial 0x1021, start value 0) for
    // these nine digits. It pins the algorithm itself, which the comparison above cannot do
    // because both of its sides use the same function.
    EXPECT_EQ(sdkMathCRC16(reinterpret_cast<const u8*>("123456789"), 9, 0) & 0xFFFF, 0x31C3);
}

TEST_F(Store, CorruptedRecordsAreRefusedByEveryRead) {
    ASSERT_EQ(loadApp("9F06 07 A0000003330101"), 0);
    ASSERT_EQ(loadCapk("9F06 05 A000000333 9F22 01 01"), 0);
    ASSERT_EQ(loadRevoc("9F06 05 A000000333 8F 01 01 DF8105 03 123456"), 0);
    BlackListRec bl{};
    std::memset(bl.ucPAN, 0xFF, sizeof bl.ucPAN);
    bl.ucPAN[0] = 0x62;
    ASSERT_EQ(SaveBlackListRecFile(&bl), EMV_STORE_OK);

    // One bit is flipped directly in each array, past the save calls that would compute a new CRC.
    // A 16-bit CRC detects every single-bit change, so it does not matter which field bytes 600
    // and 100 belong to.
    reinterpret_cast<u8*>(&Gram_EmvAppList[0])[600] ^= 0x01;
    reinterpret_cast<u8*>(&Gram_EmvTemCapk[0])[100] ^= 0x01;
    Gram_RevocationList[0].ucCertiSerial[2] ^= 0x01;
    Gram_BalckList[0].ucPANSeq ^= 0x01;

    EmvAppListRec a;
    EmvCapkRec k;
    RevocationListRec rv;
    const Bytes aid = fromHex("A0000003330101");
    const Bytes rid = fromHex(kRid);
    const Bytes serial = fromHex("123456");
    u32 idx = 0;
    EXPECT_EQ(ReadAppListRecFile(0, &a), EMV_STORE_CRC_ERR);
    // Searches check the CRC as well: a damaged record ends the search with the CRC error and is
    // not passed over as a mere mismatch.
    EXPECT_EQ(FindAppListRec(aid.data(), 7, &idx), EMV_STORE_CRC_ERR);
    EXPECT_EQ(LoadAppListByIndex(0, &a), static_cast<s32>(EMV_STORE_CRC_ERR));
    // Loading an AID first looks for a record to replace. That search meets the damaged record, so
    // the load stops with its error and neither overwrites the slot nor appends a second record.
    EXPECT_EQ(loadApp("9F06 07 A0000003330101"), static_cast<s32>(EMV_STORE_CRC_ERR)) << "nothing stored over it";
    EXPECT_EQ(GetAppListRecNum(), 1u);
    EXPECT_EQ(ReadCapkRecFile(0, &k), EMV_STORE_CRC_ERR);
    EXPECT_EQ(FindCapkRec(rid.data(), 1, &idx), EMV_STORE_CRC_ERR);
    EXPECT_EQ(LoadCapkByRIDCAPKIndex(rid.data(), 1, &k), static_cast<s32>(EMV_STORE_CRC_ERR));
    EXPECT_EQ(ReadRevocationListRecFile(0, &rv), EMV_STORE_CRC_ERR);
    EXPECT_EQ(LoadRevocList(rid.data(), 1, serial.data()), static_cast<s32>(EMV_STORE_CRC_ERR));
    EXPECT_EQ(ReadBlackListRecFile(0, &bl), EMV_STORE_CRC_ERR);
    // The damaged entry is reported even though the card's digits equal its own, so a caller can
    // tell an unreadable list from a hit (0) and from a miss (-16).
    EXPECT_EQ(SearchExceptionList(fromHex("62").data(), 1, 0), static_cast<s32>(EMV_STORE_CRC_ERR));
}

TEST_F(Store, ApplicationTlvFillsEveryField) {
    ASSERT_EQ(loadApp("9F06 07 A0000003330101 DF01 01 01 DF17 01 20 DF16 01 50 9F1B 04 00001388 DF18 01 01"
                      "DF15 04 00002710 DF11 05 D84000A800 DF13 05 0010000000 DF12 05 D84004F800"
                      "DF14 03 9F3704 97 03 9A0395 9F09 02 0030 DF20 06 000000100000 DF19 06 000000050000"
                      "DF21 06 000000030000 9F7B 06 000000020000"),
              0);
    const EmvAppListRec r = app(0);
    EXPECT_EQ(toHex(r.ucAID, r.ucAIDLen), "A0 00 00 03 33 01 01");
    EXPECT_EQ(r.bSelectIndicator, 1);
    EXPECT_EQ(r.ucTargetPer, 0x20);
    EXPECT_EQ(r.ucMaxTargetPer, 0x50);
    EXPECT_EQ(toHex(r.ucTermFloor, 4), "00 00 13 88");
    u32 threshold = 0;
    // The list carries the threshold with the most significant byte first, 00 00 27 10, and the
    // record holds it as a host integer: 0x2710 is 10000. The floor limit above stays as the raw
    // bytes of the list.
    std::memcpy(&threshold, &r.uiThreshold, 4);
    EXPECT_EQ(threshold, 10000u);
    EXPECT_EQ(toHex(r.ucTACOnline, 5), "D8 40 04 F8 00");
    // DOLs are stored with their length in front: the three bytes 9F 37 04 become 03 9F 37 04.
    EXPECT_EQ(toHex(r.ucDdol, 4), "03 9F 37 04");
    EXPECT_EQ(toHex(r.ucTdol, 4), "03 9A 03 95");
    EXPECT_EQ(toHex(r.ucAppVer, 2), "00 30");
    EXPECT_EQ(toHex(r.ucEcTTLVal, 6), "00 00 00 02 00 00");

    // The same AID again replaces the record.
    ASSERT_EQ(loadApp("9F06 07 A0000003330101 9F08 02 0020"), 0);
    EXPECT_EQ(GetAppListRecNum(), 1u);
    // Tag 9F08 fills the same version field as 9F09. The select indicator, 1 in the first list and
    // absent from the second, reads 0 afterwards: the record is rebuilt from the new list, not
    // merged with the old one.
    EXPECT_EQ(toHex(app(0).ucAppVer, 2), "00 20");
    EXPECT_EQ(app(0).bSelectIndicator, 0);
    ASSERT_EQ(loadApp("9F06 05 A000000333"), 0);
    EXPECT_EQ(GetAppListRecNum(), 2u) << "a shorter AID is another application";
}

struct BadList {
    const char* name;
    int loader;  // 0 application, 1 key, 2 revocation
    std::string hex;
    s32 result;
    const char* log;  // the debug line that says why (empty: none)
};
// Without this, GoogleTest would print the raw bytes of the struct as the parameter of a failing
// case.
void PrintTo(const BadList& c, std::ostream* os) { *os << c.name; }

class StoreBadList : public Store, public ::testing::WithParamInterface<BadList> {};

TEST_P(StoreBadList, RefusedWithTheStoredListsUnchanged) {
    ASSERT_EQ(loadApp("9F06 07 A0000003330101 9F09 02 0030"), 0);
    ASSERT_EQ(loadCapk("9F06 05 A000000333 9F22 01 01 DF04 01 03"), 0);
    ASSERT_EQ(loadRevoc("9F06 05 A000000333 8F 01 01 DF8105 03 000001"), 0);
    const EmvAppListRec appBefore = Gram_EmvAppList[0];
    const EmvCapkRec keyBefore = Gram_EmvTemCapk[0];
    const BadList& c = GetParam();
    _gtEmvTermParam.ucPrintfDebugInfo = 1;
    testsupport::LogCapture log;
    const s32 r = c.loader == 0 ? loadApp(c.hex) : c.loader == 1 ? loadCapk(c.hex) : loadRevoc(c.hex);
    EXPECT_EQ(r, c.result);
    if (*c.log != '\0') {
        EXPECT_TRUE(log.contains(c.log)) << (log.lines().empty() ? "no log line" : log.lines().back());
    }
    EXPECT_EQ(GetAppListRecNum(), 1u);
    EXPECT_EQ(GetCapkRecNum(), 1u);
    EXPECT_EQ(GetRevocationListRecNum(), 1u);
    EXPECT_EQ(std::memcmp(&appBefore, &Gram_EmvAppList[0], sizeof appBefore), 0);
    EXPECT_EQ(std::memcmp(&keyBefore, &Gram_EmvTemCapk[0], sizeof keyBefore), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, StoreBadList,
    ::testing::Values(
        BadList{"truncated_value", 0, "9F06 07 A0000003330101 9F09 02 00", EMV_PARAM_FORMAT_ERR,
                "UpdateAidParam: the list of 14 bytes is not whole TLV objects"},
        BadList{"bad_length_field", 0, "9F06 07 A0000003330101 9F09 84 00000002 0030", EMV_PARAM_FORMAT_ERR,
                "UpdateAidParam: the list of"},
        BadList{"cut_header", 0, "9F06 07 A0000003330101 9F", EMV_PARAM_FORMAT_ERR,
                "UpdateAidParam: the list of 11 bytes is not whole TLV objects"},
        BadList{"aid_above_16_bytes", 0, "9F06 11 A0000003330101A0000003330101AABBCC", EMV_PARAM_FORMAT_ERR,
                "UpdateAidParam: tag 9F06 refused: 17 bytes, at most 16 expected"},
        BadList{"version_above_2_bytes", 0, "9F06 07 A0000003330101 9F09 03 003000", EMV_PARAM_FORMAT_ERR,
                "UpdateAidParam: tag 9F09 refused: 3 bytes, at most 2 expected"},
        BadList{"threshold_above_4_bytes", 0, "9F06 07 A0000003330101 DF15 05 0000002710", EMV_PARAM_FORMAT_ERR,
                "UpdateAidParam: tag DF15 refused: 5 bytes, at most 4 expected"},
        BadList{"ddol_above_252_bytes", 0, "9F06 07 A0000003330101 DF14 81 FD" + std::string(253 * 2, '0'),
                EMV_PARAM_FORMAT_ERR, "UpdateAidParam: tag DF14 refused: 253 bytes, at most 252 expected"},
        BadList{"empty_list", 0, "", EMV_PARAM_ARG_ERR, ""},
        BadList{"oversized_list", 0, "DF7F 82 0800" + std::string(2048 * 2, '0'), EMV_PARAM_ARG_ERR, ""},
        BadList{"modulus_above_248_bytes", 1, "9F06 05 A000000333 9F22 01 02 DF02 81 F9" + std::string(249 * 2, '1'),
                EMV_PARAM_FORMAT_ERR, "UpdateCapkParam: tag DF02 refused: 249 bytes, at most 248 expected"},
        BadList{"exponent_above_3_bytes", 1, "9F06 05 A000000333 9F22 01 02 DF04 04 01000001", EMV_PARAM_FORMAT_ERR,
                "UpdateCapkParam: tag DF04 refused: 4 bytes, at most 3 expected"},
        BadList{"rid_above_5_bytes", 1, "9F06 06 A00000033301 9F22 01 02", EMV_PARAM_FORMAT_ERR,
                "UpdateCapkParam: tag 9F06 refused: 6 bytes, at most 5 expected"},
        BadList{"checksum_above_20_bytes", 1, "9F06 05 A000000333 9F22 01 02 DF03 15" + std::string(21 * 2, '2'),
                EMV_PARAM_FORMAT_ERR, "UpdateCapkParam: tag DF03 refused: 21 bytes, at most 20 expected"},
        BadList{"expiry_not_8_digits", 1, "9F06 05 A000000333 9F22 01 02 DF05 04 20251231", EMV_PARAM_FORMAT_ERR,
                "UpdateCapkParam: tag DF05 refused: 4 bytes, 8 ASCII digits YYYYMMDD expected"},
        BadList{"expiry_not_digits", 1, "9F06 05 A000000333 9F22 01 02 DF05 08 323032354A313331", EMV_PARAM_FORMAT_ERR,
                "UpdateCapkParam: tag DF05 refused: 8 bytes, 8 ASCII digits YYYYMMDD expected"},
        BadList{"serial_above_3_bytes", 2, "9F06 05 A000000333 8F 01 01 DF8105 04 00000001", EMV_PARAM_FORMAT_ERR,
                "UpdateRevocationList: tag DF8105 refused: 4 bytes, at most 3 expected"},
        BadList{"expiry_as_3_bcd_bytes", 1, "9F06 05 A000000333 9F22 01 02 DF05 03 251231", EMV_PARAM_FORMAT_ERR,
                "UpdateCapkParam: tag DF05 refused: 3 bytes, 8 ASCII digits YYYYMMDD expected"},
        BadList{"revocation_truncated", 2, "9F06 05 A000000333 8F 01", EMV_PARAM_FORMAT_ERR,
                "UpdateRevocationList: the list of"}),
    [](const auto& info) { return std::string(info.param.name); });

// The length is 10 and not 0, so the refusal comes from the pointer and not from the rule against
// empty lists.
TEST_F(Store, NullListIsRefused) {
    EXPECT_EQ(UpdateAidParam(nullptr, 10), EMV_PARAM_ARG_ERR);
    EXPECT_EQ(UpdateCapkParam(nullptr, 10), EMV_PARAM_ARG_ERR);
    EXPECT_EQ(UpdateRevocationList(nullptr, 10), EMV_PARAM_ARG_ERR);
}

TEST_F(Store, ApplicationExportRoundTrip) {
    // The tags stand in the order in which the exporter writes them, so the export can be compared
    // byte for byte. The same objects in another order would load equally well but fail that
    // comparison.
    const std::string list =
        "9F06 07 A0000003330101 DF01 01 01 DF17 01 20 DF16 01 50 9F1B 04 00001388 DF18 01 01 DF15 04 00002710"
        "DF11 05 D84000A800 DF13 05 0010000000 DF12 05 D84004F800 DF14 03 9F3704 97 03 9A0395 9F09 02 0030"
        "DF20 06 000000100000 DF19 06 000000050000 DF21 06 000000030000 9F7B 06 000000020000";
    ASSERT_EQ(loadApp(list), 0);
    u8 out[300];
    u32 len = 0;
    ASSERT_EQ(sdkEmvGetAppTLVList(0, out, sizeof out, &len), 0);
    EXPECT_EQ(toHex(out, len), toHex(fromHex(list)));
    u8 small[20];
    std::memset(small, 0xEE, sizeof small);
    EXPECT_EQ(sdkEmvGetAppTLVList(0, small, sizeof small, &len), EMV_PARAM_ARG_ERR);
    EXPECT_EQ(len, fromHex(list).size()) << "the needed size is reported";
    EXPECT_EQ(small[0], 0xEE) << "nothing written";
    // Index 1 lies past the only loaded record and still succeeds, so success does not tell a
    // caller that a record exists there. The end of the list has to come from GetAppListRecNum.
    EXPECT_EQ(sdkEmvGetAppTLVList(1, out, sizeof out, &len), static_cast<s32>(EMV_STORE_OK)) << "slot 1 is zeroed";
}

TEST_F(Store, ApplicationExportWithBothDolsFull) {
    // Both DOLs are at their 252-byte limit. The list takes 10 bytes for the AID, 256 for DF14 and
    // 255 for 97, 521 in all, which cannot fit the 300-byte buffer below.
    std::string list =
        "9F06 07 A0000003330101 DF14 81 FC" + std::string(252 * 2, '1') + " 97 81 FC" + std::string(252 * 2, '2');
    ASSERT_EQ(loadApp(list), 0);
    u8 out[300];
    u32 len = 0;
    EXPECT_EQ(sdkEmvGetAppTLVList(0, out, sizeof out, &len), EMV_PARAM_ARG_ERR);
    EXPECT_GT(len, 300u);
    // The refused call has left the needed size in len, so the second call gets a buffer of
    // exactly that size and must succeed with no byte to spare.
    std::vector<u8> big(len);
    ASSERT_EQ(sdkEmvGetAppTLVList(0, big.data(), len, &len), 0);
    EXPECT_EQ(UpdateAidParam(big.data(), len), 0) << "the export loads back";
    EXPECT_EQ(GetAppListRecNum(), 1u);
}

TEST_F(Store, CapkExportAndExpiry) {
    ASSERT_EQ(loadCapk("9F06 05 A000000333 9F22 01 08 DF06 01 01 DF07 01 01 DF02 04 C1D2E3F4 DF04 01 03"
                       "DF05 08 3230323531323331 DF03 14 0102030405060708090A0B0C0D0E0F1011121314"),
              0);
    const EmvCapkRec& k = Gram_EmvTemCapk[0];
    // The eight ASCII digits 20251231 are stored as three BCD bytes without the century. The
    // export further down writes those three bytes, so DF05 is the one object that differs from
    // the loaded list.
    EXPECT_EQ(toHex(k.ucExpDate, 3), "25 12 31");
    EXPECT_EQ(k.ucModulLen, 4);
    u8 out[300];
    u32 len = 0;
    ASSERT_EQ(sdkEmvGetCapkTLVList(0, out, sizeof out, &len), 0);
    EXPECT_EQ(toHex(out, len),
              toHex(fromHex("9F06 05 A000000333 9F22 01 08 DF06 01 01 DF07 01 01 DF02 04 C1D2E3F4"
                            "DF04 01 03 DF05 03 251231 DF03 14 0102030405060708090A0B0C0D0E0F1011121314")));

    const Bytes rid = fromHex(kRid);
    EmvCapkRec got;
    // A key is still valid on its expiry date itself. With the transaction date moved on to 26 01
    // 01, the same lookup gives -12 for an expired key, while an index that is not stored gives
    // -16.
    std::memcpy(_gtEmvTransParam.ucTransDate, "\x25\x12\x31", 3);
    EXPECT_EQ(LoadCapkByRIDCAPKIndex(rid.data(), 8, &got), 0);
    EXPECT_EQ(got.ucIndex, 8);
    std::memcpy(_gtEmvTransParam.ucTransDate, "\x26\x01\x01", 3);
    EXPECT_EQ(LoadCapkByRIDCAPKIndex(rid.data(), 8, &got), -12);
    EXPECT_EQ(LoadCapkByRIDCAPKIndex(rid.data(), 9, &got), -16);
    // Loading by position ignores the expiry: the transaction date is still 26 01 01 here, past
    // the key's 25 12 31.
    EXPECT_EQ(LoadCapkByIndex(0, &got), 0);
    EXPECT_EQ(GetCapkNum(), 1);

    // The same RID and index update in place.
    ASSERT_EQ(loadCapk("9F06 05 A000000333 9F22 01 08 DF05 08 3230333031323331"), 0);
    EXPECT_EQ(GetCapkRecNum(), 1u);
    EXPECT_EQ(toHex(Gram_EmvTemCapk[0].ucExpDate, 3), "30 12 31");
}

TEST_F(Store, RevocationMatch) {
    ASSERT_EQ(loadRevoc("9F06 05 A000000333 8F 01 08 DF8105 03 000123"), 0);
    const Bytes rid = fromHex(kRid);
    // Here 0 means that the certificate is on the list. RID, key index and serial must all agree;
    // a difference in one of them, or an empty list, gives -16.
    EXPECT_EQ(LoadRevocList(rid.data(), 8, fromHex("000123").data()), 0);
    EXPECT_EQ(LoadRevocList(rid.data(), 8, fromHex("000124").data()), -16);
    EXPECT_EQ(LoadRevocList(rid.data(), 9, fromHex("000123").data()), -16);
    DeleteRevocationListFile();
    EXPECT_EQ(GetRevocationListRecNum(), 0u);
    EXPECT_EQ(LoadRevocList(rid.data(), 8, fromHex("000123").data()), -16);
}

struct ExceptionCase {
    const char* name;
    const char* stored;  // PAN, F-padded to 10 bytes
    u8 storedSeq;
    const char* card;
    u8 cardSeq;
    // Nonzero demands the whole PAN and the same sequence number; zero accepts a card whose PAN
    // begins with the stored digits.
    u8 emvTest;
    s32 result;
};
void PrintTo(const ExceptionCase& c, std::ostream* os) { *os << c.name; }

class StoreException : public Store, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(StoreException, Match) {
    const ExceptionCase& c = GetParam();
    BlackListRec rec{};
    const Bytes pan = fromHex(c.stored);
    // Copies the full ten bytes of the field, so each stored PAN in the table has to be padded to
    // that length.
    std::memcpy(rec.ucPAN, pan.data(), sizeof rec.ucPAN);
    rec.ucPANSeq = c.storedSeq;
    ASSERT_EQ(SaveBlackListRecFile(&rec), EMV_STORE_OK);
    _gtEmvTermParam.ucEmvTest = c.emvTest;
    const Bytes card = fromHex(c.card);
    EXPECT_EQ(SearchExceptionList(card.data(), static_cast<u8>(card.size()), c.cardSeq), c.result);
}

// In normal mode the entry 6222021234 matches card 62220212345678 although the sequence numbers
// are 0 and 1. A card with fewer digits than the entry cannot match. An entry of F padding alone
// has an empty prefix, which would fit every card, so it has to match none.
INSTANTIATE_TEST_SUITE_P(
    Modes, StoreException,
    ::testing::Values(
        ExceptionCase{"prefix_matches_in_normal_mode", "6222021234FFFFFFFFFF", 0, "62220212345678", 1, 0, 0},
        ExceptionCase{"prefix_does_not_match_in_test_mode", "6222021234FFFFFFFFFF", 0, "62220212345678", 0, 1, -16},
        ExceptionCase{"test_mode_needs_pan_and_sequence", "62220212345678FFFFFF", 1, "62220212345678", 1, 1, 0},
        ExceptionCase{"test_mode_other_sequence", "62220212345678FFFFFF", 1, "62220212345678", 2, 1, -16},
        ExceptionCase{"card_shorter_than_entry", "62220212345678FFFFFF", 0, "622202", 0, 0, -16},
        ExceptionCase{"different_digits", "6222021234FFFFFFFFFF", 0, "62220212355678", 0, 0, -16},
        ExceptionCase{"entry_without_digits_matches_nothing", "FFFFFFFFFFFFFFFFFFFF", 0, "62220212345678", 0, 0, -16},
        ExceptionCase{"pan_length_zero", "6222021234FFFFFFFFFF", 0, "", 0, 0, -16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Store, CapkChecksum) {
    EmvCapkRec k{};
    std::memcpy(k.rid, fromHex(kRid).data(), 5);
    k.ucIndex = 0x08;
    k.ucModulLen = 128;
    for (int i = 0; i < 128; ++i) k.ucModul[i] = static_cast<u8>(i * 7 + 1);
    k.ucExponentLen = 1;
    k.ucExponent[0] = 0x03;
    // The checksum is SHA-1 over RID, index, modulus and exponent in this order, here 5 + 1 + 128
    // + 1 = 135 bytes. The lengths are not part of the hashed data.
    Bytes data(k.rid, k.rid + 5);
    data.push_back(k.ucIndex);
    data.insert(data.end(), k.ucModul, k.ucModul + 128);
    data.push_back(0x03);
    SHA1(data.data(), data.size(), k.ucCheckSum);
    EXPECT_EQ(sdkEmvVerifyCAPK(&k), 0);
    k.ucModul[17] ^= 0x01;
    EXPECT_EQ(sdkEmvVerifyCAPK(&k), -15);
    // Flipping the same bit again restores the modulus, so the failure below is due to the length
    // alone: 249 is one above the largest modulus of 248 bytes.
    k.ucModul[17] ^= 0x01;
    k.ucModulLen = 249;
    EXPECT_EQ(sdkEmvVerifyCAPK(&k), -15);
}

TEST_F(Store, ApplicationCallbacks) {
    ASSERT_EQ(loadApp("9F06 07 A0000003330101"), 0);
    EXPECT_EQ(GetAppListNum(), 1);
    EmvAppListRec r;
    EXPECT_EQ(LoadAppListByIndex(0, &r), 0);
    EXPECT_EQ(r.ucAIDLen, 7);
    EXPECT_EQ(LoadAppListByIndex(-1, &r), -1);
    // Starts at a value that is not the expected index, so the 0 checked below must have been
    // written by the search.
    u32 idx = 9;
    EXPECT_EQ(FindAppListRec(fromHex("A0000003330101").data(), 7, &idx), EMV_STORE_OK);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(FindAppListRec(fromHex("A0000003330102").data(), 7, &idx), EMV_STORE_NO_APP);
}

}  // namespace
