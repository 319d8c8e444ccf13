// The bridge's default callbacks that answer without reaching Java.
#include <gtest/gtest.h>

#include "nalvo/emv_host.h"

namespace emvtest {
namespace {
// Mended: the bridge's default log sum answers 0 instead of leaving the caller's value.
TEST(DefaultCallbacks, SumLogByPanWritesZero) {
    u32 amount = 12345;
    EXPECT_EQ(GetSumLogByPAN(reinterpret_cast<const u8*>("\x47\x61"), 2, &amount), 0);
    EXPECT_EQ(amount, 0u);
}
}  // namespace
}  // namespace emvtest
