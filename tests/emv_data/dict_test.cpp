// Dictionary by tag: record-held rows, bounds, the saved CDOL lists, clearing and the small helpers.
#include "dict_fixture.h"

namespace emvtest {
namespace {

// Sets and reads values by tag and compares them with the bytes in the parameter records, the
// saved CDOL buffers and the rows themselves. The fixture zeroes those places before each test, so
// a test can write a buffer directly and expect get to show it. Length bounds are covered by a
// table of cases; the remaining tests prepare the tags that a clearing, trimming or callback
// helper works on and then check what is left.
class Dict : public DictFixture {};

TEST_F(Dict, RecordHeldRowsShareTheRecordField) {
    ASSERT_EQ(set(0x9F02, "000000012345"), 0);
    EXPECT_EQ(toHex(_gtEmvTransParam.ucAmountAuth, 6), "00 00 00 01 23 45");

    const unsigned char amount[6] = {0, 0, 0, 0, 0x99, 0x01};
    std::memcpy(_gtEmvTransParam.ucAmountOther, amount, 6);
    EXPECT_EQ(get(0x9F03), "00 00 00 00 99 01");

    std::memcpy(_gtEmvTermParam.ucTermCapa, "\xE0\xF8\xC8", 3);
    EXPECT_EQ(get(0x9F33), "E0 F8 C8");
    _gtEmvAppListSelected.ucTermFloor[3] = 0x10;
    EXPECT_EQ(get(0x9F1B), "00 00 00 10");
}

struct SetCase {
    const char* name;
    unsigned tag;
    std::string value;
    int result;
};
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class DictSet : public DictFixture, public ::testing::WithParamInterface<SetCase> {};

TEST_P(DictSet, AcceptsOnlyLengthsWithinTheRow) {
    const SetCase& c = GetParam();
    const std::string before = get(c.tag);
    EXPECT_EQ(set(c.tag, c.value), c.result);
    if (c.result != 0) {
        EXPECT_EQ(get(c.tag), before) << "a refused set leaves the value";
    }
}

// The AID cases sit on both sides of the bounds: 4 bytes and 17 bytes are refused, 16 are taken.
// Length 0 passes even where a short value would not, because it removes the object.
INSTANTIATE_TEST_SUITE_P(
    Bounds, DictSet,
    ::testing::Values(SetCase{"country_3_bytes", 0x9F1A, "015600", -9}, SetCase{"country_2_bytes", 0x9F1A, "0156", 0},
                      SetCase{"script_results_have_no_bounds_row", 0xDF31, "2000000000", -9},
                      SetCase{"unknown_tag", 0x9F99, "01", -9}, SetCase{"aid_below_minimum", 0x4F, "A0000003", -9},
                      SetCase{"aid_at_maximum", 0x4F, "A0000003331010A0000003331010AABB", 0},
                      SetCase{"aid_above_maximum", 0x4F, "A0000003331010A0000003331010AABBCC", -9},
                      SetCase{"not_checked_row_beyond_its_buffer", 0x9F38, std::string(251 * 2, '0'), -9},
                      SetCase{"filler_row", 0x0, "01", -9}, SetCase{"zero_length_makes_absent", 0x9F1A, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dict, ZeroLengthSetMakesTheObjectAbsent) {
    ASSERT_EQ(set(0x9F36, "0001"), 0);
    ASSERT_EQ(set(0x9F36, ""), 0);
    EXPECT_EQ(get(0x9F36), "absent");
}

TEST_F(Dict, CheckTagLenResults) {
    // Starts at a value no check below expects, so a CheckTagLen that forgot to write the row
    // would show. When no row is found it is set to 0, so the result code has to be looked at
    // before the row number is used.
    unsigned char row = 0xEE;
    EXPECT_EQ(CheckTagLen(0x9F36, 2, &row), EMV_LEN_OK);
    EXPECT_EQ(row, ATC_9F36);
    EXPECT_EQ(CheckTagLen(0x9F36, 3, &row), EMV_LEN_TOO_LONG);
    EXPECT_EQ(CheckTagLen(0x9F36, 1, &row), EMV_LEN_TOO_SHORT);
    EXPECT_EQ(CheckTagLen(0x9F36, 0, &row), EMV_LEN_OK);
    EXPECT_EQ(CheckTagLen(0x91, 7, &row), EMV_LEN_TOO_SHORT);
    EXPECT_EQ(CheckTagLen(0x91, 17, &row), EMV_LEN_TOO_LONG);
    EXPECT_EQ(CheckTagLen(0x70, 200, &row), EMV_LEN_OK);
    EXPECT_EQ(CheckTagLen(0xDF31, 5, &row), EMV_LEN_NO_ROW);
    EXPECT_EQ(CheckTagLen(0x9F99, 1, &row), EMV_LEN_NO_ROW);
    EXPECT_EQ(row, 0);
}

TEST_F(Dict, DuplicateTagsAnswerWithTheFirstRow) {
    unsigned char row = 0;
    CheckTagLen(0x9F66, 4, &row);
    EXPECT_EQ(row, TTQ_9F66);
    // The tag is written straight into the table, without dict::renameRow, and CheckTagLen still
    // has to see the change.
    _gtDataDict[TTQ_9F66].tag = 0xFF66;  // what the entry point does for a PayPass kernel
    CheckTagLen(0x9F66, 2, &row);
    EXPECT_EQ(row, PUNATC_TRACK2_9F66);
}

TEST_F(Dict, ClearKeepsTerminalRowsAtFullLength) {
    ASSERT_EQ(set(0x5A, "6222021234567890"), 0);
    _gtDataDict[TVR_95].pContent[0] = 0x80;
    ClearALLTLVData();
    // The value is wiped but the length of 5 stays, so the TVR reads as zeros, while the PAN loses
    // its length and reads as absent.
    EXPECT_EQ(get(0x95), "00 00 00 00 00");
    EXPECT_EQ(get(0x5A), "absent");
}

TEST_F(Dict, SavedCdolListsAnswerForTheirTags) {
    ASSERT_EQ(set(0x8C, "9F0206"), 0);
    EXPECT_EQ(get(0x8C), "9F 02 06");
    // Byte 0 of a saved list is its length and the list follows. Once that byte is not zero, the
    // saved list answers for the tag instead of the row set above.
    gTagData_8C[0] = 3;
    std::memcpy(gTagData_8C + 1, "\x9F\x37\x04", 3);
    EXPECT_EQ(get(0x8C), "9F 37 04");
    gTagL3DF32[0] = 2;
    std::memcpy(gTagL3DF32 + 1, "\r\n", 2);
    EXPECT_EQ(get(0xDF32), "0D 0A");
}

TEST_F(Dict, TransactionStartResetsTerminalData) {
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x01\x00\x00", 6);   // 10000
    std::memcpy(_gtEmvTransParam.ucAmountOther, "\x00\x00\x00\x00\x02\x56", 6);  // 256
    ASSERT_EQ(set(0x99, "0102030405060708"), 0);
    ASSERT_EQ(set(0xDF69, "01"), 0);
    dict::startTransaction(false);
    // The BCD amounts come out as four-byte binary numbers: 10000 is 0x2710 and 256 is 0x0100.
    EXPECT_EQ(get(0x81), "00 00 27 10");
    EXPECT_EQ(get(0x9F04), "00 00 01 00");
    EXPECT_EQ(get(0x9F39), "05");
    EXPECT_EQ(get(0x5F57), "30");
    EXPECT_EQ(get(0xDF69), "00");
    EXPECT_EQ(get(0x99), "absent");
    dict::startTransaction(true);
    EXPECT_EQ(get(0x9F39), "07");
}

TEST_F(Dict, SmallHelpers) {
    const Bytes lead = fromHex("00 FF 00 12 34");
    // The result is the offset of the first byte that is neither 00 nor FF, here 3. Data made of
    // padding alone gives 0, not its length.
    EXPECT_EQ(ClearZeroAndFF(lead.data(), 5), 3);
    EXPECT_EQ(ClearZeroAndFF(lead.data(), 3), 0);
    EXPECT_EQ(ClearZeroAndFF(lead.data(), 0), 0);

    ASSERT_EQ(set(0x57, "6222021234567890D2512FFF"), 0);
    // Only the whole FF byte at the end goes. The F in 2F shares its byte with a digit and stays,
    // so 12 bytes become 11.
    TruncatePad(TRACK2_EQU_57);
    EXPECT_EQ(get(0x57), "62 22 02 12 34 56 78 90 D2 51 2F");

    EXPECT_EQ(CheckICTI(), 0);
    ASSERT_EQ(set(0x9F11, "0B"), 0);
    EXPECT_EQ(CheckICTI(), 1);

    ASSERT_EQ(set(0x84, "A000000333010101"), 0);
    ASSERT_EQ(set(0x9D, "A000000333010101"), 0);
    // This leaves 9D in place; ClearDDFADFEntry is the one that removes it.
    ClearADFEntry();
    EXPECT_EQ(get(0x84), "absent");
    EXPECT_NE(get(0x9D), "absent");
    ClearDDFADFEntry();
    EXPECT_EQ(get(0x9D), "absent");
}

TEST_F(Dict, CallbackTableNeedsEverySlot) {
    EmvCallback table{};
    sdkEmvSetCallBackFunc(&table);
    EXPECT_FALSE(emv::callbacksComplete());
    void (*fill)() = [] {};
    void (*slots[EMV_CALLBACK_SLOTS])();
    for (auto& s : slots) s = fill;
    // Works only while EmvCallback consists of exactly EMV_CALLBACK_SLOTS function pointers. A
    // slot added to the struct without raising the constant would make this copy read past the
    // array.
    std::memcpy(&table, slots, sizeof table);
    sdkEmvSetCallBackFunc(&table);
    EXPECT_TRUE(emv::callbacksComplete());
    table.EmvCbGetRand = nullptr;
    // Registered again after the slot is emptied, so the check does not depend on how the table is
    // held.
    sdkEmvSetCallBackFunc(&table);
    EXPECT_FALSE(emv::callbacksComplete());
    sdkEmvSetTransResult(EMV_TRANS_ONLINE);
    EXPECT_EQ(sdkEmvGetTransResult(), EMV_TRANS_ONLINE);
    EXPECT_EQ(sdkEmvGetTermParam(), &_gtEmvTermParam);
    EXPECT_EQ(sdkEmvGetTransParam(), &_gtEmvTransParam);
}

TEST_F(Dict, VerificationBitsLandInTvrAndTsi) {
    emv::setTvr(emv::TVR_DEFAULT_TDOL_USED);
    // The second call must add its bit and keep the first, which leaves 80 in both byte 1 and byte
    // 5.
    emv::setTvr(emv::TVR_ODA_NOT_PERFORMED);
    emv::setTsi(emv::TSI_CVM_PERFORMED);
    EXPECT_EQ(get(0x95), "80 00 00 00 80");
    EXPECT_EQ(get(0x9B), "40 00");
    EXPECT_TRUE(emv::testTvr(emv::TVR_DEFAULT_TDOL_USED));
    EXPECT_FALSE(emv::testTsi(emv::TSI_ODA_PERFORMED));
}

}  // namespace
}  // namespace emvtest
