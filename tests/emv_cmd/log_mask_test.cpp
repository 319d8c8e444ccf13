// What the "IC Send" / "IC Resp" dumps show: never a PIN block, a whole PAN, track data or a name.
#include "cmd/log_mask.h"

#include <gtest/gtest.h>

#include "emv_cmd/cmd_fixture.h"
#include "support/log_capture.h"

namespace emvtest {
namespace {

using simcards::hex;

// Captures log lines while ucPrintfDebugInfo is on. all() joins them with "|", so one find()
// covers the whole log but cannot match across two lines.
class LogMask : public CmdFixture {
protected:
    void SetUp() override {
        CmdFixture::SetUp();
        _gtEmvTermParam.ucPrintfDebugInfo = 1;
    }
    std::string all() const {
        std::string s;
        for (const auto& l : log.lines()) s += l + "|";
        return s;
    }
    testsupport::LogCapture log;
};

// Length 13 is the five header bytes plus the 8-byte block. The length line and the "**" prove
// that a dump was written, so the missing digits are due to masking and not to a silent log.
TEST_F(LogMask, VerifyDataNeverReachesTheLog) {
    card.then(hex("90 00"));
    const Bytes block = fromHex("24 12 34 FF FF FF FF FF");
    EXPECT_EQ(EMVVerify(0x80, block.data(), 8, nullptr), 0);
    EXPECT_TRUE(log.contains("IC Send LEN : 13"));
    EXPECT_EQ(all().find("24 12 34"), std::string::npos) << all();
    EXPECT_TRUE(log.contains("**"));
}

// Tag 86 wraps a 13-byte command: five header bytes, then the PIN block from 24 onwards.
TEST_F(LogMask, PinChangeInAScriptIsMasked) {
    card.then(hex("90 00"));
    const Bytes s = fromHex("86 0D 84 24 00 02 08 24 56 78 FF FF FF FF FF");
    EXPECT_EQ(DirectSendToCard(s.data(), static_cast<u32>(s.size())), 0);
    EXPECT_EQ(all().find("24 56 78"), std::string::npos) << all();
}

struct MaskCase {
    const char* name;
    const char* tlv;
    const char* shown;
};

class MaskedObjects : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskedObjects, HidesWhatMustNotShow) {
    const Bytes d = fromHex(GetParam().tlv);
    // Two flags per byte, high nibble first. They start at zero, so a nibble that maskNibbles
    // leaves alone is shown.
    std::vector<u8> hide(2 * d.size());
    cmd::maskNibbles(d.data(), d.size(), hide.data());
    std::string out;
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i) out += ' ';
        out += hide[2 * i] ? '*' : kHex[d[i] >> 4];
        out += hide[2 * i + 1] ? '*' : kHex[d[i] & 0x0F];
    }
    EXPECT_EQ(out, GetParam().shown);
}

// In the odd case the 15 digits end before the F: six are shown, five hidden, and 1019 shown,
// which splits a byte into "*1". In the last row 5A claims nine bytes but two follow, so its tag
// and length are hidden too.
const MaskCase kMaskCases[] = {
    {"pan_keeps_first_six_and_last_four", "5A 08 47 61 73 90 01 01 00 10", "5A 08 47 61 73 ** ** ** 00 10"},
    {"odd_pan_with_padding", "5A 08 47 61 73 90 01 01 01 9F", "5A 08 47 61 73 ** ** *1 01 9F"},
    {"track2_hides_all_after_the_separator", "57 0B 47 61 73 90 01 01 00 10 D2 51 22",
     "57 0B 47 61 73 ** ** ** 00 10 D* ** **"},
    {"inside_a_record_template", "70 0E 5F 20 03 41 42 43 5A 06 62 12 34 56 78 90",
     "70 0E 5F 20 03 ** ** ** 5A 06 62 12 34 ** 78 90"},
    {"contactless_track2", "9F 6B 08 54 13 33 00 89 60 10 D2", "9F 6B 08 54 13 33 ** ** 60 10 D*"},
    {"unwalkable_rest_is_hidden", "9F 36 02 00 01 5A 09 47 61", "9F 36 02 00 01 ** ** ** **"},
};
INSTANTIATE_TEST_SUITE_P(Mask, MaskedObjects, ::testing::ValuesIn(kMaskCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The 14 bytes are the 12-byte template plus the status word, which stays readable after the
// masked record.
TEST_F(LogMask, RecordAnswerShowsTheMaskedPan) {
    card.then(hex("70 0A 5A 08 47 61 73 90 01 01 00 10 90 00"));
    EXPECT_EQ(EmvReadRecord(1, 0x0C, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(log.contains("IC Resp LEN : 14"));
    EXPECT_TRUE(log.contains("70 0A 5A 08 47 61 73 ** ** ** 00 10 90 00")) << all();
}

}  // namespace
}  // namespace emvtest
