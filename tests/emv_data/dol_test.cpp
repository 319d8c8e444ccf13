// DOL building: truncation and padding by format, the amount bits, 9F2A, the CDA combined request, and refusal
// of a DOL that asks for more than its row holds.
#include "dict_fixture.h"

namespace emvtest {
namespace {

// Stores a DOL under its tag, calls buildDOL and checks the return value, the built bytes and the
// flags. For 9F38 and 9F49 the built data takes the place of the list under the same tag. For 8C
// the list is saved aside and keeps answering for the tag, so tests read the CDOL1 data from the
// row. SetUp supplies the amount 123 and the unpredictable number 11 22 33 44 that the expected
// bytes are made of.
class Dol : public DictFixture {
protected:
    void SetUp() override {
        // Has to run first, since it zeroes the transaction record and clears the dictionary.
        DictFixture::SetUp();
        std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x00\x01\x23", 6);
        std::memcpy(_gtDataDict[UN_9F37].pContent, "\x11\x22\x33\x44", 4);
    }
};

TEST_F(Dol, PdolSample) {
    ASSERT_EQ(set(0x9F38, "9F0206 9F3704"), 0);
    EXPECT_EQ(buildDOL(0x9F38), 0);
    EXPECT_EQ(get(0x9F38), "00 00 00 00 01 23 11 22 33 44");
}

struct FillCase {
    const char* name;
    const char* dol;
    const char* setTag;  // optional card value set first: "tag=value"
    const char* built;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class DolFill : public Dol, public ::testing::WithParamInterface<FillCase> {};

TEST_P(DolFill, Built) {
    const FillCase& c = GetParam();
    // An empty setTag means no card value; otherwise the part before the equals sign is read as a
    // hex tag, so "5A=6222" sets 5A.
    if (c.setTag[0] != '\0') {
        const std::string s = c.setTag;
        const std::size_t eq = s.find('=');
        ASSERT_EQ(set(std::stoul(s.substr(0, eq), nullptr, 16), s.substr(eq + 1)), 0);
    }
    ASSERT_EQ(set(0x8C, c.dol), 0);
    EXPECT_EQ(buildDOL(0x8C), 0);
    EXPECT_EQ(get(0x8C), toHex(fromHex(c.dol))) << "the card's list still answers for 8C";
    EXPECT_EQ(toHex(_gtDataDict[CDOL1_8C].pContent, static_cast<std::size_t>(_gtDataDict[CDOL1_8C].len)), c.built);
}

// Numeric values are cut and padded on the left, the others on the right. The six-byte amount
// asked for in 4 bytes gives 00 00 01 23 and in 8 bytes gains two zeros in front, while the
// unpredictable number asked for in 2 bytes keeps 11 22. The label case asks for 0x14, which is 20
// bytes.
INSTANTIATE_TEST_SUITE_P(Rules, DolFill,
                         ::testing::Values(FillCase{"numeric_keeps_rightmost", "9F0204", "", "00 00 01 23"},
                                           FillCase{"numeric_pads_left", "9F0208", "", "00 00 00 00 00 00 01 23"},
                                           FillCase{"cn_pads_with_ff", "5A0C", "5A=6222021234567890",
                                                    "62 22 02 12 34 56 78 90 FF FF FF FF"},
                                           FillCase{"ans_pads_with_00", "5014", "50=41424344",
                                                    "41 42 43 44 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
                                           FillCase{"binary_keeps_leftmost", "9F3702", "", "11 22"},
                                           FillCase{"unknown_tag_gives_zeros", "9F5A03", "", "00 00 00"},
                                           FillCase{"absent_value_gives_zeros", "9F3602", "", "00 00"},
                                           FillCase{"constructed_gives_zeros", "7002", "", "00 00"},
                                           FillCase{"empty_kernel_id_takes_the_kernel_type", "9F2A01", "", "00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dol, AmountBits) {
    ASSERT_EQ(set(0x9F02, ""), 0);
    ASSERT_EQ(set(0x9F38, "9F0206 9F3704"), 0);
    // Bit 0x80 reports an empty authorised amount and bit 0x40, further down, an empty other
    // amount.
    EXPECT_EQ(buildDOL(0x9F38) & 0x80, 0x80);
    EXPECT_EQ(get(0x9F38), "9F 02 06 9F 37 04") << "not stored while the AIP is unknown";

    ASSERT_EQ(set(0x9F02, "000000000100"), 0);
    ASSERT_EQ(set(0x9F03, ""), 0);
    ASSERT_EQ(set(0x8C, "9F0206 9F0306"), 0);
    EXPECT_EQ(buildDOL(0x8C), 0) << "amount other may be empty outside a cashback";
    _gtEmvTransParam.ucTransType = 0x09;
    // The list is set again because the successful build left its data in the row, and buildDOL
    // reads the list from there.
    ASSERT_EQ(set(0x8C, "9F0206 9F0306"), 0);
    EXPECT_EQ(buildDOL(0x8C), 0x40);
    ASSERT_EQ(set(0x8D, "9F0306"), 0);
    EXPECT_EQ(buildDOL(0x8D), 0) << "the amount checks are for PDOL and CDOL1 only";
}

TEST_F(Dol, KernelIdentifier) {
    _gtEmvTransParam.ucTransKernalType = 0x3C;
    ASSERT_EQ(set(0x9F38, "9F2A02"), 0);
    EXPECT_EQ(buildDOL(0x9F38), 0);
    // Kernel type 0x3C is decimal 60 and goes out as the byte 60, with 00 filling the second byte.
    // A value set in 9F2A takes precedence over it.
    EXPECT_EQ(get(0x9F38), "60 00");
    ASSERT_EQ(set(0x9F2A, "03"), 0);
    ASSERT_EQ(set(0x9F38, "9F2A01"), 0);
    EXPECT_EQ(buildDOL(0x9F38), 0);
    EXPECT_EQ(get(0x9F38), "03");
}

TEST_F(Dol, DdolMustAskForTheUnpredictableNumber) {
    ASSERT_EQ(set(0x9F49, "9F0206"), 0);
    // A DDOL without 9F37 is refused and its list stays in the row.
    EXPECT_EQ(buildDOL(0x9F49), 1);
    EXPECT_EQ(get(0x9F49), "9F 02 06");
    ASSERT_EQ(set(0x9F49, "9F3704"), 0);
    EXPECT_EQ(buildDOL(0x9F49), 0);
    EXPECT_EQ(get(0x9F49), "11 22 33 44");
}

TEST_F(Dol, CombinedRequest) {
    // The combined request needs CDA on both sides: this bit in the third byte of the terminal
    // capabilities and 0x01 in the first byte of the AIP.
    _gtEmvTermParam.ucTermCapa[2] = 0x08;
    ASSERT_EQ(set(0x82, "0100"), 0);
    ASSERT_EQ(set(0x8C, "9F3704"), 0);
    EXPECT_EQ(buildDOL(0x8C), 0);
    EXPECT_EQ(_gucCombineRequ, 1);

    ASSERT_EQ(set(0x8C, "9F3303 9F3704"), 0);
    EXPECT_EQ(buildDOL(0x8C), 0);
    EXPECT_EQ(_gucCombineRequ, 0) << "a CDOL1 opening with 9F33 turns the combined request off";

    // With CDA on both sides a missing amount drops the combined request and stores nothing.
    gTagData_8C[0] = 0;
    ASSERT_EQ(set(0x9F02, ""), 0);
    ASSERT_EQ(set(0x8C, "9F0206"), 0);
    // Preset to 1, so the 0 expected below can only come from the build.
    _gucCombineRequ = 1;
    EXPECT_EQ(buildDOL(0x8C), 0x80);
    EXPECT_EQ(_gucCombineRequ, 0);
    EXPECT_EQ(gTagData_8C[0], 0);
    EXPECT_EQ(get(0x8C), "9F 02 06");

    // Without CDA in the AIP the flag is left as it was.
    ASSERT_EQ(set(0x82, "0000"), 0);
    _gucCombineRequ = 1;
    // The list need not be set again, as the build before this one stored nothing over it.
    EXPECT_EQ(buildDOL(0x8C), 0x80);
    EXPECT_EQ(_gucCombineRequ, 1);
    EXPECT_EQ(get(0x8C), "9F 02 06");
}

TEST_F(Dol, SmSupportFlag) {
    ASSERT_EQ(set(0xDF69, "01"), 0);
    ASSERT_EQ(set(0x8C, "DF6901"), 0);
    EXPECT_EQ(buildDOL(0x8C), 0);
    // The flag follows from CDOL1 asking for DF69 while its value is 01.
    EXPECT_EQ(_gucCardIsSupportSM, 1);
}

TEST_F(Dol, RefusesWhatTheRowCannotHold) {
    // 252 bytes of CDOL1 data fit; one more byte does not.
    ASSERT_EQ(set(0x8C, "9F1081FC"), 0);
    EXPECT_EQ(buildDOL(0x8C), 0);
    EXPECT_EQ(_gtDataDict[CDOL1_8C].len, 252);
    // The two entries ask for 252 and 1 bytes, 253 together, and the whole build is refused rather
    // than cut short.
    ASSERT_EQ(set(0x8C, "9F1081FC 9F3701"), 0);
    EXPECT_EQ(buildDOL(0x8C), 1);
    EXPECT_EQ(toHex(_gtDataDict[CDOL1_8C].pContent, static_cast<std::size_t>(_gtDataDict[CDOL1_8C].len)),
              "9F 10 81 FC 9F 37 01")
        << "row left as it was";
    // The two-byte length form asks for 65535 bytes here.
    ASSERT_EQ(set(0x9F38, "9F10 82 FFFF"), 0);
    EXPECT_EQ(buildDOL(0x9F38), 1);
}

TEST_F(Dol, MalformedOrUnknown) {
    ASSERT_EQ(set(0x8C, "9F02"), 0);
    EXPECT_EQ(buildDOL(0x8C), 1);
    // 9F02 has a row in the dictionary but is not a DOL, so it is refused.
    EXPECT_EQ(buildDOL(0x9F02), 1);
    EXPECT_EQ(buildDOL(0x8D), 0) << "an empty DOL builds nothing";
}

TEST_F(Dol, DolGetByTag) {
    ASSERT_EQ(set(0x9F38, "9F0206 9F3704"), 0);
    EXPECT_EQ(DolGetByTag(PDOL_9F38, 0x9F37), 0);
    EXPECT_EQ(DolGetByTag(PDOL_9F38, 0x9F03), 2);
    EXPECT_EQ(DolGetByTag(DDOL_9F49, 0x9F37), 2);
    ASSERT_EQ(set(0x9F38, "9F0206 9F"), 0);
    // The list ends in half a tag, which gives 1. An intact list without the tag, or an absent
    // list, gives 2.
    EXPECT_EQ(DolGetByTag(PDOL_9F38, 0x9F03), 1);
}

}  // namespace
}  // namespace emvtest
