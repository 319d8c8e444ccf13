// The kernel's DES pair gives the results of single DES and two-key TDEA.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crypto/oracle.h"
#include "nalvo/crypto.h"
#include "support/hex.h"

namespace {
using oracle::Bytes;
using testsupport::toHex;

// SingleDes works in place and encrypts on 1, decrypts on 0. The second call starts from the
// ciphertext left by the first, so a wrong encryption fails both checks.
TEST(KernelDes, SingleDesMatchesThePublishedVector) {
    Bytes key = testsupport::fromHex("0123456789ABCDEF");
    u8 block[8] = {0x4E, 0x6F, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74};
    SingleDes(block, key.data(), 1);
    EXPECT_EQ(toHex(block, 8), "3F A4 0E 8A 98 4D 48 15");
    SingleDes(block, key.data(), 0);
    EXPECT_EQ(toHex(block, 8), "4E 6F 77 20 69 73 20 74");
}

TEST(KernelDes, RandomBlocksAgreeWithOpenSsl) {
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        Bytes k8 = oracle::randomBytes(rng, 8), k16 = oracle::randomBytes(rng, 16), in = oracle::randomBytes(rng, 8);
        u8 b[8];
        std::memcpy(b, in.data(), 8);
        SingleDes(b, k8.data(), 1);
        ASSERT_EQ(toHex(b, 8), toHex(oracle::desEcb(k8, in, true)));
        // The block is loaded afresh, as SingleDes has overwritten it.
        std::memcpy(b, in.data(), 8);
        TripleDes(b, k16.data(), 0x80);  // any non-zero flag encrypts
        ASSERT_EQ(toHex(b, 8), toHex(oracle::desEcb(k16, in, true)));
        // b still holds the TDEA ciphertext, so flag 0 must bring back the input; this is the
        // check of two-key decryption.
        TripleDes(b, k16.data(), 0);
        ASSERT_EQ(toHex(b, 8), toHex(in));
    }
}
}  // namespace
