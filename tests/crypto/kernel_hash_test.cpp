// The kernel's SHA-1 (EmvHash and the byte stream shs_*) and its CRC copies.
#include <gtest/gtest.h>

#include <random>

#include "crypto/oracle.h"
#include "nalvo/crypto.h"
#include "support/hex.h"

namespace {
using testsupport::toHex;

TEST(KernelHash, EmptyMessage) {
    u8 out[20];
    EmvHash(nullptr, 0, out);
    EXPECT_EQ(toHex(out, 20), toHex(testsupport::fromHex("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709")));
}

TEST(KernelHash, EmvHashAndTheStreamAgreeWithOpenSslAtEveryLength) {
    std::mt19937 rng(61);
    oracle::Bytes data = oracle::randomBytes(rng, 200);
    SHS_INFO info;
    shs_init(&info);
    for (std::size_t len = 0; len <= data.size(); ++len) {
        oracle::Bytes part(data.begin(), data.begin() + len), expected = oracle::sha1(part);
        u8 out[20];
        EmvHash(data.data(), u32(len), out);
        ASSERT_EQ(toHex(out, 20), toHex(expected)) << len;
        // shs_hash leaves the context ready, so the same one is reused for every length.
        for (u8 b : part) shs_process(&info, b);
        shs_hash(&info, out);
        ASSERT_EQ(toHex(out, 20), toHex(expected)) << len;
    }
}

TEST(KernelHash, CrcCopiesGiveTheCheckValues) {
    const u8 check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(sdkMathCRC16(check, 9, 0) & 0xFFFF, 0x31C3);
    EXPECT_EQ(sdkMathCRC32(check, 9, 0), 0xCBF43926u);
    EXPECT_EQ(sdkMathCRC32(nullptr, 9, 0), 0u);
}
}  // namespace
