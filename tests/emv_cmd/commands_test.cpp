// Every card command against a scripted card: the APDU sent, the result, what reaches the dictionary.
#include <gtest/gtest.h>

#include "emv_cmd/cmd_fixture.h"

namespace emvtest {
namespace {

using simcards::hex;

class Commands : public CmdFixture {};

// df84 is what the dictionary holds under tag 84 after the command, as hex, or "absent".
struct SelectCase {
    const char* name;
    const char* answer;
    u8 result;
    const char* df84;
};

class SelectAnswers : public Commands, public ::testing::WithParamInterface<SelectCase> {};

// The scripted answer is body plus status word. The command sent is the same in each case: Lc 07,
// the seven name bytes and a closing Le of 00.
TEST_P(SelectAnswers, ResultAndDfName) {
    card.then(hex(GetParam().answer));
    const Bytes name = fromHex("A0 00 00 00 03 10 10");
    u8 body[EMV_CMD_BODY_MAX];
    u32 len = 0;
    u8 s[2];
    EXPECT_EQ(EmvSelect(0x04, 0x00, name.data(), 7, &len, body, s), GetParam().result);
    EXPECT_EQ(trace().at(0), "00 A4 04 00 07 A0 00 00 00 03 10 10 00");
    EXPECT_EQ(get(0x84), GetParam().df84);
}

// In the good answer 6F 0B covers eleven bytes: 84 07 with seven name bytes, then an empty A5 00.
// The truncated case announces 0x20 bytes but nine follow, and its 84 is not stored although it
// was complete. 62 83 is refused here because the fixture clears _gucIsReadTransLog.
const SelectCase kSelectCases[] = {
    {"fci_without_84_and_a5_is_253", "6F 00 90 00", EMV_CMD_FCI_RECORD, "absent"},
    {"empty_a5_counts_as_present", "6F 0B 84 07 A0 00 00 00 03 10 10 A5 00 90 00", EMV_CMD_OK, "A0 00 00 00 03 10 10"},
    {"leading_padding_is_skipped", "00 FF 6F 0B 84 07 A0 00 00 00 03 10 10 A5 00 90 00", EMV_CMD_OK,
     "A0 00 00 00 03 10 10"},
    {"only_padding_is_20", "00 00 FF 90 00", EMV_CMD_PADDING, "absent"},
    {"other_first_byte_is_3", "70 02 5A 00 90 00", EMV_CMD_LENGTH, "absent"},
    {"empty_body_is_refused", "90 00", EMV_CMD_SW, "absent"},
    {"not_found_is_refused", "6A 82", EMV_CMD_SW, "absent"},
    {"blocked_is_refused_outside_the_log_read", "6F 0B 84 07 A0 00 00 00 03 10 10 A5 00 62 83", EMV_CMD_SW, "absent"},
    {"fci_running_past_the_body_is_a_parse_failure", "6F 20 84 07 A0 00 00 00 03 10 10 90 00", EMV_TLV_TRUNCATED,
     "absent"},
};
INSTANTIATE_TEST_SUITE_P(Select, SelectAnswers, ::testing::ValuesIn(kSelectCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The same answer as the blocked case in the table, accepted now that the flag is set. The output
// pointers may all be null.
TEST_F(Commands, SelectAcceptsBlockedOnlyWhileReadingTheLog) {
    _gucIsReadTransLog = 1;
    card.then(hex("6F 0B 84 07 A0 00 00 00 03 10 10 A5 00 62 83"));
    const Bytes name = fromHex("A0 00 00 00 03 10 10");
    EXPECT_EQ(EmvSelect(0x04, 0x00, name.data(), 7, nullptr, nullptr, nullptr), EMV_CMD_OK);
}

// The card says 90 00 but sends no body. The caller is given 6A 82 in place of the card's own
// status word, so it can treat the application as not found.
TEST_F(Commands, SelectWithoutBodyReportsNotFound) {
    card.then(hex("90 00"));
    u8 s[2];
    const Bytes name = fromHex("A0 00 00 00 03");
    EXPECT_EQ(EmvSelect(0x04, 0x00, name.data(), 5, nullptr, nullptr, s), EMV_CMD_SW);
    EXPECT_EQ(sw(s), "6A 82");
}

// aip and afl are the dictionary values of tags 82 and 94 afterwards, or "absent".
struct GpoCase {
    const char* name;
    const char* answer;
    u8 result;
    const char* aip;
    const char* afl;
};

class GpoAnswers : public Commands, public ::testing::WithParamInterface<GpoCase> {};

// The data 83 00 is an empty command template and is sent as given, between Lc 02 and Le 00.
TEST_P(GpoAnswers, SplitsFormat1AndParsesFormat2) {
    card.then(hex(GetParam().answer));
    const Bytes data = fromHex("83 00");
    u8 s[2];
    EXPECT_EQ(EMVGetProcessingOptions(data.data(), 2, nullptr, nullptr, s), GetParam().result);
    EXPECT_EQ(trace().at(0), "80 A8 00 00 02 83 00 00");
    EXPECT_EQ(get(0x82), GetParam().aip);
    EXPECT_EQ(get(0x94), GetParam().afl);
}

// Format 1 is a two-byte AIP and AFL entries of four bytes, so six bytes are valid while 3, 4, 5
// and 7 are not. Two bytes are an AIP with no AFL and count as missing. A format 1 error stores
// nothing, but format 2 has stored its 82 by the time 94 is found missing. 69 85 returns
// EMV_CMD_OK with nothing stored, so a caller has to look at the status word to tell it from
// success.
const GpoCase kGpoCases[] = {
    {"conditions_not_satisfied_stores_nothing", "69 85", EMV_CMD_OK, "absent", "absent"},
    {"format1_aip_and_one_entry", "80 06 18 00 08 01 01 00 90 00", EMV_CMD_OK, "18 00", "08 01 01 00"},
    {"format1_of_four_bytes_is_5", "80 04 18 00 08 01 90 00", EMV_CMD_GPO_FORMAT1, "absent", "absent"},
    {"format1_of_three_bytes_is_5", "80 03 18 00 08 90 00", EMV_CMD_GPO_FORMAT1, "absent", "absent"},
    {"format1_of_five_bytes_is_5", "80 05 18 00 08 01 01 90 00", EMV_CMD_GPO_FORMAT1, "absent", "absent"},
    {"format1_of_seven_bytes_is_5", "80 07 18 00 08 01 01 00 10 90 00", EMV_CMD_GPO_FORMAT1, "absent", "absent"},
    {"format1_of_two_bytes_is_2", "80 02 18 00 90 00", EMV_CMD_MISSING, "absent", "absent"},
    {"format1_of_zeros_is_4", "80 06 00 00 00 01 01 00 90 00", EMV_CMD_EMPTY, "absent", "absent"},
    {"format1_short_of_its_length_is_3", "80 06 18 00 08 01 01 00 00 90 00", EMV_CMD_LENGTH, "absent", "absent"},
    {"format2", "77 0A 82 02 7C 00 94 04 10 01 03 01 90 00", EMV_CMD_OK, "7C 00", "10 01 03 01"},
    {"format2_without_afl_is_2", "77 04 82 02 7C 00 90 00", EMV_CMD_MISSING, "7C 00", "absent"},
    {"padding_only_is_4", "00 FF 90 00", EMV_CMD_EMPTY, "absent", "absent"},
    {"other_template_is_3", "70 04 82 02 7C 00 90 00", EMV_CMD_LENGTH, "absent", "absent"},
    {"refused_sw_is_254", "6A 81", EMV_CMD_SW, "absent", "absent"},
};
INSTANTIATE_TEST_SUITE_P(Gpo, GpoAnswers, ::testing::ValuesIn(kGpoCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct RecordCase {
    const char* name;
    // The file number sits in the upper five bits and 4 in the lower three says that P1 is a
    // record number: 0x0C is file 1, 0x5C is file 11.
    u8 p2;
    const char* answer;
    u8 result;
    const char* record;
};

class RecordAnswers : public Commands, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordAnswers, ReturnsTheRecordFromItsTemplate) {
    card.then(hex(GetParam().answer));
    u8 rec[EMV_CMD_BODY_MAX];
    // Starts at 0, so a call that returns no record compares as the empty string and the unset
    // buffer is not read.
    u32 len = 0;
    EXPECT_EQ(EmvReadRecord(1, GetParam().p2, &len, rec, nullptr), GetParam().result);
    EXPECT_EQ(toHex(rec, len), GetParam().record);
}

// For file 1 the record must be a 70 template. Padding in front of it is dropped, but the FF FF
// behind it stays in the returned record. Both lengths are checked: 70 09 with three bytes after
// it runs past the record, and 5A 05 inside 70 03 runs past the template. File 11 is returned
// without looking inside. 6A 83 is EMV_CMD_OK with length 0, which marks the end of the records.
const RecordCase kRecordCases[] = {
    {"sfi1_with_trailing_padding", 0x0C, "70 03 5A 01 12 FF FF 90 00", EMV_CMD_OK, "70 03 5A 01 12 FF FF"},
    {"sfi1_leading_padding_skipped", 0x0C, "00 70 03 5A 01 12 90 00", EMV_CMD_OK, "70 03 5A 01 12"},
    {"sfi1_other_template_is_251", 0x0C, "77 03 5A 01 12 90 00", EMV_CMD_TEMPLATE_LEN, ""},
    {"sfi1_only_padding_is_252", 0x0C, "FF FF 90 00", EMV_CMD_RECORD_PAD, ""},
    {"sfi1_template_past_the_record_is_253", 0x0C, "70 09 5A 01 12 90 00", EMV_CMD_FCI_RECORD, ""},
    {"sfi1_object_past_the_template_is_253", 0x0C, "70 03 5A 05 12 00 00 90 00", EMV_CMD_FCI_RECORD, ""},
    {"sfi11_returned_as_received", 0x5C, "01 02 03 90 00", EMV_CMD_OK, "01 02 03"},
    {"no_more_records", 0x0C, "6A 83", EMV_CMD_OK, ""},
    {"refused", 0x0C, "69 85", EMV_CMD_SW, ""},
};
INSTANTIATE_TEST_SUITE_P(Record, RecordAnswers, ::testing::ValuesIn(kRecordCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct GacCase {
    const char* name;
    // The cryptogram type asked for: 00 is AAC, 40 is TC and 80 is ARQC.
    u8 p1;
    // Non-zero makes a type the card may not answer with an error instead of turning it into an
    // AAC.
    u8 strict;
    const char* answer;
    u8 result;
    const char* cid;
    const char* iad;
};

class GacAnswers : public Commands, public ::testing::WithParamInterface<GacCase> {};

// cid and iad are what the dictionary holds under 9F27 and 9F10 afterwards, including after an
// error.
TEST_P(GacAnswers, ChecksTheCryptogramType) {
    card.then(hex(GetParam().answer));
    const Bytes data = fromHex("00 00 00 00 10 00");
    EXPECT_EQ(EMVGenerateAC(GetParam().p1, data.data(), 6, nullptr, nullptr, nullptr, GetParam().strict),
              GetParam().result);
    EXPECT_EQ(get(0x9F27), GetParam().cid);
    EXPECT_EQ(get(0x9F10), GetParam().iad);
}

// 0x12 is 18 bytes: the type byte, a two-byte counter, eight bytes of cryptogram and seven of
// issuer data.
#define GAC_F1(cid) "80 12 " cid " 00 01 11 22 33 44 55 66 77 88 07 01 01 03 A0 00 00 90 00"
// A type that does not fit the request is stored as 00 and the command still succeeds; with strict
// set it fails and 9F27 keeps the card's 40. Format 1 needs at least 1 + 2 + 8 = 11 bytes, so ten
// are too few. 0x2C is 44 bytes, which leaves 33 of issuer data, too many for its row. In format 2
// without 9F26 the error comes after 9F27 was stored, so "80" remains.
const GacCase kGacCases[] = {
    {"arqc_asked_arqc_returned", 0x80, 0, GAC_F1("80"), EMV_CMD_OK, "80", "07 01 01 03 A0 00 00"},
    {"tc_asked_arqc_returned_is_kept", 0x40, 0, GAC_F1("80"), EMV_CMD_OK, "80", "07 01 01 03 A0 00 00"},
    {"aac_asked_tc_returned_becomes_aac", 0x00, 0, GAC_F1("40"), EMV_CMD_OK, "00", "07 01 01 03 A0 00 00"},
    {"aac_asked_tc_returned_strict_is_253", 0x00, 1, GAC_F1("40"), EMV_CMD_FCI_RECORD, "40", "07 01 01 03 A0 00 00"},
    {"arqc_asked_tc_returned_becomes_aac", 0x80, 0, GAC_F1("40"), EMV_CMD_OK, "00", "07 01 01 03 A0 00 00"},
    {"reserved_type_becomes_aac", 0x80, 0, GAC_F1("C0"), EMV_CMD_OK, "00", "07 01 01 03 A0 00 00"},
    {"format1_of_ten_bytes_is_2", 0x80, 0, "80 0A 80 00 01 11 22 33 44 55 66 77 90 00", EMV_CMD_MISSING, "absent",
     "absent"},
    {"format1_template_short_is_251", 0x80, 0, "80 20 80 00 01 11 22 33 44 55 66 77 88 90 00", EMV_CMD_TEMPLATE_LEN,
     "absent", "absent"},
    {"format1_issuer_data_beyond_its_row_is_3", 0x80, 0,
     "80 2C 80 00 01 11 22 33 44 55 66 77 88 "
     "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 90 00",
     EMV_CMD_LENGTH, "absent", "absent"},
    {"format2", 0x80, 0, "77 14 9F 27 01 80 9F 36 02 00 01 9F 26 08 11 22 33 44 55 66 77 88 90 00", EMV_CMD_OK, "80",
     "absent"},
    {"format2_without_cryptogram_is_3", 0x80, 0, "77 09 9F 27 01 80 9F 36 02 00 01 90 00", EMV_CMD_LENGTH, "80",
     "absent"},
    {"only_padding_is_20", 0x80, 0, "00 00 90 00", EMV_CMD_PADDING, "absent", "absent"},
    {"refused_sw", 0x80, 0, "69 85", EMV_CMD_SW, "absent", "absent"},
};
#undef GAC_F1
INSTANTIATE_TEST_SUITE_P(Gac, GacAnswers, ::testing::ValuesIn(kGacCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Commands, GenerateAcAsksForCdaWhenBothSideSupportIt) {
    // Bit 0x01 of the first AIP byte is the card's CDA support, and 0x08 in the third capability
    // byte is the terminal's. With _gucCombineRequ set as well, 0x10 is added to P1 and 0x80 is
    // sent as 0x90.
    ASSERT_EQ(set(0x82, "39 00"), 0);
    _gtEmvTermParam.ucTermCapa[2] = 0x08;
    _gucCombineRequ = 1;
    // There is no 9F26 here, yet the command succeeds, unlike the format 2 case in the table that
    // has neither 9F26 nor 9F4B.
    card.then(hex("77 0D 9F 27 01 80 9F 36 02 00 01 9F 4B 01 AA 90 00"));
    const Bytes data = fromHex("01 02");
    EXPECT_EQ(EMVGenerateAC(0x80, data.data(), 2, nullptr, nullptr, nullptr, 0), EMV_CMD_OK);
    EXPECT_EQ(trace().at(0), "80 AE 90 00 02 01 02 00");
    // The first TSI bit, offline data authentication performed, is set; the fixture had cleared
    // both bytes.
    EXPECT_EQ(get(0x9B), "80 00");
    // The objects of the template are kept in the order received with 9F4B left out, tags and
    // lengths included.
    EXPECT_EQ(toHex(_gtGacRespDataNotSDAD_9F4B.bData, _gtGacRespDataNotSDAD_9F4B.nLen), "9F 27 01 80 9F 36 02 00 01");
}

// Card, terminal and flag ask for CDA just as above, but P1 stays 00 and the TSI stays clear. With
// no data the command still carries Lc 00 and Le 00. The answer has the shortest valid format 1
// body, eleven bytes without issuer data.
TEST_F(Commands, GenerateAcDoesNotAskForCdaForAnAac) {
    ASSERT_EQ(set(0x82, "39 00"), 0);
    _gtEmvTermParam.ucTermCapa[2] = 0x08;
    _gucCombineRequ = 1;
    card.then(hex("80 0B 00 00 01 11 22 33 44 55 66 77 88 90 00"));
    EXPECT_EQ(EMVGenerateAC(0x00, nullptr, 0, nullptr, nullptr, nullptr, 0), EMV_CMD_OK);
    EXPECT_EQ(trace().at(0), "80 AE 00 00 00 00");
    EXPECT_EQ(get(0x9B), "00 00");
}

TEST_F(Commands, GenerateAcBalanceFromTheIssuerData) {
    _gtEmvTransParam.ucEcTerminalSupportIndicator = 1;
    // 0x1D is 29 bytes: 11 fixed ones and 18 of issuer data. The six bytes after 0A 01 are the
    // ones that must end up in _gucBalance.
    card.then(
        hex("80 1D 40 00 01 11 22 33 44 55 66 77 88 07 01 01 03 A0 00 00 01 0A 01 00 00 00 01 23 45 00 "
            "00 90 00"));
    EXPECT_EQ(EMVGenerateAC(0x40, nullptr, 0, nullptr, nullptr, nullptr, 0), EMV_CMD_OK);
    EXPECT_EQ(toHex(_gucBalance, 6), "00 00 00 01 23 45");
}

// sdad is the dictionary value of 9F4B afterwards, or "absent".
struct AuthCase {
    const char* name;
    const char* answer;
    u8 result;
    const char* sdad;
};

class InternalAuthAnswers : public Commands, public ::testing::WithParamInterface<AuthCase> {};

// The four data bytes go out unchanged behind Lc 04, with Le 00 at the end.
TEST_P(InternalAuthAnswers, Stores9F4B) {
    card.then(hex(GetParam().answer));
    const Bytes ddol = fromHex("12 34 56 78");
    EXPECT_EQ(EMVInternalAuthenticate(ddol.data(), 4, nullptr, nullptr, nullptr), GetParam().result);
    EXPECT_EQ(trace().at(0), "00 88 00 00 04 12 34 56 78 00");
    EXPECT_EQ(get(0x9F4B), GetParam().sdad);
}

std::string bigFormat1() {
    // 249 does not fit a one-byte length, which ends at 127, so the length is written in the long
    // form 81 F9.
    std::string s = "80 81 F9";
    for (int i = 0; i < 249; ++i) s += " 5A";
    return s + " 90 00";
}
// The table below keeps a pointer into this string, so it has to live as long as the table and be
// defined before it. Within one file such objects are set up in order of definition.
const std::string kBigFormat1 = bigFormat1();

// In format 1 the length must match the body exactly: 80 04 with three bytes is refused. In format
// 2 the value is looked up by tag, so a well-formed 77 without 9F4B is a missing object, not a
// length error.
const AuthCase kAuthCases[] = {
    {"format1", "80 03 01 02 03 90 00", EMV_CMD_OK, "01 02 03"},
    {"format1_empty_is_1", "80 00 90 00", EMV_CMD_TEMPLATE, "absent"},
    {"format1_length_mismatch_is_3", "80 04 01 02 03 90 00", EMV_CMD_LENGTH, "absent"},
    {"format1_above_its_row_is_3", kBigFormat1.c_str(), EMV_CMD_LENGTH, "absent"},
    {"format2", "77 05 9F 4B 02 AA BB 90 00", EMV_CMD_OK, "AA BB"},
    {"format2_without_9f4b_is_2", "77 03 9F 36 00 90 00", EMV_CMD_MISSING, "absent"},
    {"other_template_is_1", "70 03 9F 4B 00 90 00", EMV_CMD_TEMPLATE, "absent"},
    {"refused_sw_is_254", "6A 81", EMV_CMD_SW, "absent"},
};
INSTANTIATE_TEST_SUITE_P(InternalAuth, InternalAuthAnswers, ::testing::ValuesIn(kAuthCases),
                         [](const auto& i) { return std::string(i.param.name); });

// script is an object with tag 86 whose value is the complete command. An empty sent means the
// card must not receive anything.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* answer;
    u8 result;
    const char* sent;
};

class Scripts : public Commands, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Scripts, SentAsReceived) {
    // With no answer scripted, the script has to be refused before it reaches the card.
    if (GetParam().answer[0] != '\0') card.then(hex(GetParam().answer));
    const Bytes s = fromHex(GetParam().script);
    EXPECT_EQ(DirectSendToCard(s.data(), static_cast<u32>(s.size())), GetParam().result);
    // trace().at(0) would throw when nothing was sent, so that case compares as the empty string.
    EXPECT_EQ(card.received.empty() ? "" : trace().at(0), GetParam().sent);
}

// The good script holds nine bytes: a four-byte header, Lc 04 and four data bytes. A bare header
// gives 2, as does Lc 04 with one data byte behind it. A command shorter than four bytes, or an
// object longer than its buffer, gives 1. Of the card's answers, the warning 62 83 counts as
// success and 6A 80 gives 3.
const ScriptCase kScriptCases[] = {
    {"wrong_data_is_3", "86 09 84 DA 9F 79 04 00 00 10 00", "6A 80", 3, "84 DA 9F 79 04 00 00 10 00"},
    {"warning_is_success", "86 09 84 DA 9F 79 04 00 00 10 00", "62 83", 0, "84 DA 9F 79 04 00 00 10 00"},
    {"four_byte_command_is_2", "86 04 84 1E 00 00", "", 2, ""},
    {"shorter_than_four_is_1", "86 03 84 1E 00", "", 1, ""},
    {"lc_disagreeing_is_2", "86 06 84 DA 9F 79 04 00", "", 2, ""},
    {"object_past_its_buffer_is_1", "86 09 84 DA", "", 1, ""},
};
INSTANTIATE_TEST_SUITE_P(DirectSend, Scripts, ::testing::ValuesIn(kScriptCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct SimpleCase {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture and their data sits at namespace
    // scope. They cast to int because the commands do not share one return type.
    int (*run)(u8* sw);
    const char* answer;
    int result;
    const char* sent;
};

class SimpleCommands : public Commands, public ::testing::WithParamInterface<SimpleCase> {};

TEST_P(SimpleCommands, ApduAndResult) {
    card.then(hex(GetParam().answer));
    u8 s[2] = {};
    EXPECT_EQ(GetParam().run(s), GetParam().result);
    EXPECT_EQ(trace().at(0), GetParam().sent);
}

const Bytes kSeven = fromHex("01 02 03 04 05 06 07");
// What counts as success differs by command. Verify returns 0 for 63 C2, a wrong PIN with two
// tries left, so the caller must read the status word; external authenticate returns -2 for 63 00.
// Card block returns 0 even for 6A 80. Get data separates a refusal, -4, from an object that does
// not parse, -9, here 09 announced with one byte following. Bank card info adds 80 to the seven
// bytes given, hence Lc 08. Select app sends no Le.
const SimpleCase kSimpleCases[] = {
    {"get_challenge", [](u8* s) { return static_cast<int>(EMVGetChallenge(nullptr, nullptr, s)); },
     "01 02 03 04 05 06 07 08 90 00", 0, "00 84 00 00 00"},
    {"get_challenge_refused", [](u8* s) { return static_cast<int>(EMVGetChallenge(nullptr, nullptr, s)); }, "6D 00", -2,
     "00 84 00 00 00"},
    {"verify_wrong_pin_counts_as_answered",
     [](u8* s) { return static_cast<int>(EMVVerify(0x80, kSeven.data(), 7, s)); }, "63 C2", 0,
     "00 20 00 80 07 01 02 03 04 05 06 07"},
    {"verify_other_sw", [](u8* s) { return static_cast<int>(EMVVerify(0x80, kSeven.data(), 7, s)); }, "6A 80", -2,
     "00 20 00 80 07 01 02 03 04 05 06 07"},
    {"external_auth", [](u8* s) { return static_cast<int>(EMVExternalAuthenticate(kSeven.data(), 7, s)); }, "63 00", -2,
     "00 82 00 00 07 01 02 03 04 05 06 07"},
    {"get_data_stores", [](u8* s) { return static_cast<int>(EmvGetData(0x9F, 0x79, nullptr, nullptr, s)); },
     "9F 79 06 00 00 00 01 00 00 90 00", 0, "80 CA 9F 79 00"},
    {"get_data_unparsable", [](u8* s) { return static_cast<int>(EmvGetData(0x9F, 0x79, nullptr, nullptr, s)); },
     "9F 79 09 00 90 00", -9, "80 CA 9F 79 00"},
    {"get_data_refused", [](u8* s) { return static_cast<int>(EmvGetData(0x9F, 0x36, nullptr, nullptr, s)); }, "6A 88",
     -4, "80 CA 9F 36 00"},
    {"read_binary", [](u8* s) { return static_cast<int>(EmvReadBinary(0x82, 0x00, nullptr, nullptr, s)); }, "01 90 00",
     0, "00 B0 82 00 00"},
    {"select_app_without_le",
     [](u8* s) { return static_cast<int>(EmvSelectApp(0x04, 0x00, kSeven.data(), 7, nullptr, nullptr, s)); }, "90 00",
     0, "00 A4 04 00 07 01 02 03 04 05 06 07"},
    {"bank_card_info",
     [](u8* s) { return static_cast<int>(EmvGetBankCardInfo(0x02, 0x00, kSeven.data(), nullptr, nullptr, s)); },
     "6A 80", -4, "80 F8 02 00 08 01 02 03 04 05 06 07 80"},
    {"card_block_any_sw", [](u8* s) { return static_cast<int>(EMVCardBlock(0x84, kSeven.data(), 4, s)); }, "6A 80", 0,
     "84 16 00 00 04 01 02 03 04"},
    {"application_unblock", [](u8* s) { return static_cast<int>(EMVApplicationUnblock(0x84, kSeven.data(), 4, s)); },
     "90 00", 0, "84 18 00 00 04 01 02 03 04"},
    {"application_block", [](u8* s) { return static_cast<int>(EMVApplicationBlock(0x84, kSeven.data(), 4, s)); },
     "90 00", 0, "84 1E 00 00 04 01 02 03 04"},
    {"pin_change", [](u8* s) { return static_cast<int>(EMVPINChange(0x84, 0x02, kSeven.data(), 4, s)); }, "90 00", 0,
     "84 24 00 02 04 01 02 03 04"},
};
INSTANTIATE_TEST_SUITE_P(Simple, SimpleCommands, ::testing::ValuesIn(kSimpleCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Commands, ExchangeFailureLeavesTheDictionary) {
    // Takes the card away, so the exchange itself fails. The commands report that in their own
    // ways, EMV_CMD_EXCHANGE and -1, and the AIP stored beforehand must survive.
    simcards::plug(simcards::Plug::kContact, nullptr);
    ASSERT_EQ(set(0x82, "18 00"), 0);
    const Bytes data = fromHex("83 00");
    EXPECT_EQ(EMVGetProcessingOptions(data.data(), 2, nullptr, nullptr, nullptr), EMV_CMD_EXCHANGE);
    EXPECT_EQ(EmvGetData(0x9F, 0x36, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(get(0x82), "18 00");
}

TEST_F(Commands, AnswerWithoutStatusWordOrAboveTheBodyIsAnExchangeFailure) {
    // One byte cannot hold a status word.
    card.then(hex("90"));
    EXPECT_EQ(EmvReadRecord(1, 0x0C, nullptr, nullptr, nullptr), EMV_CMD_EXCHANGE);
    // Two of these bytes are the status word, so the body is one byte more than the buffer holds.
    card.then(Bytes(EMV_CMD_BODY_MAX + 3, 0x90));
    u8 rec[EMV_CMD_BODY_MAX];
    EXPECT_EQ(EmvReadRecord(1, 0x0C, nullptr, rec, nullptr), EMV_CMD_EXCHANGE);
}

TEST_F(Commands, DataAboveWhatAnApduCarriesIsNotSent) {
    // Lc is a single byte and carries at most 255, so 256 bytes are refused before anything goes
    // to the card.
    const Bytes big(256, 0x01);
    EXPECT_EQ(EMVGetProcessingOptions(big.data(), 256, nullptr, nullptr, nullptr), EMV_CMD_EXCHANGE);
    EXPECT_TRUE(card.received.empty());
}

}  // namespace
}  // namespace emvtest
