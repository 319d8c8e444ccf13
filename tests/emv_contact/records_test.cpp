// What reading the application data leaves behind: Track 2 and PAN, cashback, the EC decision and
// the terminal capabilities by terminal type.
#include <gtest/gtest.h>

#include "emv_contact/contact_fixture.h"

namespace emvtest {
namespace {

// One row for TrackAndPan: the 57 and 5A values go in as hex text, and the rest is what
// sdkEmvGetTrack2AndPAN must give back. An empty input leaves that tag unset, and panText is
// compared only when result is 0.
struct PanCase {
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* track2;  // 57 value, "" absent
    const char* pan;     // 5A value, "" absent
    s32 result;
    const char* track2Text;
    const char* panText;
};

class TrackAndPan : public DictFixture, public ::testing::WithParamInterface<PanCase> {};

TEST_P(TrackAndPan, TextsAndAgreement) {
    if (GetParam().track2[0]) {
        ASSERT_EQ(set(0x57, GetParam().track2), 0);
    }
    if (GetParam().pan[0]) {
        ASSERT_EQ(set(0x5A, GetParam().pan), 0);
    }
    char t2[EMV_TRACK2_TEXT_MAX];
    char pan[EMV_PAN_TEXT_MAX];
    EXPECT_EQ(sdkEmvGetTrack2AndPAN(t2, pan), GetParam().result);
    // Checked on failures too: t2 starts uninitialised, so the call has to write and terminate the
    // Track 2 text even when it returns an error.
    EXPECT_STREQ(t2, GetParam().track2Text);
    if (GetParam().result == 0) {
        EXPECT_STREQ(pan, GetParam().panText);
    }
}

// The D separator becomes = and a trailing F pad is dropped, so 12 34 56 78 90 12 34 5D 25 12 20
// 1F reads 123456789012345=2512201. Without 5A the PAN is the part before the separator, where 12
// digits are refused and 16 pass. Both tags missing is no error.
const PanCase kPanCases[] = {
    {"agree", "12 34 56 78 90 12 34 56 D2 51 22 01", "12 34 56 78 90 12 34 56", 0, "1234567890123456=2512201",
     "1234567890123456"},
    {"disagree", "12 34 56 78 90 12 34 56 D2 51 22 01", "12 34 56 78 90 12 34 57", EMV_PAN_TRACK2,
     "1234567890123456=2512201", ""},
    {"odd_pan_padded", "12 34 56 78 90 12 34 5D 25 12 20 1F", "12 34 56 78 90 12 34 5F", 0, "123456789012345=2512201",
     "123456789012345"},
    {"pan_from_track2", "12 34 56 78 90 12 34 56 D2 51 22 01", "", 0, "1234567890123456=2512201", "1234567890123456"},
    {"track2_pan_too_short", "12 34 56 78 90 12 D2 51", "", EMV_DATA_ERR, "123456789012=251", ""},
    {"track2_without_separator", "12 34 56 78 90 12 34 56 12 34 56 78", "", EMV_DATA_ERR, "123456789012345612345678",
     ""},
    {"neither", "", "", 0, "", ""},
};
INSTANTIATE_TEST_SUITE_P(Track2, TrackAndPan, ::testing::ValuesIn(kPanCases),
                         [](const auto& i) { return std::string(i.param.name); });

class AppData : public ContactFixture {
protected:
    // The whole run up to offline data authentication happens in here, so transaction and terminal
    // parameters must be set before the call. Only the result of the read step is returned.
    s32 read(const std::string& extra) {
        insert("list_cda", extra);
        addApp("A0000000031010");
        addCapk(chain);
        const Steps s = runToOda();
        return s.read;
    }
};

TEST_F(AppData, CashbackIsAddedWhenTheCardAllowsIt) {
    _gtEmvTransParam.ucTransType = 0x09;
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x01\x00\x00", 6);
    std::memcpy(_gtEmvTransParam.ucAmountOther, "\x00\x00\x00\x00\x05\x00", 6);
    ASSERT_EQ(read("record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 9F07( FF C0 ) 8C( 9F 02 06 ) 8D( 8A 02 )"), 0);
    // 10000 + 500 = 10500, held as BCD digits in 9F02 and as binary in 81, where 0x2904 = 10500.
    EXPECT_EQ(get(0x9F02), "00 00 00 01 05 00");
    EXPECT_EQ(get(0x81), "00 00 29 04");
}

TEST_F(AppData, CashbackIsNotAddedWhenTheCardRefusesIt) {
    _gtEmvTransParam.ucTransType = 0x09;
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x01\x00\x00", 6);
    std::memcpy(_gtEmvTransParam.ucAmountOther, "\x00\x00\x00\x00\x05\x00", 6);
    ASSERT_EQ(read(""), 0);
    EXPECT_EQ(get(0x9F02), "00 00 00 01 00 00");
}

TEST_F(AppData, TerminalCapabilitiesFollowTheTerminalType) {
    _gtEmvTermParam.ucTermCapa[2] = 0x40;
    _gtEmvTermParam.ucTermType = 0x14;
    ASSERT_EQ(read(""), 0);
    // The 0x40 set above is kept and 0x80 joins it: 0x40 | 0x80 = 0xC0.
    EXPECT_EQ(_gtEmvTermParam.ucTermCapa[2], 0xC0);
}

TEST_F(AppData, PayableAccountReferenceIsTheOnlyObjectTakenFromSfi11) {
    // The upper five bits of an AFL entry's first byte give the SFI: 08 is SFI 1, 10 is SFI 2 and
    // 58 is SFI 11, which leads to the raw record.
    ASSERT_EQ(read("gpo 80( 39 00 08 01 01 01 10 01 02 00 58 01 01 01 )\nrawrecord 11 1 70 0A 9F 24 02 AB CD 5F 24 03 "
                   "20 12 31"),
              0);
    EXPECT_EQ(get(0x9F24), "AB CD");
    EXPECT_EQ(get(0x5F24), "49 12 31");
}

const char* const kEcApp = R"(
file A000000333010106
fci 6F( 84( A0 00 00 03 33 01 01 06 ) A5( 50( "EC" ) 9F38( 9F 7A 01 9F 02 06 ) ) )
gpo 80( 40 00 08 01 01 00 )
record 1 1 5A( 62 12 34 56 78 90 12 34 ) 5F24( 49 12 31 ) 8C( 9F 02 06 ) 8D( 8A 02 ) 9F74( "ECC001" )
data 9F79 9F79( 00 00 00 00 50 00 )
data 9F6D 9F6D( 00 00 00 01 00 00 )
)";

TEST_F(AppData, EcTurnsOffAboveTheTerminalLimit) {
    insert(kEcApp);
    addApp("A000000333010106");
    addCapk(chain, "A000000333");
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), 0);
    // The limit goes into the selected application's record after selection and before
    // sdkEmvAppInit decides. The fixture's amount is 1000, so a limit of 500 turns EC off and the
    // 10000 of the next test leaves it on.
    std::memcpy(_gtEmvAppListSelected.ucEcTTLVal, "\x00\x00\x00\x00\x05\x00", 6);
    ASSERT_EQ(sdkEmvAppInit(), 0);
    EXPECT_EQ(_gtEmvTransParam.ucEcTerminalSupportIndicator, 0);
    // The PDOL asks for 9F7A (1 byte) and 9F02 (6 bytes), hence 83 07 and a command length of 9.
    // The first value byte is 9F7A, sent as 00 because EC is off.
    EXPECT_TRUE(sent("80 A8 00 00 09 83 07 00"));
}

TEST_F(AppData, EcReadsTheBalanceBelowTheTerminalLimit) {
    insert(kEcApp);
    addApp("A000000333010106");
    addCapk(chain, "A000000333");
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), 0);
    std::memcpy(_gtEmvAppListSelected.ucEcTTLVal, "\x00\x00\x00\x01\x00\x00", 6);
    ASSERT_EQ(sdkEmvAppInit(), 0);
    EXPECT_EQ(_gtEmvTransParam.ucEcTerminalSupportIndicator, 1);
    ASSERT_EQ(sdkEmvReadAppData(), 0);
    EXPECT_EQ(get(0x9F79), "00 00 00 00 50 00");
    EXPECT_TRUE(sent("80 CA 9F 6D 00"));
}

TEST_F(AppData, EcNeedsTheWholeDfName) {
    // A DF name that merely begins with the EC AID is another application.
    std::string p = kEcApp;
    // File name and tag 84 must both grow by the extra 01. The trailing * in addApp then lets the
    // shorter AID still match the card's longer name.
    p.replace(p.find("A000000333010106"), 16, "A00000033301010601");
    p.replace(p.find("84( A0 00 00 03 33 01 01 06 )"), 29, "84( A0 00 00 03 33 01 01 06 01 )");
    insert(p);
    addApp("A000000333010106*");
    addCapk(chain, "A000000333");
    ASSERT_EQ(sdkEmvAppSelect(EMV_KERNEL_CONTACT), 0);
    ASSERT_EQ(sdkEmvAppInit(), 0);
    EXPECT_EQ(_gtEmvTransParam.ucEcTerminalSupportIndicator, 0);
}

}  // namespace
}  // namespace emvtest
