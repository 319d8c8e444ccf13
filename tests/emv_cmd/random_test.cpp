// The default random slot and the bounded draw built on it.
#include <gtest/gtest.h>

#include <deque>

#include "emv_cmd/cmd_fixture.h"

namespace emvtest {
namespace {

std::deque<u32> gDraws;
// Serves one queued value per 4-byte request, high byte first. An empty queue or another length
// gives -2, which SlotFailureIsReturned relies on.
s32 scriptedRand(u8* out, u32 n) {
    if (gDraws.empty() || n != 4) return -2;
    const u32 v = gDraws.front();
    gDraws.pop_front();
    out[0] = static_cast<u8>(v >> 24);
    out[1] = static_cast<u8>(v >> 16);
    out[2] = static_cast<u8>(v >> 8);
    out[3] = static_cast<u8>(v);
    return 0;
}

TEST(Random, CountOf256Writes256Bytes) {
    std::vector<u8> buf(258, 0xA5);
    ASSERT_EQ(GetRand(buf.data(), 256), 0);
    EXPECT_EQ(buf[256], 0xA5);
    int same = 0;
    // Random bytes equal the fill value about once in 256, so 16 matches would mean unwritten
    // memory.
    for (int i = 0; i < 256; ++i) same += buf[i] == 0xA5;
    EXPECT_LT(same, 16);  // the bytes were written
}

class BoundedDraw : public CmdFixture {
protected:
    void SetUp() override {
        CmdFixture::SetUp();
        _gtEmvCallback.EmvCbGetRand = scriptedRand;
        gDraws.clear();
    }
};

// The limit 99 is inclusive. 0xFFFFFFF0 is 4294967280 and is rejected, 4294967199 gives 99, and
// the 7 left in the queue proves that exactly two draws were made.
TEST_F(BoundedDraw, DrawsAboveTheLastWholeRangeAreRejected) {
    // Range 100: 4294967200 and above would favour the low values.
    gDraws = {0xFFFFFFF0u, 4294967199u, 7};
    u32 v = 0;
    ASSERT_EQ(GenRandValue(&v, 99), 0);
    EXPECT_EQ(v, 4294967199u % 100);
    EXPECT_EQ(gDraws.size(), 1u);
}

// A limit of 0xFFFFFFFF plus one wraps to 0 in 32 bits, so the draw must come back unreduced.
TEST_F(BoundedDraw, FullRangeAndZeroRangeDoNotDivideByZero) {
    gDraws = {0xDEADBEEFu, 0x12345678u};
    u32 v = 0;
    ASSERT_EQ(GenRandValue(&v, 0xFFFFFFFFu), 0);
    EXPECT_EQ(v, 0xDEADBEEFu);
    ASSERT_EQ(GenRandValue(&v, 0), 0);
    EXPECT_EQ(v, 0u);
}

TEST_F(BoundedDraw, SlotFailureIsReturned) {
    u32 v = 0;
    EXPECT_EQ(GenRandValue(&v, 99), -2);
}

}  // namespace
}  // namespace emvtest
