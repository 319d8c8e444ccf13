// The kernel's RSA public operation and mp_modexp against OpenSSL, odd lengths and the bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crypto/oracle.h"
#include "crypto/rsa_keys.h"
#include "emv/crypto/mp.h"
#include "nalvo/crypto.h"
#include "support/hex.h"

namespace {
using oracle::Bytes;
using testsupport::toHex;

// The modulus sits at the front of aucModulus and the value initialisation leaves zeros behind it,
// so a shorter key needs no other padding. The copy is unchecked: k.n must fit the field.
EmvRsaPublicKey kernelKey(const oracle::RsaKey& k) {
    EmvRsaPublicKey key{};
    key.usKeyBits = u16(k.bits);
    std::memcpy(key.aucModulus, k.n.data(), k.n.size());
    // Only the last three bytes of e are taken, so k.e must hold at least three. 65537 is 01 00 01
    // and fills the field exactly.
    std::memcpy(key.aucExponent, k.e.data() + k.e.size() - 3, 3);
    return key;
}

// Reducing the top byte modulo n[0] makes it smaller than n's top byte, so x is below n whatever
// the other bytes are. With n = C0 00 01 the top byte ends up in 00..BF. n[0] must not be zero, as
// it is the divisor.
Bytes below(std::mt19937& rng, const Bytes& n) {
    Bytes x = oracle::randomBytes(rng, n.size());
    x[0] = u8(x[0] % n[0]);
    return x;
}

struct KeyCase {
    unsigned bits;
    unsigned long e;
};
class KernelRsa : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KernelRsa, PublicOperationAgreesWithOpenSsl) {
    const auto& k = oracle::cachedKey(GetParam().bits, GetParam().e);
    EmvRsaPublicKey key = kernelKey(k);
    oracle::RowPaths paths;
    paths.each([&] {
        // Seeded inside the body, so each row path gets the same four inputs and a difference
        // between paths cannot come from the data.
        std::mt19937 rng(GetParam().bits);
        const u32 len = u32(k.n.size());
        for (int i = 0; i < 4; ++i) {
            Bytes x = below(rng, k.n), out(len);
            u32 outLen = 0;
            ASSERT_EQ(sdkEmvRSAPublicKeyDecrypt(out.data(), &outLen, x.data(), len, &key), 0);
            EXPECT_EQ(outLen, len);
            EXPECT_EQ(toHex(out), toHex(oracle::modExp(x, k.e, k.n)));
        }
    });
}
// 1976 bits: an odd block length of 247 bytes.
INSTANTIATE_TEST_SUITE_P(Keys, KernelRsa,
                         ::testing::Values(KeyCase{1024, 3}, KeyCase{1024, 65537}, KeyCase{1976, 3}, KeyCase{1984, 3},
                                           KeyCase{1984, 65537}),
                         [](const auto& info) {
                             return std::to_string(info.param.bits) + "_e" + std::to_string(info.param.e);
                         });

// Moduli outside the core's byte path (even, or no longer than the exponent field) take the unit
// path and still agree.
TEST(KernelRsaBounds, EvenAndTinyModuliAgreeWithOpenSsl) {
    const auto& k = oracle::cachedKey(1024, 3);
    Bytes even = k.n;
    // Clearing the lowest bit changes only the parity; length and top byte stay, so below() still
    // works.
    even.back() &= 0xFE;
    const Bytes tiny = {0xC0, 0x00, 0x01};
    for (const Bytes& n : {even, tiny}) {
        EmvRsaPublicKey key{};
        std::memcpy(key.aucModulus, n.data(), n.size());
        // The exponent field is big-endian, three bytes: 00 00 03. usKeyBits stays 0, so the
        // length argument is the only size this call is given.
        key.aucExponent[2] = 3;
        std::mt19937 rng(u32(n.size()));
        Bytes x = below(rng, n), out(n.size());
        u32 outLen = 0;
        ASSERT_EQ(sdkEmvRSAPublicKeyDecrypt(out.data(), &outLen, x.data(), u32(n.size()), &key), 0) << n.size();
        EXPECT_EQ(toHex(out), toHex(oracle::modExp(x, Bytes{3}, n))) << n.size();
    }
}

TEST(KernelRsaBounds, OddLengthReadsAsIfAZeroByteStoodInFront) {
    const auto& k = oracle::cachedKey(1976, 3);
    ASSERT_EQ(k.n.size(), 247u);
    std::mt19937 rng(5);
    Bytes x = below(rng, k.n), out(247);
    EmvRsaPublicKey key = kernelKey(k);
    u32 outLen = 0;
    ASSERT_EQ(sdkEmvRSAPublicKeyDecrypt(out.data(), &outLen, x.data(), 247, &key), 0);
    // The same numbers with the leading zero byte written out.
    Bytes x248 = x, n248 = k.n;
    // The zero goes in front of both numbers, which keeps their values and turns 247 bytes into
    // 248. key248 is copied from key, so the exponent and usKeyBits stay the same and only the
    // modulus bytes move.
    x248.insert(x248.begin(), 0);
    n248.insert(n248.begin(), 0);
    EmvRsaPublicKey key248 = key;
    std::memcpy(key248.aucModulus, n248.data(), 248);
    Bytes out248(248);
    ASSERT_EQ(sdkEmvRSAPublicKeyDecrypt(out248.data(), &outLen, x248.data(), 248, &key248), 0);
    // The result is below n, whose first byte is now zero, so the extra leading byte must be zero
    // as well.
    EXPECT_EQ(out248[0], 0);
    EXPECT_EQ(toHex(out248.data() + 1, 247), toHex(out));
}

// out and outLen start with marker values, and the last two checks show that no refused call wrote
// to either.
TEST(KernelRsaBounds, RefusedInputs) {
    const auto& k = oracle::cachedKey(1024, 65537);
    EmvRsaPublicKey key = kernelKey(k);
    Bytes out(256, 0x5A), in(256, 0);
    u32 outLen = 9;
    // n itself is the smallest input out of range, so this pins the bound exactly.
    EXPECT_EQ(sdkEmvRSAPublicKeyDecrypt(out.data(), &outLen, k.n.data(), 128, &key), -3) << "input equal to n";
    EXPECT_EQ(sdkEmvRSAPublicKeyDecrypt(out.data(), &outLen, in.data(), 249, &key), 1) << "past the modulus field";
    EXPECT_EQ(sdkEmvRSAPublicKeyDecrypt(out.data(), &outLen, in.data(), 0, &key), 1);
    EXPECT_EQ(sdkEmvRSAPublicKeyDecrypt(nullptr, &outLen, in.data(), 128, &key), 1);
    EXPECT_EQ(out, Bytes(256, 0x5A));
    EXPECT_EQ(outLen, 9u);
}

// mp_modexp over units at 2,048 bits (beyond the 248-byte key record) and its refusals.
TEST(KernelMp, ModExpAt2048BitsAndRefusals) {
    const auto& k = oracle::cachedKey(2048, 65537);
    constexpr int kUnits = 128;
    // Turns big-endian bytes into 16-bit units with the lowest unit first, filling with zeros past
    // the front of the number. For the exponent 01 00 01, u[0] = 0x0001, u[1] = 0x0001 and the
    // other units are 0.
    auto units = [](const Bytes& b, MP_UNIT* u) {
        for (int i = 0; i < kUnits; ++i) {
            std::size_t lo = 2 * std::size_t(i);
            u[i] = MP_UNIT((lo < b.size() ? b[b.size() - 1 - lo] : 0) |
                           (lo + 1 < b.size() ? b[b.size() - 2 - lo] << 8 : 0));
        }
    };
    std::mt19937 rng(9);
    Bytes x = below(rng, k.n);
    MP_UNIT base[kUnits], exp[kUnits], mod[kUnits], r[kUnits];
    units(x, base);
    units(k.e, exp);
    units(k.n, mod);
    // mp_modexp takes no length, so the unit count has to be set before the call: 128 units of 16
    // bits are 2,048 bits.
    crypto::mpSetPrecision(kUnits);
    ASSERT_EQ(mp_modexp(r, base, exp, mod), 0);
    EXPECT_EQ(crypto::mpPrecision(), kUnits) << "unit count restored";
    Bytes expected = oracle::modExp(x, k.e, k.n), got(256);
    // The reverse of units: r[0] fills got[255] and got[254], r[127] fills got[1] and got[0].
    for (int i = 0; i < kUnits; ++i) {
        got[255 - 2 * i] = u8(r[i]);
        got[254 - 2 * i] = u8(r[i] >> 8);
    }
    EXPECT_EQ(toHex(got), toHex(expected));
    // The modulus serves first as base and then as exponent: each is refused when it equals the
    // modulus, with its own code.
    EXPECT_EQ(mp_modexp(r, mod, exp, mod), -3);
    EXPECT_EQ(mp_modexp(r, base, mod, mod), -4);
}
}  // namespace
