// The kernel's services around the transaction: the card's transaction log, the balance enquiry and the
// PAN read, each through selection on a virtual card.
#include <gtest/gtest.h>

#include "emv_contact/pay_fixture.h"

namespace emvtest {
namespace {

// 9F4D( 0B 02 ) points to file 11 with two records, which is where the rawrecord lines put them.
// By 9F4F each one holds 3 + 3 + 6 + 1 + 2 = 15 bytes: date, time, amount, type and counter. The
// first thus splits into 25 12 20, 10 30 00, 12.34, 00 and 00 07. A change to the format needs the
// same change in both records.
const char* const kLogCard = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "LOG CARD" ) 87( 01 ) BF0C( 9F4D( 0B 02 ) ) ) )
gpo 77( 82( 7C 00 ) 94( 08 01 01 00 ) )
record 1 1 5A( 47 61 73 90 01 01 00 10 ) 5F24( 49 12 31 ) 57( 47 61 73 90 01 01 00 10 D4 91 22 01 ) 8C( 9F 02 06 ) 8D( 8A 02 )
rawrecord 11 1 25 12 20 10 30 00 00 00 00 00 12 34 00 00 07
rawrecord 11 2 25 12 21 09 15 00 00 00 00 01 00 00 01 00 08
data 9F4F 9F4F( 9A 03 9F 21 03 9F 02 06 9C 01 9F 36 02 )
data 9F79 9F79( 00 00 00 00 50 00 )
)";

class Services : public PayFixture {};

// The log card reached through a directory (PSE) that lists it.
const char* const kLogDirectory = R"(
file "1PAY.SYS.DDF01"
fci 6F( 84( "1PAY.SYS.DDF01" ) A5( 88( 01 ) ) )
record 1 1 61( 4F( A0 00 00 00 03 10 10 ) 50( "LOG CARD" ) 87( 01 ) )
)";

struct LogCase {
    const char* name;
    // Takes the place of the whole BF0C template and not just of 9F4D, so a replacement has to
    // bring its own BF0C.
    const char* fciReplace;  // replaces the 9F4D object, "" keeps it
    s32 ret;
    u8 count;
    const char* selectSw = "";  // the application's SELECT status word, "" for 90 00
    bool directory = false;     // found through the PSE instead of the list of AIDs
};
class TransLog : public PayFixture, public ::testing::WithParamInterface<LogCase> {};

TEST_P(TransLog, RecordsByTheLogFormat) {
    std::string text = kLogCard;
    // Must match the text in kLogCard exactly, spaces included. If it did not, find would return
    // npos and replace would throw.
    const std::string entry = "BF0C( 9F4D( 0B 02 ) )";
    if (GetParam().fciReplace[0] != 0) text.replace(text.find(entry), entry.size(), GetParam().fciReplace);
    // Placed before the gpo line, so that the status belongs to the application file described
    // just above it.
    if (GetParam().selectSw[0] != 0) text.insert(text.find("gpo "), std::string("sw ") + GetParam().selectSw + "\n");
    if (GetParam().directory) text = kLogDirectory + text;
    insert(text);
    addCapk(chain, "A000000003");
    addPayApp();
    EmvTransLogRec logs[4] = {};
    // Starts at 0xEE so that the rows with an error show that count was set to 0 and not merely
    // left alone.
    u8 count = 0xEE;
    EXPECT_EQ(sdkEmvReadTransLog(EMV_KERNEL_CONTACT, &count, logs, 4), GetParam().ret);
    EXPECT_EQ(count, GetParam().count);
    // Runs only for the rows that return records; in the others logs holds nothing to compare.
    if (GetParam().count == 2) {
        EXPECT_EQ(toHex(logs[0].ucTransDate, 3), "25 12 20");
        EXPECT_EQ(toHex(logs[0].ucTransTime, 3), "10 30 00");
        EXPECT_EQ(toHex(logs[0].ucAmountAuth, 6), "00 00 00 00 12 34");
        EXPECT_EQ(toHex(logs[0].ucAmountOther, 6), "00 00 00 00 00 00");  // not in the log format
        EXPECT_EQ(logs[1].ucTransType, 0x01);
        EXPECT_EQ(toHex(logs[1].ucAtc, 2), "00 08");
    }
}
const LogCase kLogCases[] = {
    {"two_records_split_by_the_format", "", 0, 2},
    {"no_log_entry_in_the_fci", "BF0C( 9F12( \"X\" ) )", EMV_DATA_ERR, 0},
    {"empty_log", "BF0C( 9F4D( 0B 00 ) )", EMV_LOG_EMPTY, 0},
    // A blocked application still shows its log.
    {"blocked_application_from_the_list_of_aids", "", 0, 2, "6283"},
    {"blocked_application_from_the_directory", "", 0, 2, "6283", true},
    {"application_from_the_directory", "", 0, 2, "", true},
};
INSTANTIATE_TEST_SUITE_P(Log, TransLog, ::testing::ValuesIn(kLogCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Services, TransLogStopsAtTheCallersCapacity) {
    insert(kLogCard);
    addCapk(chain, "A000000003");
    addPayApp();
    EmvTransLogRec logs[1] = {};
    u8 count = 0;
    // The card has two records and the caller room for one: the call still succeeds, and count
    // gives what was stored.
    EXPECT_EQ(sdkEmvReadTransLog(EMV_KERNEL_CONTACT, &count, logs, 1), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(Services, BalanceQueryReadsTheEcBalance) {
    insert(kLogCard + std::string("data 9F51 9F51( 01 56 )\n"));
    addCapk(chain, "A000000003");
    addPayApp();
    u8 balance[6] = {0xFF};
    EXPECT_EQ(sdkEmvBalanceQuery(EMV_KERNEL_CONTACT, balance), 0);
    EXPECT_EQ(toHex(balance, 6), "00 00 00 00 50 00");
    EXPECT_TRUE(sent("80 CA 9F 51 00"));
}

// The enquiry starts from a cleared record whichever kernel asks: TTQ 26 00 00 80, date 01 01 01, no
// amounts, as 9F66, 9A and 9F02 show after it.
class BalanceRecord : public PayFixture, public ::testing::WithParamInterface<u8> {};
TEST_P(BalanceRecord, IsClearedForTheEnquiry) {
    insert(kLogCard + std::string("data 9F51 9F51( 01 56 )\n"));
    addCapk(chain, "A000000003");
    addPayApp();
    // Fills the record with values that the enquiry has to replace; otherwise leftovers could not
    // be told from a cleared field.
    std::memset(_gtEmvTransParam.ucReaderTTQ, 0x11, 4);
    std::memset(_gtEmvTransParam.ucAmountAuth, 0x22, 6);
    u8 balance[6] = {0xFF};
    // The return value is left out on purpose of the check, because the test is about the record
    // and runs for both kernels on a contact card.
    sdkEmvBalanceQuery(GetParam(), balance);
    EXPECT_EQ(toHex(_gtEmvTransParam.ucReaderTTQ, 4), "26 00 00 80");
    EXPECT_EQ(toHex(_gtEmvTransParam.ucTransDate, 3), "01 01 01");
    EXPECT_EQ(toHex(_gtEmvTransParam.ucAmountAuth, 6), "00 00 00 00 00 00");
    EXPECT_EQ(get(0x9F66), "26 00 00 80");
}
INSTANTIATE_TEST_SUITE_P(Kernels, BalanceRecord, ::testing::Values(EMV_KERNEL_CONTACT, EMV_KERNEL_ENTRY_POINT),
                         [](const auto& i) {
                             return i.param == EMV_KERNEL_CONTACT ? std::string("contact") : std::string("contactless");
                         });

TEST_F(Services, ReadPanRestoresTheTerminalType) {
    insert(kLogCard);
    addCapk(chain, "A000000003");
    addPayApp();
    // A value set by the test, so that the check after the call can see whether the read left it
    // in place.
    _gtEmvTermParam.ucTermType = 0x14;
    char track2[EMV_TRACK2_TEXT_MAX] = {}, pan[EMV_PAN_TEXT_MAX] = {};
    EXPECT_EQ(sdkEmvReadPANProc(EMV_KERNEL_CONTACT, reinterpret_cast<const u8*>("\x25\x12\x21"), track2, pan), 0);
    EXPECT_STREQ(pan, "4761739001010010");
    EXPECT_EQ(_gtEmvTermParam.ucTermType, 0x14);
    u8 bcd[10], n = 0;
    // Gives the same PAN as the text above in BCD, so sixteen digits make n = 8.
    EXPECT_EQ(sdkEmvGetPAN(bcd, &n), 0);
    EXPECT_EQ(toHex(bcd, n), "47 61 73 90 01 01 00 10");
}

TEST_F(Services, OnlinePinKeepsThePinBlockUntilTheNextTransaction) {
    // The only CVM rule is 02 03, online PIN, so the entry leads to a PIN block and not to a
    // VERIFY.
    insert("pay_dda",
           "record 3 1 8E( 00 00 00 00 00 00 00 00 02 03 ) 9F0D( 00 00 00 00 00 ) 9F0E( 00 00 00 00 00 ) "
           "9F0F( 00 00 00 00 00 ) 9F08( 00 8C )");
    addCapk(chain, "A000000003");
    addPayApp();
    gPayer.pins = {"1234"};
    u8 result = 0;
    EXPECT_EQ(EmvTrans(nullptr, nullptr, &result), 0);
    EXPECT_EQ(get(0x9F34), "02 03 00");
    EXPECT_EQ(get(0x95), "00 00 04 00 00");
    // A clear block: 2 for the format, 4 for the number of digits, then 12 34 and F up to eight
    // bytes.
    EXPECT_EQ(get(0x99), "24 12 34 FF FF FF FF FF");
    // The next transaction starts with the PIN data gone.
    insert("pay_dda");
    // Selection alone is enough to drop the PIN data; no second transaction is run.
    EXPECT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), 0);
    EXPECT_EQ(get(0x99), "absent");
}
}  // namespace
}  // namespace emvtest

namespace emvtest {
namespace {
class UpCard : public PayFixture {
protected:
    void SetUp() override {
        PayFixture::SetUp();
        // The script matches on the start of a command, so the shorter entries below answer
        // whatever follows their three bytes.
        mobile.on(simcards::hex("00 A4 04 00 0F A0 00 00 03 33 43 55 50 2D 4D 4F 42 49 4C 45"), simcards::hex("90 00"));
        mobile.on(simcards::hex("00 B0 82"), simcards::hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 90 00"));
        mobile.on(simcards::hex("00 B0 83"), simcards::hex("AA BB 90 00"));
        // Set after PayFixture::SetUp, so that the commands of this test go to the scripted card.
        // mobile is a member because the plug keeps working through its address during the whole
        // test.
        _gtEmvCallback.EmvCbExchangeApdu = simcards::plug(simcards::Plug::kContact, &mobile);
    }
    simcards::ScriptedCard mobile;
};

TEST_F(UpCard, RecordHoldsTheCardInfoTheInputAndTheFile) {
    simcards::Bytes info(116, 0x11);
    info.push_back(0x90);
    info.push_back(0x00);
    mobile.on(simcards::hex("80 F8 02"), info);
    u8 record[EMV_MOBILE_CARD_REC] = {};
    EXPECT_EQ(sdkReadUpCard(reinterpret_cast<const u8*>("\x01\x02\x03\x04\x05\x06\x07"), record), 0);
    // Offset 114 shows the last two of the 116 card info bytes, then the seven input bytes from
    // 116 and the file from 123. The file answer has twelve bytes, of which the first ten are
    // compared.
    EXPECT_EQ(toHex(record + 114, 2 + 7 + 10), "11 11 01 02 03 04 05 06 07 01 02 03 04 05 06 07 08 09 0A");
    // Eight data bytes follow the length 08: the seven of the input and a closing 80. Being the
    // last command received, it comes after the file reads.
    EXPECT_EQ(toHex(mobile.received.back()), "80 F8 02 00 08 01 02 03 04 05 06 07 80");
}

TEST_F(UpCard, RefusedCommandGivesItsResultAndLeavesTheRecord) {
    mobile.on(simcards::hex("80 F8 02"), simcards::hex("6A 82"));
    u8 record[EMV_MOBILE_CARD_REC];
    // Filled with EE so that a write to the record in spite of the refusal would show in its first
    // byte.
    std::memset(record, 0xEE, sizeof record);
    EXPECT_EQ(sdkReadUpCard(reinterpret_cast<const u8*>("\x01\x02\x03\x04\x05\x06\x07"), record), EMV_SW_REFUSED);
    EXPECT_EQ(record[0], 0xEE);
}
}  // namespace
}  // namespace emvtest
