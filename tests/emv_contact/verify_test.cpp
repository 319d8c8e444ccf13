// Offline PIN against the virtual card: plaintext blocks and the try counter, and a PIN enciphered
// under the ICC key the kernel recovered (EMV Book 2, 7).
#include <gtest/gtest.h>

#include "emv_contact/contact_fixture.h"
#include "support/log_capture.h"

namespace emvtest {
namespace {

class Verify : public ContactFixture {
protected:
    void SetUp() override {
        ContactFixture::SetUp();
        insert("pse_dda");
        addApp("A0000000031010");
        addCapk(chain);
        ASSERT_EQ(runToOda().oda, 0);
    }
    static std::string sw(const u8* s) { return toHex(s, 2); }
};

TEST_F(Verify, PlaintextPinCountsItsTries) {
    const Bytes wrong = fromHex("24 43 21 FF FF FF FF FF"), right = fromHex("24 12 34 FF FF FF FF FF");
    u8 s[2];
    ASSERT_EQ(EMVVerify(0x80, wrong.data(), 8, s), 0);
    EXPECT_EQ(sw(s), "63 C2");
    ASSERT_EQ(EMVVerify(0x80, right.data(), 8, s), 0);
    EXPECT_EQ(sw(s), "90 00");
    for (int i = 0; i < 3; ++i) EMVVerify(0x80, wrong.data(), 8, s);
    EXPECT_EQ(sw(s), "69 83");
    EXPECT_EQ(EMVVerify(0x80, right.data(), 8, s), 0);
    EXPECT_EQ(sw(s), "69 83");
}

TEST_F(Verify, EncipheredPinUnderTheRecoveredIccKey) {
    u8 challenge[EMV_CMD_BODY_MAX];
    u32 n = 0;
    u8 s[2];
    ASSERT_EQ(EMVGetChallenge(&n, challenge, s), 0);
    ASSERT_EQ(n, 8u);
    const std::size_t k = _gtIccPublicKey.usKeyBits / 8;
    ASSERT_GT(k, 17u);
    Bytes plain(k, 0x5A);
    plain[0] = 0x7F;
    const Bytes block = fromHex("24 12 34 FF FF FF FF FF");
    std::copy(block.begin(), block.end(), plain.begin() + 1);
    std::copy(challenge, challenge + 8, plain.begin() + 9);
    // Below the modulus: the card's padding byte after the header keeps the value small enough.
    u8 enc[248];
    u32 encLen = 0;
    ASSERT_EQ(sdkEmvRSAPublicKeyDecrypt(enc, &encLen, plain.data(), static_cast<u32>(k), &_gtIccPublicKey), 0);
    ASSERT_EQ(EMVVerify(0x88, enc, encLen, s), 0);
    EXPECT_EQ(sw(s), "90 00");
    // A stale challenge is refused.
    ASSERT_EQ(EMVGetChallenge(&n, challenge, s), 0);
    EXPECT_EQ(EMVVerify(0x88, enc, encLen, s), -2);
}

}  // namespace
}  // namespace emvtest

namespace emvtest {
namespace {
class FlowLog : public ContactFixture {};

// With the debug log on, a whole flow and a VERIFY leave no PAN, track data or PIN block in clear.
TEST_F(FlowLog, NothingSecretReachesTheLog) {
    testsupport::LogCapture log;
    _gtEmvTermParam.ucPrintfDebugInfo = 1;
    insert("pse_dda");
    addApp("A0000000031010");
    addCapk(chain);
    ASSERT_EQ(runToOda().oda, 0);
    const Bytes block = fromHex("24 12 34 FF FF FF FF FF");
    u8 s[2];
    ASSERT_EQ(EMVVerify(0x80, block.data(), 8, s), 0);
    ASSERT_TRUE(log.contains("IC Resp LEN"));
    for (const auto& l : log.lines()) {
        EXPECT_EQ(l.find("90 01 01"), std::string::npos) << l;  // the PAN's middle digits
        EXPECT_EQ(l.find("D4 91 22"), std::string::npos) << l;  // track 2 after the separator
        EXPECT_EQ(l.find("24 12 34"), std::string::npos) << l;  // the PIN block
    }
}
}  // namespace
}  // namespace emvtest
