// Hashes of the device library: FIPS 180 and RFC 1321 vectors (empty, one and
// several blocks), OpenSSL on every length around the block edges, and the contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/crypto/sha_hw.h"
#include "crypto/oracle.h"
#include "support/hex.h"
#include "tarvix/crypto.h"

namespace {
using oracle::Bytes;
using testsupport::fromHex;
using testsupport::toHex;

enum class Algo { Md5, Sha1, Sha256 };
// The message is a std::string, so its length travels with it and data() is non-null even when it
// is empty. That matters because sdkMathSHA256 refuses a null pointer even with a length of 0.
struct Vector {
    const char* name;
    Algo algo;
    std::string message;
    const char* digest;
};

// 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding takes a block of its own.
std::string million(char c) { return std::string(1000000, c); }
// 56 characters, or 448 bits: with the 0x80 byte and the 8-byte length field that makes 65 bytes,
// one more than a block, so the padding spills into a second block.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// ContextsLeaveTheDigestAtTheirStart reads rows 1 and 5 by index, so the two SHA "abc" rows must
// keep their places. k448 has to stay above the table, which copies it during initialisation.
const Vector kVectors[] = {
    {"sha1_empty", Algo::Sha1, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {"sha1_abc", Algo::Sha1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {"sha1_two_blocks", Algo::Sha1, k448, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
    {"sha1_million_a", Algo::Sha1, million('a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    {"sha256_empty", Algo::Sha256, "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {"sha256_abc", Algo::Sha256, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {"sha256_two_blocks", Algo::Sha256, k448, "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
    {"sha256_million_a", Algo::Sha256, million('a'),
     "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    {"md5_empty", Algo::Md5, "", "D41D8CD98F00B204E9800998ECF8427E"},
    {"md5_a", Algo::Md5, "a", "0CC175B9C0F1B6A831C399E269772661"},
    {"md5_abc", Algo::Md5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"md5_message_digest", Algo::Md5, "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"md5_alphabet", Algo::Md5, "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"md5_62_chars", Algo::Md5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"md5_80_digits", Algo::Md5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

// Sizes the result to the algorithm: 16, 20 or 32 bytes. The return code is checked with EXPECT
// because ASSERT works only in functions that return void.
Bytes digest(Algo algo, const u8* data, std::size_t len) {
    Bytes out(algo == Algo::Md5 ? 16 : algo == Algo::Sha1 ? 20 : 32);
    s32 ret = algo == Algo::Md5    ? sdkMathMD5(data, u32(len), out.data())
              : algo == Algo::Sha1 ? sdkMathSHA1(data, u32(len), out.data())
                                   : sdkMathSHA256(data, u32(len), out.data());
    EXPECT_EQ(ret, 0);
    return out;
}

// Runs a body on the processor's hash instructions (when it has them) and on the portable code.
template <typename F>
void eachShaPath(F body) {
    for (bool portable : {false, true}) {
        if (!portable && !crypto::shaHardwareAvailable()) continue;
        SCOPED_TRACE(portable ? "portable SHA" : "SHA instructions");
        crypto::shaUsePortable(portable);
        body();
    }
    // The choice outlives this call, so it is put back for later tests. An ASSERT that fails
    // inside the body returns only from the body, so this line still runs.
    crypto::shaUsePortable(false);
}

class HashVectors : public ::testing::TestWithParam<Vector> {};
TEST_P(HashVectors, DigestMatches) {
    const Vector& v = GetParam();
    const u8* data = reinterpret_cast<const u8*>(v.message.data());
    // toHex puts spaces between bytes and the table has none, so the expected digest is decoded
    // and printed again before the comparison.
    eachShaPath([&] { EXPECT_EQ(toHex(digest(v.algo, data, v.message.size())), toHex(fromHex(v.digest))); });
}
INSTANTIATE_TEST_SUITE_P(Published, HashVectors, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// Lengths 0 to 300 cross the block edges at 64, 128, 192 and 256, and also 56, 120, 184 and 248,
// where the padding starts to need one more block.
TEST(Hash, EveryLengthAroundTheBlockEdgesAgreesWithOpenSsl) {
    std::mt19937 rng(31);
    Bytes data = oracle::randomBytes(rng, 300);
    eachShaPath([&] {
        for (std::size_t len = 0; len <= data.size(); ++len) {
            Bytes part(data.begin(), data.begin() + len);
            ASSERT_EQ(toHex(digest(Algo::Sha1, data.data(), len)), toHex(oracle::sha1(part))) << len;
            ASSERT_EQ(toHex(digest(Algo::Sha256, data.data(), len)), toHex(oracle::sha256(part))) << len;
        }
    });
}

TEST(Hash, Md5StreamSplitAnywhereGivesTheOneShotDigest) {
    std::mt19937 rng(32);
    Bytes data = oracle::randomBytes(rng, 200);
    Bytes whole = digest(Algo::Md5, data.data(), data.size());
    // The first update leaves the 64-byte block partly filled (1, 55, 56, 63), exactly complete
    // (64, 128) or just begun again (65) when the second arrives. Cuts 0 and 200 make one of the
    // two updates empty.
    for (std::size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 200u}) {
        Md5Context ctx;
        MD5_Init(&ctx);
        MD5_Update(&ctx, data.data(), u32(cut));
        MD5_Update(&ctx, data.data() + cut, u32(data.size() - cut));
        u8 out[16];
        MD5_Final(out, &ctx);
        EXPECT_EQ(toHex(out, 16), toHex(whole)) << cut;
        Md5Context zero{};
        EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0) << "the final step wipes the context";
    }
}

// The digest must end up in the first 20 or 32 bytes of the context, in output byte order, so a
// change of the context layout has to keep it there. The reset comes before the calculation.
TEST(Hash, ContextsLeaveTheDigestAtTheirStart) {
    const u8 abc[] = {'a', 'b', 'c'};
    Sha1CalcCtx c1;
    Sha1Calc_reset(&c1);
    ASSERT_EQ(Sha1Calc_calculate(&c1, abc, 3), 0);
    EXPECT_EQ(toHex(reinterpret_cast<const u8*>(&c1), 20), toHex(fromHex(kVectors[1].digest)));
    Sha256CalcCtx c2;
    Sha256Calc_reset(&c2);
    ASSERT_EQ(Sha256Calc_calculate(&c2, abc, 3), 0);
    EXPECT_EQ(toHex(reinterpret_cast<const u8*>(&c2), 32), toHex(fromHex(kVectors[5].digest)));
}

TEST(Hash, NullPointersAreRefused) {
    u8 data[4] = {}, out[32];
    EXPECT_EQ(sdkMathMD5(nullptr, 4, out), -1002);
    EXPECT_EQ(sdkMathMD5(data, 4, nullptr), -1002);
    EXPECT_EQ(sdkMathSHA1(nullptr, 4, out), -1002);
    EXPECT_EQ(sdkMathSHA1(data, 4, nullptr), -1002);
    // A null message is refused even with length 0; an empty message still needs a real pointer.
    EXPECT_EQ(sdkMathSHA256(nullptr, 0, out), -1002);
    EXPECT_EQ(sdkMathSHA256(data, 0, nullptr), -1002);
}
}  // namespace
