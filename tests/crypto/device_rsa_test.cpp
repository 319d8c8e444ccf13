// Raw RSA of the device library against OpenSSL: public and CRT private
// operations at 1024, 1984 and 2048 bits with e = 3 and 65537, the bounds, and the NN_ digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "common/crypto/bignum.h"
#include "crypto/oracle.h"
#include "crypto/rsa_keys.h"
#include "support/hex.h"
#include "tarvix/crypto.h"

namespace {
using oracle::Bytes;
using testsupport::toHex;

// Numbers are big-endian and end at the last byte of their field, with zeros in front: the
// exponent 65537 puts 01 00 01 in the last three bytes. v must not be longer than the field, or
// width - v.size() wraps around.
void rightAlign(u8* field, std::size_t width, const Bytes& v) {
    std::memset(field, 0, width);
    std::memcpy(field + width - v.size(), v.data(), v.size());
}

SdkRsaPublicKey publicKey(const oracle::RsaKey& k) {
    SdkRsaPublicKey pk{};
    // The fields have a fixed width whatever the key size, so uiBits is what tells a 1024-bit key
    // from a 2048-bit one.
    pk.uiBits = k.bits;
    rightAlign(pk.aucModulus, sizeof pk.aucModulus, k.n);
    rightAlign(pk.aucExponent, sizeof pk.aucExponent, k.e);
    return pk;
}

// The order of the CRT parts matters: index 0 holds p and dp, index 1 holds q and dq, and the
// coefficient is the inverse of q modulo p. Swapping the primes without a new coefficient would
// break the recombination.
SdkRsaPrivateKey privateKey(const oracle::RsaKey& k) {
    SdkRsaPrivateKey sk{};
    sk.uiBits = k.bits;
    rightAlign(sk.aucModulus, sizeof sk.aucModulus, k.n);
    rightAlign(sk.aucPublicExponent, sizeof sk.aucPublicExponent, k.e);
    rightAlign(sk.aucExponent, sizeof sk.aucExponent, k.d);
    rightAlign(sk.aucPrime[0], sizeof sk.aucPrime[0], k.p);
    rightAlign(sk.aucPrime[1], sizeof sk.aucPrime[1], k.q);
    rightAlign(sk.aucPrimeExponent[0], sizeof sk.aucPrimeExponent[0], k.dp);
    rightAlign(sk.aucPrimeExponent[1], sizeof sk.aucPrimeExponent[1], k.dq);
    rightAlign(sk.aucCoefficient, sizeof sk.aucCoefficient, k.qinv);
    return sk;
}

// A random number below n, as long as n.
Bytes below(std::mt19937& rng, const Bytes& n) {
    Bytes x = oracle::randomBytes(rng, n.size());
    // A smaller first byte makes the whole big-endian number smaller: with n[0] = 0xC1, a random
    // 0xF0 becomes 0x2F. The test for 0 avoids a division by zero.
    x[0] = u8(x[0] % (n[0] == 0 ? 1 : n[0]));
    return x;
}

struct KeyCase {
    unsigned bits;
    unsigned long e;
};
class Rsa : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Rsa, PublicAndPrivateOperationsAgreeWithOpenSsl) {
    const auto& k = oracle::cachedKey(GetParam().bits, GetParam().e);
    SdkRsaPublicKey pk = publicKey(k);
    SdkRsaPrivateKey sk = privateKey(k);
    const u32 len = (k.bits + 7) / 8;
    oracle::RowPaths paths;
    paths.each([&] {
        // The generator is seeded inside the body, so each run of the body gets the same inputs.
        std::mt19937 rng(GetParam().bits + GetParam().e);
        for (int i = 0; i < 4; ++i) {
            Bytes x = below(rng, k.n), out(len), back(len);
            u32 outLen = 0;
            ASSERT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), &outLen, x.data(), len, &pk), 0);
            EXPECT_EQ(outLen, len);
            EXPECT_EQ(toHex(out), toHex(oracle::modExp(x, k.e, k.n)));
            ASSERT_EQ(sdkMathRSAPubKeyDecrypt(back.data(), &outLen, x.data(), len, &pk), 0);
            EXPECT_EQ(toHex(back), toHex(out)) << "both public names run the same operation";

            ASSERT_EQ(sdkMathRSAPrivateDecrypt(out.data(), &outLen, x.data(), len, &sk), 0);
            EXPECT_EQ(toHex(out), toHex(oracle::modExp(x, k.d, k.n))) << "CRT result equals x^d mod n";
            ASSERT_EQ(sdkMathRSAPrivateEncrypt(back.data(), &outLen, x.data(), len, &sk), 0);
            EXPECT_EQ(toHex(back), toHex(out));
            // out holds x^d here, so the public operation gives x^(d*e) mod n, which is x again
            // because x is below n.
            ASSERT_EQ(sdkMathRSAPubKeyDecrypt(back.data(), &outLen, out.data(), len, &pk), 0);
            EXPECT_EQ(toHex(back), toHex(x)) << "public undoes private";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Keys, Rsa,
                         ::testing::Values(KeyCase{1024, 3}, KeyCase{1024, 65537}, KeyCase{1984, 3},
                                           KeyCase{1984, 65537}, KeyCase{2048, 3}, KeyCase{2048, 65537}),
                         [](const auto& info) {
                             // Gives names such as 1984_e65537.
                             return std::to_string(info.param.bits) + "_e" + std::to_string(info.param.e);
                         });

// The 32-bit-limb build of these tests must reach a 32-bit-limb core, not the default one.
TEST(RsaLimbs, CoreIsTheWidthThisBuildAskedFor) { EXPECT_EQ(crypto::bn::limbBits(), crypto::bn::kLimbBits); }

TEST(RsaBounds, InputLengthAndValueAreChecked) {
    const auto& k = oracle::cachedKey(1024, 65537);
    SdkRsaPublicKey pk = publicKey(k);
    SdkRsaPrivateKey sk = privateKey(k);
    // 129 zero bytes have a value below n, so the length alone causes the two refusals with -1002.
    Bytes in(129, 0), out(128, 0x5A);
    u32 outLen = 77;
    EXPECT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), &outLen, in.data(), 129, &pk), -1002);
    EXPECT_EQ(sdkMathRSAPrivateDecrypt(out.data(), &outLen, in.data(), 129, &sk), -1002);
    // The modulus itself is the smallest value out of range: the input must be strictly below n. A
    // value that is too large gives -1001, a bad length or pointer -1002.
    Bytes n = k.n;
    EXPECT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), &outLen, n.data(), 128, &pk), -1001);
    EXPECT_EQ(sdkMathRSAPrivateDecrypt(out.data(), &outLen, n.data(), 128, &sk), -1001);
    Bytes above(128, 0xFF);
    EXPECT_EQ(sdkMathRSAPubKeyDecrypt(out.data(), &outLen, above.data(), 128, &pk), -1001);
    EXPECT_EQ(out, Bytes(128, 0x5A)) << "nothing written on refusal";
    EXPECT_EQ(outLen, 77u);
    // rsapublicfunc and rsaprivatefunc report the same out-of-range value with 1 instead of -1001.
    EXPECT_EQ(rsapublicfunc(out.data(), &outLen, n.data(), 128, &pk), 1);
    EXPECT_EQ(rsaprivatefunc(out.data(), &outLen, n.data(), 128, &sk), 1);
    EXPECT_EQ(sdkMathRSAPubKeyEncrypt(nullptr, &outLen, in.data(), 5, &pk), -1002);
    EXPECT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), nullptr, in.data(), 5, &pk), -1002);
    EXPECT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), &outLen, nullptr, 5, &pk), -1002);
    EXPECT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), &outLen, in.data(), 5, nullptr), -1002);
    SdkRsaPublicKey huge = pk;
    // 2056 is one byte above 2048 bits, the largest size tested here.
    huge.uiBits = 2056;
    EXPECT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), &outLen, in.data(), 5, &huge), -1002);
}

// The result fills the modulus length, 128 bytes, but outLen repeats the input length, 5. A caller
// that needs the whole block must take its size from the key, not from outLen.
TEST(RsaBounds, ShortInputFillsTheWholeBlockAndReportsItsOwnLength) {
    const auto& k = oracle::cachedKey(1024, 3);
    SdkRsaPublicKey pk = publicKey(k);
    SdkRsaPrivateKey sk = privateKey(k);
    const Bytes in = {0x01, 0x23, 0x45, 0x67, 0x89};
    Bytes out(128, 0xEE);
    u32 outLen = 0;
    ASSERT_EQ(sdkMathRSAPubKeyEncrypt(out.data(), &outLen, in.data(), 5, &pk), 0);
    EXPECT_EQ(outLen, 5u);
    // The cube of this 5-byte input takes 13 bytes and stays below n, so the first 115 bytes must
    // be zeros written over the 0xEE fill.
    EXPECT_EQ(toHex(out), toHex(oracle::modExp(in, k.e, k.n)));
    ASSERT_EQ(sdkMathRSAPrivateDecrypt(out.data(), &outLen, in.data(), 5, &sk), 0);
    EXPECT_EQ(outLen, 5u);
    EXPECT_EQ(toHex(out), toHex(oracle::modExp(in, k.d, k.n)));
}

// Bytes are big-endian, while digits are 32 bits each with the least significant first. The last
// four bytes therefore land in d[0] and the remaining 0x01 in d[1]; the old 9 in d[2] must be
// cleared. NN_Digits counts up to the highest non-zero digit, here 2.
TEST(NnDigits, EncodeDecodeRoundTripAndZeroFill) {
    const Bytes b = {0x01, 0x02, 0x03, 0x04, 0x05};
    NN_DIGIT d[3] = {9, 9, 9};
    NN_Decode(d, 3, b.data(), 5);
    EXPECT_EQ(d[0], 0x02030405u);
    EXPECT_EQ(d[1], 0x01u);
    EXPECT_EQ(d[2], 0u);
    EXPECT_EQ(NN_Digits(d, 3), 2u);
    u8 out[8];
    NN_Encode(out, 8, d, 3);
    EXPECT_EQ(toHex(out, 8), "00 00 00 01 02 03 04 05");
}

// a is 2^64 - 1, so adding 1 leaves zero and returns the carry 1, and 1 - a wraps to 2 and returns
// the borrow 1.
TEST(NnDigits, ArithmeticCarriesAndShifts) {
    NN_DIGIT a[2] = {0xFFFFFFFF, 0xFFFFFFFF}, one[2] = {1, 0}, r[2];
    EXPECT_EQ(NN_Add(r, a, one, 2), 1u);
    EXPECT_EQ(NN_Zero(r, 2), 1);
    EXPECT_EQ(NN_Sub(r, one, a, 2), 1u);
    EXPECT_EQ(r[0], 2u);
    EXPECT_EQ(NN_Cmp(a, one, 2), 1);
    EXPECT_EQ(NN_Cmp(one, a, 2), -1);
    // The shifts return the bits that fall out, placed as a neighbouring digit would need them:
    // the top 4 bits come back at the low end as 0xF, the low 8 bits at the high end as
    // 0xFF000000.
    EXPECT_EQ(NN_LShift(r, a, 4, 2), 0xFu);
    EXPECT_EQ(r[0], 0xFFFFFFF0u);
    EXPECT_EQ(NN_RShift(r, a, 8, 2), 0xFF000000u);
    EXPECT_EQ(r[1], 0x00FFFFFFu);
}

TEST(NnDigits, DivisionModAndModExpAgreeWithOpenSsl) {
    oracle::RowPaths paths;
    paths.each([&] {
        std::mt19937 rng(71);
        for (int i = 0; i < 50; ++i) {
            const u32 cDigits = 1 + rng() % 64, dDigits = 1 + rng() % 32;
            Bytes cb = oracle::randomBytes(rng, 4 * cDigits), db = oracle::randomBytes(rng, 4 * dDigits);
            db[0] |= 0x01;  // keep the divisor non-zero
            // c is cleared because NN_ModExp below reads dDigits digits of it, which can be more
            // than the cDigits decoded.
            NN_DIGIT c[64] = {}, d[32], q[64], r[32];
            NN_Decode(c, cDigits, cb.data(), u32(cb.size()));
            NN_Decode(d, dDigits, db.data(), u32(db.size()));
            NN_Div(q, r, c, cDigits, d, dDigits);
            Bytes rb(4 * dDigits);
            NN_Encode(rb.data(), u32(rb.size()), r, dDigits);
            // Raising to the power 1 makes the oracle a plain reduction, which is the remainder.
            ASSERT_EQ(toHex(rb), toHex(oracle::modExp(cb, {1}, db))) << i;
            // q d + r == c
            NN_DIGIT qq[64] = {}, dd[64] = {}, prod[128], sum[64], rr[64] = {};
            // NN_Mult and NN_Add take one length for both operands, so the values are widened with
            // zeros to 64 digits. The product never exceeds c, so its low 64 digits are enough for
            // the sum.
            std::memcpy(qq, q, 4 * cDigits);
            std::memcpy(dd, d, 4 * dDigits);
            std::memcpy(rr, r, 4 * dDigits);
            NN_Mult(prod, qq, dd, 64);
            NN_Add(sum, prod, rr, 64);
            ASSERT_EQ(NN_Cmp(sum, c, cDigits), 0) << i;

            Bytes eb = oracle::randomBytes(rng, 8);
            NN_DIGIT e[2], x[32];
            NN_Decode(e, 2, eb.data(), 8);
            // The base is read as dDigits digits and need not be below the modulus.
            NN_ModExp(x, c, e, 2, d, dDigits);
            Bytes xb(4 * dDigits);
            NN_Encode(xb.data(), u32(xb.size()), x, dDigits);
            // The low dDigits digits are the last 4 * dDigits bytes of the big-endian dividend, or
            // all of it when it is shorter.
            Bytes low(cb.end() - std::min<std::ptrdiff_t>(cb.size(), 4 * dDigits), cb.end());
            Bytes cmod = oracle::modExp(low, {1}, db);
            ASSERT_EQ(toHex(xb), toHex(oracle::modExp(cmod, eb, db)))
                << i << " modulus " << (db.back() & 1 ? "odd" : "even");
        }
    });
}
// Moduli whose limbs are all ones or nearly empty, with bases next to them, push every
// carry of the Montgomery rows and the final subtraction to its limit.
TEST(NnDigits, ExtremeModuliAndBasesAgreeWithOpenSsl) {
    auto minus = [](Bytes v, u8 k) {
        v.back() = u8(v.back() - k);  // every modulus here ends above k
        return v;
    };
    oracle::RowPaths paths;
    paths.each([&] {
        std::mt19937 rng(91);
        // 64, 128 and 256 bytes are 16, 32 and 64 digits, so the largest size just fills the
        // arrays below. All three moduli are odd, as Montgomery reduction requires.
        for (std::size_t len : {64u, 128u, 256u}) {
            Bytes ones(len, 0xFF), sparse(len, 0), dense = oracle::randomBytes(rng, len);
            sparse[0] = 0x80;
            sparse.back() = 0x03;
            dense[0] = 0xFF;
            dense.back() |= 0x01;
            for (const Bytes& n : {ones, sparse, dense}) {
                // n - 1 is -1 modulo n, so with the odd exponent 65537 the result is n - 1 again,
                // the largest value a reduced result can have.
                for (const Bytes& base : {minus(n, 1), minus(n, 2), below(rng, n)}) {
                    for (const Bytes& eb : {Bytes{0x01, 0x00, 0x01}, oracle::randomBytes(rng, 8)}) {
                        const u32 digits = u32(len / 4);
                        NN_DIGIT nd[64], bd[64], ed[2] = {}, xd[64];
                        NN_Decode(nd, digits, n.data(), u32(len));
                        NN_Decode(bd, digits, base.data(), u32(len));
                        NN_Decode(ed, 2, eb.data(), u32(eb.size()));
                        NN_ModExp(xd, bd, ed, 2, nd, digits);
                        Bytes xb(len);
                        NN_Encode(xb.data(), u32(len), xd, digits);
                        ASSERT_EQ(toHex(xb), toHex(oracle::modExp(base, eb, n)))
                            << len << " bytes, modulus " << toHex(n).substr(0, 8);
                    }
                }
            }
        }
    });
}
}  // namespace
