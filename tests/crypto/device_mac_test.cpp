// The device library's DES MACs against ISO 9797-1 computed with OpenSSL, and
// the relations between the four methods that callers depend on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crypto/oracle.h"
#include "support/hex.h"
#include "tarvix/crypto.h"

namespace {
using oracle::Bytes;
using testsupport::toHex;
using MacFn = s32 (*)(const u8*, s32, const u8*, s32, u8*);

Bytes mac(MacFn fn, const Bytes& data, const Bytes& key) {
    Bytes out(8);
    EXPECT_EQ(fn(data.data(), s32(data.size()), key.data(), s32(key.size()), out.data()), 0);
    return out;
}

// Lengths on both sides of the 8-byte block edges: empty, partial, exact and one byte over.
const std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 64, 100};

// Algorithm 1 chains the blocks in CBC fashion and keeps the last cipher block. The key length
// decides whether each step is DES or TDEA.
TEST(Mac, MathMac1IsIsoAlgorithm1ForEveryKeyLength) {
    std::mt19937 rng(11);
    for (std::size_t keyLen : {8u, 16u, 24u}) {
        for (std::size_t len : kLengths) {
            Bytes key = oracle::randomBytes(rng, keyLen), data = oracle::randomBytes(rng, len);
            EXPECT_EQ(toHex(mac(MathMac1, data, key)), toHex(oracle::macAlg1(key, data))) << keyLen << "/" << len;
        }
    }
}

// Up to 8 bytes only the first key half counts, in one single DES. From 9 bytes on the second half
// joins in at the end, as Algorithm 3 prescribes. Exactly 8 bytes still takes the short way.
TEST(Mac, MathMac3IsIsoAlgorithm3AboveOneBlockAndSingleDesUpToIt) {
    std::mt19937 rng(12);
    for (std::size_t len : kLengths) {
        Bytes key = oracle::randomBytes(rng, 16), data = oracle::randomBytes(rng, len);
        Bytes k1(key.begin(), key.begin() + 8);
        Bytes expected = len > 8 ? oracle::macAlg3(key, data) : oracle::macAlg1(k1, data);
        EXPECT_EQ(toHex(mac(MathMac3, data, key)), toHex(expected)) << len;
    }
}

// 20 bytes make two full blocks and 4 bytes over. The full blocks are chained with single DES
// under the first 8 key bytes; the last block is encrypted with the whole 24-byte key instead.
TEST(Mac, MathMac3WithThreeKeysEndsWithThreeKeyTdea) {
    std::mt19937 rng(13);
    Bytes key = oracle::randomBytes(rng, 24), data = oracle::randomBytes(rng, 20);
    Bytes k1(key.begin(), key.begin() + 8);
    Bytes state = oracle::desEcb(k1, Bytes(data.begin(), data.begin() + 8), true);
    for (int j = 0; j < 8; ++j) state[j] ^= data[8 + j];
    state = oracle::desEcb(k1, state, true);
    // XORing only 4 bytes leaves the rest of the state as it is, the same as filling the last
    // block with zeros.
    for (int j = 0; j < 4; ++j) state[j] ^= data[16 + j];
    EXPECT_EQ(toHex(mac(MathMac3, data, key)), toHex(oracle::desEcb(key, state, true)));
}

// With an 8-byte key MathMac3 has no second key to finish with, so it matches MathMac1 at each
// length. With at most one block, the XOR of all blocks is that block itself, so MathMac2 and
// MathMac1 encrypt the same input.
TEST(Mac, MethodsAgreeWhereTheirConstructionsMeet) {
    std::mt19937 rng(14);
    for (std::size_t len : kLengths) {
        Bytes k8 = oracle::randomBytes(rng, 8), k16 = oracle::randomBytes(rng, 16);
        Bytes data = oracle::randomBytes(rng, len);
        EXPECT_EQ(toHex(mac(MathMac3, data, k8)), toHex(mac(MathMac1, data, k8))) << len;
        if (len <= 8) {
            EXPECT_EQ(toHex(mac(MathMac2, data, k16)), toHex(mac(MathMac1, data, k16))) << len;
        }
    }
}

TEST(Mac, MathMac2EncryptsTheXorOfAllBlocks) {
    std::mt19937 rng(15);
    Bytes key = oracle::randomBytes(rng, 16), data = oracle::randomBytes(rng, 21);
    Bytes r(8, 0);
    for (std::size_t i = 0; i < data.size(); ++i) r[i % 8] ^= data[i];
    EXPECT_EQ(toHex(mac(MathMac2, data, key)), toHex(oracle::desEcb(key, r, true)));
}

// The XOR of all blocks is written as 16 uppercase hex characters. The first 8 are encrypted as a
// block, the other 8 are XORed in, and the result is encrypted again. The MAC is the first 8 hex
// characters of that, so it is text and shows 4 of the 8 cipher bytes.
TEST(Mac, MathMac4FollowsItsHexadecimalSteps) {
    std::mt19937 rng(16);
    for (std::size_t len : kLengths) {
        Bytes key = oracle::randomBytes(rng, 16), data = oracle::randomBytes(rng, len);
        Bytes r(8, 0);
        for (std::size_t i = 0; i < data.size(); ++i) r[i % 8] ^= data[i];
        char hex[17];
        for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", r[i]);
        Bytes step = oracle::desEcb(key, Bytes(hex, hex + 8), true);
        for (int i = 0; i < 8; ++i) step[i] ^= u8(hex[8 + i]);
        step = oracle::desEcb(key, step, true);
        char expected[17];
        for (int i = 0; i < 8; ++i) std::snprintf(expected + 2 * i, 3, "%02X", step[i]);
        Bytes got = mac(MathMac4, data, key);
        EXPECT_EQ(std::string(got.begin(), got.end()), std::string(expected, 8)) << len;
    }
}

TEST(Mac, RefusedKeysAndArguments) {
    u8 key[32] = {}, data[16] = {}, out[8];
    for (MacFn fn : {MathMac1, MathMac2, MathMac3, MathMac4}) {
        // The MathMac functions report a bad key length with 1, whereas sdkMathMac reports bad
        // arguments with -1002.
        for (s32 keyLen : {0, 12, 32, -1}) EXPECT_EQ(fn(data, 16, key, keyLen, out), 1) << keyLen;
    }
    struct Case {
        const char* name;
        const u8* data;
        u8* out;
        const u8* key;
        s32 keyLen;
        s32 method;
    } cases[] = {{"null data", nullptr, out, key, 8, 0}, {"null out", data, nullptr, key, 8, 0},
                 {"null key", data, out, nullptr, 8, 0}, {"key of 12", data, out, key, 12, 1},
                 {"method 4", data, out, key, 16, 4},    {"method -1", data, out, key, 16, -1}};
    for (const auto& c : cases) EXPECT_EQ(sdkMathMac(c.data, 16, c.out, c.key, c.keyLen, c.method), -1002) << c.name;
}

// Methods 0 to 3 select MathMac1 to MathMac4. sdkMathMac takes the output before the key, while
// the MacFn functions take it last.
TEST(Mac, SdkMathMacDispatchesByMethod) {
    std::mt19937 rng(17);
    Bytes key = oracle::randomBytes(rng, 24), data = oracle::randomBytes(rng, 30);
    MacFn fns[] = {MathMac1, MathMac2, MathMac3, MathMac4};
    for (s32 method = 0; method < 4; ++method) {
        for (s32 keyLen : {8, 16, 24}) {
            Bytes k(key.begin(), key.begin() + keyLen), out(8);
            ASSERT_EQ(sdkMathMac(data.data(), s32(data.size()), out.data(), k.data(), keyLen, method), 0);
            EXPECT_EQ(toHex(out), toHex(mac(fns[method], data, k))) << method << "/" << keyLen;
        }
    }
}
}  // namespace
