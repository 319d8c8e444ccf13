// Debug log of the kernel: switched by its terminal parameter, 20 bytes per dump line.
#include <gtest/gtest.h>

#include <vector>

#include "nalvo/debug.h"
#include "support/log_capture.h"

namespace dbg {
// Checks the kernel's debug calls with the switch off and on, reading the lines from a LogCapture.
// The switch keeps its value between tests, so each one sets it through a Switch object that turns
// it off again on leaving.
void setKernelDebugSwitch(unsigned char on);
}

namespace {
using testsupport::LogCapture;

struct Switch {
    explicit Switch(unsigned char on) { dbg::setKernelDebugSwitch(on); }
    ~Switch() { dbg::setKernelDebugSwitch(0); }
};

TEST(KernelDebugLog, SilentWhileTheSwitchIsOff) {
    Switch off(0);
    LogCapture log;
    unsigned char d[3] = {1, 2, 3};
    sdkPrintfDebug("x");
    sdkPrintfDebugHex(d, 3);
    sdkPrintfDebugHexMsg("t", d, 3);
    EXPECT_TRUE(log.lines().empty());
}

TEST(KernelDebugLog, DumpLinesHoldTwentyBytes) {
    Switch on(1);
    LogCapture log;
    std::vector<unsigned char> d(45, 0xAB);
    sdkPrintfDebugHexMsg("GPO", d.data(), 45);
    // One title line, then 45 bytes as 20, 20 and 5; a full line is 20 times 3, or 60 characters.
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0], "[Len=45]GPO");
    EXPECT_EQ(log.lines()[1].size(), 60u);
    EXPECT_EQ(log.lines()[3], "AB AB AB AB AB ");
}

TEST(KernelDebugLog, FormatsText) {
    Switch on(1);
    LogCapture log;
    sdkPrintfDebug("tag %04X", 0x9F02);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "tag 9F02");
}

}  // namespace
