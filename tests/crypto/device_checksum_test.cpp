// CRC-16, CRC-32, LRC and LRCF of the device library: check values, split
// data, the eight-byte path against the byte path, and the null cases.
#include <gtest/gtest.h>

#include <random>

#include "crypto/oracle.h"
#include "tarvix/crypto.h"

namespace {
const u8 kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Checksum, CrcCheckValues) {
    EXPECT_EQ(sdkMathCRC16(kCheck, 9, 0) & 0xFFFF, 0x31C3);
    EXPECT_EQ(sdkMathCRC16(kCheck, 9, 0xFFFF) & 0xFFFF, 0x29B1);
    EXPECT_EQ(MathCRC16(kCheck, 9, 0), sdkMathCRC16(kCheck, 9, 0));
    EXPECT_EQ(sdkMathCRC32(kCheck, 9, 0), 0xCBF43926u);
    EXPECT_EQ(MathCRC32(kCheck, 9, 0), 0xCBF43926u);
}

TEST(Checksum, CrcEdgeCases) {
    EXPECT_EQ(sdkMathCRC16(kCheck, 0, 0x1234), 0x1234) << "no data: the initial value";
    EXPECT_EQ(sdkMathCRC16(nullptr, 9, 0x1234), 0);
    EXPECT_EQ(sdkMathCRC32(nullptr, 9, 0), 0u);
    EXPECT_EQ(sdkMathCRC32(kCheck, 0, 0), 0u);
}

// Each CRC continued from its value over the first part, at every cut of 100 random bytes (the
// eight-byte steps land at every offset), equals the CRC of the whole; one byte a call runs the
// byte path only and must agree with the eight-byte path.
TEST(Checksum, CrcsContinueOverSplitDataAtEveryCut) {
    struct Crc {
        const char* name;
        u32 (*fn)(const u8*, u32, u32);
    } crcs[] = {{"crc16", [](const u8* d, u32 n, u32 v) { return u32(sdkMathCRC16(d, n, u16(v))) & 0xFFFF; }},
                {"crc32", [](const u8* d, u32 n, u32 v) { return sdkMathCRC32(d, n, v); }}};
    std::mt19937 rng(41);
    oracle::Bytes data = oracle::randomBytes(rng, 100);
    for (const Crc& c : crcs) {
        const u32 whole = c.fn(data.data(), 100, 0);
        for (u32 cut = 0; cut <= 100; ++cut) {
            const u32 first = c.fn(data.data(), cut, 0);
            EXPECT_EQ(c.fn(data.data() + cut, 100 - cut, first), whole) << c.name << " cut " << cut;
        }
        u32 bytewise = 0;
        for (u8 b : data) bytewise = c.fn(&b, 1, bytewise);
        EXPECT_EQ(bytewise, whole) << c.name;
    }
    EXPECT_EQ(sdkMathCRC32(kCheck + 4, 5, sdkMathCRC32(kCheck, 4, 0)), 0xCBF43926u);
    EXPECT_EQ(sdkMathCRC16(kCheck + 4, 5, u16(sdkMathCRC16(kCheck, 4, 0))) & 0xFFFF, 0x31C3);
}

TEST(Checksum, Lrc) {
    const u8 d[] = {0x02, 0x00, 0x05, 0xFF};
    EXPECT_EQ(sdkMathLRC(d, 4), 0xF8);
    EXPECT_EQ(sdkMathLRC(d, 0), 0);
    EXPECT_EQ(sdkMathLRC(nullptr, 4), 0);
}

TEST(Checksum, LrcfKeepsTheMaskedBitsUnshifted) {
    struct Case {
        std::vector<u8> data;
        u8 out0, out1;
    } cases[] = {{{0xFF, 0x02}, 0x01, 0x00}, {{0x0F}, 0x03, 0x0C}, {{}, 0x00, 0x00}, {{0x80, 0x86}, 0x02, 0x04}};
    for (const auto& c : cases) {
        u8 out[2] = {0xAA, 0xAA};
        sdkMathLRCF(c.data.data(), s32(c.data.size()), out);
        EXPECT_EQ(out[0], c.out0);
        EXPECT_EQ(out[1], c.out1);
    }
}
}  // namespace
