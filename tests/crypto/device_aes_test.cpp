// AES-128 of the device library: FIPS 197 and SP 800-38A vectors, ECB and
// CBC against OpenSSL, in place and with a partial last block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/crypto/aes_core.h"
#include "crypto/oracle.h"
#include "support/hex.h"
#include "tarvix/crypto.h"

namespace {
using oracle::Bytes;
using testsupport::fromHex;
using testsupport::toHex;

// Runs a body on every AES path this processor can execute: its AES instructions when
// it has them, and the table-free software path every processor has.
class AesPaths {
public:
    // The path choice is process-wide. Undoing it in the destructor also covers an early return
    // from a failed assertion, so later tests get the automatic choice back.
    ~AesPaths() { crypto::aesUseSoftware(false); }
    // The body runs once per path, instructions first. A fatal assertion inside a lambda leaves
    // only that lambda, so the software path is still tried after the hardware path has failed.
    template <typename F>
    void each(F body) {
        for (bool software : {false, true}) {
            // Without the instructions only the software round runs, and the test still counts.
            if (!software && !crypto::aesHardwareAvailable()) continue;
            crypto::aesUseSoftware(software);
            SCOPED_TRACE(software ? "software AES" : "AES instructions");
            // If the switch had not taken effect, the body would test the wrong path and pass for
            // the wrong reason, so this stops the loop.
            ASSERT_EQ(crypto::aesPath(), software ? crypto::AesPath::Software : crypto::AesPath::Hardware);
            body();
        }
    }
};

struct Vector {
    const char* name;
    const char* key;
    const char* iv;  // empty: ECB
    const char* plain;
    const char* cipher;
};
const Vector kVectors[] = {
    {"fips197_c1", "000102030405060708090A0B0C0D0E0F", "", "00112233445566778899AABBCCDDEEFF",
     "69C4E0D86A7B0430D8CDB78070B4C55A"},
    {"fips197_b", "2B7E151628AED2A6ABF7158809CF4F3C", "", "3243F6A8885A308D313198A2E0370734",
     "3925841D02DC09FBDC118597196A0B32"},
    {"sp800_38a_cbc", "2B7E151628AED2A6ABF7158809CF4F3C", "000102030405060708090A0B0C0D0E0F",
     "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51",
     "7649ABAC8119B246CEE98E9B12E9197D5086CB9B507219EE95DB113A917678B2"},
};

class AesVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(AesVectors, EncryptsAndDecryptsInPlace) {
    const Vector& v = GetParam();
    Bytes key = fromHex(v.key), iv = fromHex(v.iv), plain = fromHex(v.plain);
    // A null IV selects ECB in the library, and an empty string in the table is turned into that
    // here.
    const u8* ivp = iv.empty() ? nullptr : iv.data();
    AesPaths().each([&] {
        // The key is set up inside the body, so it happens anew after each switch of path.
        AES_Init(key.data());
        Bytes buf = plain;
        AES_Encrypt(buf.data(), buf.data(), s32(buf.size()), ivp);
        // The expected text is decoded and printed again because the table has no spaces between
        // bytes and toHex puts them in.
        EXPECT_EQ(toHex(buf), toHex(fromHex(v.cipher)));
        // Decryption starts from the ciphertext left in the same buffer, so both directions are
        // checked with source and destination equal.
        AES_Decrypt(buf.data(), buf.data(), s32(buf.size()), ivp);
        EXPECT_EQ(toHex(buf), toHex(plain));
    });
}
INSTANTIATE_TEST_SUITE_P(Published, AesVectors, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Aes, RandomDataAgreesWithOpenSslInBothModes) {
    AesPaths().each([] {
        // The generator is seeded inside the body, so both paths see the same keys and data.
        std::mt19937 rng(21);
        for (int i = 0; i < 50; ++i) {
            Bytes key = oracle::randomBytes(rng, 16), iv = oracle::randomBytes(rng, 16);
            // Lengths cycle through 1 to 8 blocks: i = 7 gives 16 * 8 = 128 bytes and i = 8 starts
            // again at 16.
            Bytes in = oracle::randomBytes(rng, 16 * (1 + i % 8));
            AES_Init(key.data());
            for (bool cbc : {false, true}) {
                Bytes out(in.size()), back(in.size());
                // The two calls order their pointers differently: AES_Encrypt takes the source
                // first, AES_Decrypt the destination first. Tests that work in place cannot show a
                // mix-up, but this one can.
                AES_Encrypt(in.data(), out.data(), s32(in.size()), cbc ? iv.data() : nullptr);
                ASSERT_EQ(toHex(out), toHex(oracle::aes128(key, cbc ? iv : Bytes{}, in, true)));
                AES_Decrypt(back.data(), out.data(), s32(out.size()), cbc ? iv.data() : nullptr);
                ASSERT_EQ(toHex(back), toHex(in));
            }
        }
    });
}

// The instruction paths take blocks in groups and CBC decryption works back through the
// buffer group by group: every length around the group edges, in place, against OpenSSL.
TEST(Aes, InPlaceBuffersAcrossGroupEdgesAgreeWithOpenSsl) {
    AesPaths().each([] {
        std::mt19937 rng(23);
        Bytes key = oracle::randomBytes(rng, 16), iv = oracle::randomBytes(rng, 16);
        // One key setup serves all 26 lengths and both modes, so a call that damaged the stored
        // schedule would make a later length fail.
        AES_Init(key.data());
        for (int blocks = 1; blocks <= 26; ++blocks) {
            SCOPED_TRACE(blocks);
            Bytes in = oracle::randomBytes(rng, 16 * std::size_t(blocks));
            for (bool cbc : {false, true}) {
                Bytes buf = in;
                // In place, CBC decryption needs each ciphertext block for the next plaintext
                // block after its position may have been overwritten; separate buffers would hide
                // a mistake there.
                AES_Encrypt(buf.data(), buf.data(), s32(buf.size()), cbc ? iv.data() : nullptr);
                ASSERT_EQ(toHex(buf), toHex(oracle::aes128(key, cbc ? iv : Bytes{}, in, true)));
                AES_Decrypt(buf.data(), buf.data(), s32(buf.size()), cbc ? iv.data() : nullptr);
                ASSERT_EQ(toHex(buf), toHex(in));
            }
        }
    });
}

TEST(Aes, EcbRepeatsEqualBlocksAndCbcDoesNot) {
    Bytes key(16, 0x11), iv(16, 0x22), in(32, 0x33), out(32);
    AES_Init(key.data());
    AES_Encrypt(in.data(), out.data(), 32, nullptr);
    // Both input blocks are sixteen bytes of 0x33, so without chaining they encrypt to the same
    // result.
    EXPECT_EQ(toHex(out.data(), 16), toHex(out.data() + 16, 16));
    AES_Encrypt(in.data(), out.data(), 32, iv.data());
    EXPECT_NE(toHex(out.data(), 16), toHex(out.data() + 16, 16));
}

TEST(Aes, BytesPastTheLastWholeBlockAreCopiedNotCiphered) {
    std::mt19937 rng(22);
    Bytes key = oracle::randomBytes(rng, 16), in = oracle::randomBytes(rng, 20);
    Bytes out(24, 0xEE);
    AES_Init(key.data());
    AES_Encrypt(in.data(), out.data(), 20, nullptr);
    // Of the 20 bytes the first 16 form a whole block and are compared with OpenSSL; the other 4
    // must come through unchanged.
    EXPECT_EQ(toHex(out.data(), 16), toHex(oracle::aes128(key, {}, Bytes(in.begin(), in.begin() + 16), true)));
    EXPECT_EQ(toHex(out.data() + 16, 4), toHex(in.data() + 16, 4));
    // The output has 24 bytes, so index 20 is the first one past the data; padding to a full block
    // would overwrite it.
    EXPECT_EQ(out[20], 0xEE);
    AES_Decrypt(out.data(), out.data(), 20, nullptr);
    EXPECT_EQ(toHex(out.data(), 20), toHex(in));
}

TEST(Aes, BlockCoreIsReachableFromCxx) {
    Bytes key = fromHex("000102030405060708090A0B0C0D0E0F"), pt = fromHex("00112233445566778899AABBCCDDEEFF");
    AesPaths().each([&] {
        crypto::Aes128 s;
        crypto::aes128Schedule(s, key.data());
        u8 out[16];
        crypto::aes128Encrypt(s, pt.data(), out);
        EXPECT_EQ(toHex(out, 16), "69 C4 E0 D8 6A 7B 04 30 D8 CD B7 80 70 B4 C5 5A");
        // Source and destination are the same array here, so the block function must have read its
        // input before it stores the result.
        crypto::aes128Decrypt(s, out, out);
        EXPECT_EQ(toHex(out, 16), toHex(pt));
    });
}

// A processor with the instructions gets them unless a test asks otherwise.
TEST(Aes, InstructionsAreTakenWhereThereAreAny) {
    // This holds in any test order because AesPaths gives the choice back when it is destroyed.
    EXPECT_EQ(crypto::aesPath(),
              crypto::aesHardwareAvailable() ? crypto::AesPath::Hardware : crypto::AesPath::Software);
}
}  // namespace
