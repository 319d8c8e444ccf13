// Base64 of the device library: RFC 4648 vectors both ways, buffer sizing,
// line breaks, invalid text, and sdkMathBase64's space removal and error folding.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "crypto/oracle.h"
#include "tarvix/crypto.h"

namespace {
// Standard vectors, malformed text and random data go through base64_encode and base64_decode, and
// then through sdkMathBase64. The length argument works both ways: it holds the capacity on entry
// and the result or needed size on return, so the tests set it again before reusing it. The two
// base64 functions return -1 for a buffer that is too small and -2 for bad text, which
// sdkMathBase64 folds into -1001, with -1002 for bad parameters.
const u8* bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

struct Pair {
    std::string plain, text;
};
const Pair kRfc4648[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                         {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};

TEST(Base64, Rfc4648VectorsBothWays) {
    for (const auto& p : kRfc4648) {
        u8 out[16];
        u32 len = sizeof out;
        ASSERT_EQ(base64_encode(out, &len, bytes(p.plain), u32(p.plain.size())), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), p.text);
        // The reported length leaves out the terminator, so out[len] is where it stands.
        EXPECT_EQ(out[len], 0) << "NUL after the text";
        len = sizeof out;
        ASSERT_EQ(base64_decode(out, &len, bytes(p.text), u32(p.text.size())), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), p.plain);
    }
}

// One byte encodes to four characters plus the NUL, so 4 is refused with 5 as the needed size. On
// success the same variable holds 4, without the NUL.
TEST(Base64, EncodeNeedsRoomForTheNul) {
    const u8 zero = 0;
    u8 out[8];
    u32 len = 4;
    EXPECT_EQ(base64_encode(out, &len, &zero, 1), -1);
    EXPECT_EQ(len, 5u);
    len = 5;
    ASSERT_EQ(base64_encode(out, &len, &zero, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "AA==");
}

// The size is refused before any source byte is read, so a small buffer can stand for a huge input.
TEST(Base64, NeededSizeOfHugeInputsDoesNotWrap) {
    struct Case {
        u32 srcLen;
        u32 needed;
    };
    // 0xBFFFFFFD bytes are exactly 0x3FFFFFFF groups of three, and four characters each plus the
    // NUL give 0xFFFFFFFD. One more byte starts another group, which would pass 32 bits, so the
    // size stays at 0xFFFFFFFF.
    const Case kCases[] = {
        {0xBFFFFFFDu, 0xFFFFFFFDu},  // the largest whose size fits
        {0xBFFFFFFEu, 0xFFFFFFFFu},
        {0xC0000000u, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    u8 src[4] = {};
    u8 out[8];
    for (const Case& c : kCases) {
        u32 len = sizeof out;
        EXPECT_EQ(base64_encode(out, &len, src, c.srcLen), -1) << std::hex << c.srcLen;
        EXPECT_EQ(len, c.needed) << std::hex << c.srcLen;
    }
}

TEST(Base64, EmptyInputsWriteNothingAndReportZero) {
    u8 out[4] = {0x55, 0x55, 0x55, 0x55};
    u32 len = sizeof out;
    EXPECT_EQ(base64_encode(out, &len, out, 0), 0);
    EXPECT_EQ(len, 0u);
    len = sizeof out;
    // Text made only of line breaks counts as empty: success, length 0 and no byte written.
    EXPECT_EQ(base64_decode(out, &len, bytes("\r\n\n"), 3), 0);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(out[0], 0x55);
}

TEST(Base64, DecodeStoresItsEstimateForASmallBuffer) {
    u8 out[8];
    u32 len = 2;
    // The estimate is 55 / 8 = 6 although the text decodes to the 4 bytes of "foob", so a caller
    // may be asked for slightly more room than the result fills.
    EXPECT_EQ(base64_decode(out, &len, bytes("Zm9vYg=="), 8), -1);
    EXPECT_EQ(len, 6u) << "(8 * 6 + 7) / 8 with the '=' counted";
}

TEST(Base64, DecodeTable) {
    // Line breaks are accepted as LF or CRLF, inside the text or after the padding. A lone CR, a
    // space, and anything but line breaks after the padding are errors.
    struct Case {
        const char* name;
        std::string text;
        s32 ret;
        std::string plain;
    } cases[] = {
        {"crlf_after_padding", "QQ==\r\n", 0, "A"},    {"lf_inside", "Zm9v\nYmFy", 0, "foobar"},
        {"crlf_inside", "Zm9v\r\nYmFy", 0, "foobar"},  {"cr_alone", "Zm9v\rYmFy", -2, ""},
        {"letter_after_padding", "QQ=A", -2, ""},      {"three_pads", "Q===", -2, ""},
        {"pad_then_group", "QQ==QUJD", -2, ""},        {"top_bit_set", "Zm9\x80", -2, ""},
        {"outside_alphabet", "Zm9-", -2, ""},          {"space_is_not_skipped", "Zm 9v", -2, ""},
        {"nul_byte", std::string("Zm\0v", 4), -2, ""}, {"unfinished_group", "Zm9vY", -2, ""},
    };
    for (const auto& c : cases) {
        u8 out[16];
        u32 len = sizeof out;
        EXPECT_EQ(base64_decode(out, &len, bytes(c.text), u32(c.text.size())), c.ret) << c.name;
        // After a failure neither the length nor the buffer is checked.
        if (c.ret == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), c.plain) << c.name;
        }
    }
}

TEST(Base64, RandomDataRoundTrips) {
    std::mt19937 rng(51);
    for (std::size_t n = 0; n < 100; ++n) {
        // The text buffer has room for one group more than the whole ones, plus the NUL. The
        // decoder's estimate rounds up to a multiple of three, at most n + 2, so n + 3 bytes are
        // enough.
        oracle::Bytes data = oracle::randomBytes(rng, n), text(4 * (n / 3 + 1) + 1), back(n + 3);
        u32 tlen = u32(text.size()), blen = u32(back.size());
        ASSERT_EQ(base64_encode(text.data(), &tlen, data.data(), u32(n)), 0);
        ASSERT_EQ(base64_decode(back.data(), &blen, text.data(), tlen), 0);
        ASSERT_EQ(oracle::Bytes(back.begin(), back.begin() + blen), data) << n;
    }
}

TEST(Base64, SdkMathBase64) {
    u8 out[16];
    s32 len = sizeof out;
    const std::string spaced = "Q Q = =";
    // The last argument picks the direction: 1 decodes, 0 encodes and anything else tested here is
    // refused. Spaces are dropped first, so this becomes "QQ==", whereas base64_decode itself
    // rejects a space.
    ASSERT_EQ(sdkMathBase64(out, &len, bytes(spaced), s32(spaced.size()), 1), 0);
    ASSERT_EQ(len, 1);
    EXPECT_EQ(out[0], 0x41);

    // The text ends at the first NUL.
    const std::string withNul("Zm9v\0garbage", 12);
    len = sizeof out;
    // All 12 bytes are passed, but only the four before the NUL are decoded.
    ASSERT_EQ(sdkMathBase64(out, &len, bytes(withNul), 12, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "foo");

    len = sizeof out;
    ASSERT_EQ(sdkMathBase64(out, &len, bytes("foob"), 4, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), "Zm9vYg==");

    len = 4;  // too small: the needed size is not passed back
    EXPECT_EQ(sdkMathBase64(out, &len, bytes("foob"), 4, 0), -1001);
    EXPECT_EQ(len, 4);
    len = sizeof out;
    // Bad text gives the same -1001 as a small buffer, so the caller cannot tell them apart by the
    // code.
    EXPECT_EQ(sdkMathBase64(out, &len, bytes("QQ=A"), 4, 1), -1001);
    EXPECT_EQ(sdkMathBase64(out, &len, bytes("QQ=="), 4, 2), -1002);
    EXPECT_EQ(sdkMathBase64(nullptr, &len, bytes("QQ=="), 4, 1), -1002);
    EXPECT_EQ(sdkMathBase64(out, nullptr, bytes("QQ=="), 4, 1), -1002);
    EXPECT_EQ(sdkMathBase64(out, &len, nullptr, 4, 1), -1002);
}
}  // namespace
