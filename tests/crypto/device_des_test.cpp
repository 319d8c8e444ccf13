// DES and TDEA of the device library: published vectors, every entry point's
// direction flag, and OpenSSL on random keys and blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crypto/oracle.h"
#include "support/hex.h"
#include "tarvix/crypto.h"

namespace {
using oracle::Bytes;
using testsupport::fromHex;
using testsupport::toHex;

// Every value is a hex string, and the decoded length of the key picks the cipher: 16 digits give
// 8 bytes and single DES, 32 digits give 16 bytes and two-key TDEA, 48 digits give 24 bytes and
// three-key TDEA.
struct Vector {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 81 ECB example, the textbook worked example, and NIST SP 800-17 rows
// (variable plaintext, variable key, S-box tables) plus TDEA with two and three keys.
const Vector kVectors[] = {
    {"fips81_ecb_1", "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"fips81_ecb_2", "0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"fips81_ecb_3", "0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    {"worked_example", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"variable_plaintext_1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"variable_plaintext_64", "0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"variable_key_1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"sbox_1", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"sbox_2", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"tdea_two_keys_equal_halves", "0123456789ABCDEF0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"tdea_three_keys", "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "5468652071756663", "A826FD8CE53B855F"},
};

class DesVectors : public ::testing::TestWithParam<Vector> {};

// Pushes one vector through the functions that accept a key of its length. The direction flags are
// opposite: sdkMathDes encrypts on 0 and decrypts on 1, while desdata, DesData16, DesData24, des
// and Tdes encrypt on 1 and decrypt on 0.
TEST_P(DesVectors, EveryEntryPointEncryptsAndDecrypts) {
    const Vector& v = GetParam();
    Bytes key = fromHex(v.key), plain = fromHex(v.plain), cipher = fromHex(v.cipher);
    u8 out[8];
    ASSERT_EQ(sdkMathDes(plain.data(), out, key.data(), s32(key.size()), 0), 0);
    EXPECT_EQ(toHex(out, 8), toHex(cipher));
    ASSERT_EQ(sdkMathDes(cipher.data(), out, key.data(), s32(key.size()), 1), 0);
    EXPECT_EQ(toHex(out, 8), toHex(plain));

    // These three share a signature without a key length, so the function has to be matched to the
    // key here.
    void (*block)(u8*, const u8*, u8) = key.size() == 8 ? desdata : key.size() == 16 ? DesData16 : DesData24;
    std::memcpy(out, plain.data(), 8);
    block(out, key.data(), 1);
    EXPECT_EQ(toHex(out, 8), toHex(cipher));
    block(out, key.data(), 0);
    EXPECT_EQ(toHex(out, 8), toHex(plain));

    // MacDes has no direction flag; it takes the key length and is expected to encrypt. The
    // plaintext is copied in again so that this check does not depend on the decryption above.
    std::memcpy(out, plain.data(), 8);
    MacDes(out, key.data(), s32(key.size()));
    EXPECT_EQ(toHex(out, 8), toHex(cipher));

    if (key.size() == 8) {
        des(plain.data(), out, key.data(), 1);
        EXPECT_EQ(toHex(out, 8), toHex(cipher));
        des(cipher.data(), out, key.data(), 0);
        EXPECT_EQ(toHex(out, 8), toHex(plain));
    }
    // The last argument of Tdes counts 8-byte blocks, not bytes. No key length is passed, so the
    // key has to be 16 bytes.
    if (key.size() == 16) {
        ASSERT_EQ(Tdes(plain.data(), out, key.data(), 1, 1), 0);
        EXPECT_EQ(toHex(out, 8), toHex(cipher));
        ASSERT_EQ(Tdes(cipher.data(), out, key.data(), 0, 1), 0);
        EXPECT_EQ(toHex(out, 8), toHex(plain));
    }
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Published, DesVectors, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// TDEA encrypts with the first key, decrypts with the second and encrypts with the third. With
// equal keys the first two steps cancel, which leaves one DES encryption.
TEST(Des, EqualSubkeysReduceTdeaToSingleDes) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        Bytes k = oracle::randomBytes(rng, 8), block = oracle::randomBytes(rng, 8);
        Bytes k16 = k, k24 = k;
        k16.insert(k16.end(), k.begin(), k.end());
        k24.insert(k24.end(), k16.begin(), k16.end());
        u8 a[8], b[8], c[8];
        std::memcpy(a, block.data(), 8);
        std::memcpy(b, block.data(), 8);
        std::memcpy(c, block.data(), 8);
        desdata(a, k.data(), 1);
        DesData16(b, k16.data(), 1);
        DesData24(c, k24.data(), 1);
        EXPECT_EQ(toHex(a, 8), toHex(b, 8));
        EXPECT_EQ(toHex(a, 8), toHex(c, 8));
    }
}

TEST(Des, RandomKeysAgreeWithOpenSsl) {
    std::mt19937 rng(1);
    for (std::size_t keyLen : {8u, 16u, 24u}) {
        for (int i = 0; i < 200; ++i) {
            Bytes key = oracle::randomBytes(rng, keyLen), in = oracle::randomBytes(rng, 8);
            for (int mode : {0, 1}) {
                u8 out[8];
                ASSERT_EQ(sdkMathDes(in.data(), out, key.data(), s32(keyLen), mode), 0);
                ASSERT_EQ(toHex(out, 8), toHex(oracle::desEcb(key, in, mode == 0))) << keyLen << " " << mode;
            }
        }
    }
}

TEST(Des, TdesRunsEcbOverTheBlockCountAndAgreesWithOpenSsl) {
    std::mt19937 rng(2);
    Bytes key = oracle::randomBytes(rng, 16), in = oracle::randomBytes(rng, 1024);
    // 128 blocks of 8 bytes fill 1024 bytes, the largest count Tdes accepts. The 8 extra bytes
    // hold 0xEE so that a write past the end shows.
    Bytes out(1024 + 8, 0xEE);
    ASSERT_EQ(Tdes(in.data(), out.data(), key.data(), 1, 128), 0);
    EXPECT_EQ(toHex(out.data(), 1024), toHex(oracle::desEcb(key, in, true)));
    EXPECT_EQ(out[1024], 0xEE) << "nothing past the last block";
    // Any mode other than 1 decrypts, in place too.
    ASSERT_EQ(Tdes(out.data(), out.data(), key.data(), 7, 128), 0);
    EXPECT_EQ(toHex(out.data(), 1024), toHex(in));
}

TEST(Des, DesCacheFollowsKeyAndFlagChanges) {
    Bytes k1 = fromHex("0123456789ABCDEF"), k2 = fromHex("133457799BBCDFF1");
    Bytes p1 = fromHex("4E6F772069732074"), p2 = fromHex("0123456789ABCDEF");
    u8 out[8];
    EXPECT_EQ(s_DesInit(), 1);
    des(p1.data(), out, k1.data(), 1);
    EXPECT_EQ(toHex(out, 8), "3F A4 0E 8A 98 4D 48 15");
    // The key changes here while the flag stays; the next call keeps the key and changes the flag.
    // A key schedule left over from the call before would give a wrong block in both cases.
    des(p2.data(), out, k2.data(), 1);
    EXPECT_EQ(toHex(out, 8), "85 E8 13 54 0F 0A B4 05");
    des(out, out, k2.data(), 0);
    EXPECT_EQ(toHex(out, 8), toHex(p2));
    // After a reset the all-zero key must still be honoured as a real key.
    EXPECT_EQ(s_DesInit(), 1);
    Bytes zero(8, 0);
    des(zero.data(), out, zero.data(), 1);
    EXPECT_EQ(toHex(out, 8), toHex(oracle::desEcb(zero, zero, true)));
}

struct BadArgs {
    const char* name;
    s32 keyLen;
    s32 mode;
};
const BadArgs kBadDes[] = {{"key_of_12_bytes", 12, 0},
                           {"key_of_0_bytes", 0, 0},
                           {"negative_key", -8, 1},
                           {"mode_2", 8, 2},
                           {"mode_minus_1", 16, -1}};

TEST(Des, SdkMathDesRefusesBadArgumentsWithoutWriting) {
    u8 key[24] = {}, in[8] = {}, out[8];
    for (const auto& c : kBadDes) {
        std::memset(out, 0x5A, sizeof out);
        EXPECT_EQ(sdkMathDes(in, out, key, c.keyLen, c.mode), -1002) << c.name;
        EXPECT_EQ(out[0], 0x5A) << c.name;
    }
    // Key length and mode are valid from here on, so the null pointer alone causes the refusal.
    EXPECT_EQ(sdkMathDes(nullptr, out, key, 8, 0), -1002);
    EXPECT_EQ(sdkMathDes(in, nullptr, key, 8, 0), -1002);
    EXPECT_EQ(sdkMathDes(in, out, nullptr, 8, 0), -1002);
}

// A count of 129 is one above the largest accepted and must be refused before the blocks are read,
// as buf holds only one. A count of 0 is not an error and returns 0.
TEST(Des, TdesRefusesCountsOutsideItsBuffer) {
    u8 key[16] = {}, buf[8] = {};
    EXPECT_EQ(Tdes(buf, buf, key, 1, 129), -1002);
    EXPECT_EQ(Tdes(buf, buf, key, 1, -1), -1002);
    EXPECT_EQ(Tdes(nullptr, buf, key, 1, 1), -1002);
    EXPECT_EQ(Tdes(buf, buf, key, 1, 0), 0);
}

// Lengths other than 8, 16 and 24 must leave the block as it was. One block is reused for the
// whole loop, so a change made by one length would also fail the lengths after it.
TEST(Des, MacDesLeavesTheBlockForOtherKeyLengths) {
    u8 key[32] = {1, 2, 3}, block[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    for (s32 len : {0, 7, 12, 32}) {
        MacDes(block, key, len);
        EXPECT_EQ(toHex(block, 8), "09 08 07 06 05 04 03 02") << len;
    }
}
}  // namespace
