// Debug log of the device library: level switch, line format, dump widths.
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-security"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "tarvix/debug.h"

namespace {
using testsupport::LogCapture;

// Drives the device library's debug calls at levels 0, 1 and 2 and checks the lines that a
// LogCapture collects meanwhile. The level outlives the call that sets it, so each test first
// declares a Level, whose destructor puts it back to 0 even when an ASSERT leaves the test early.
// The exact line sizes rest on counting(), whose bytes show their own offset.
struct Level {
    ~Level() { sdkShowLog(0); }
};

// Byte i holds i, so the start of a dump line tells which offset it came from.
std::vector<unsigned char> counting(int n) {
    std::vector<unsigned char> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i);
    return v;
}

TEST(DeviceDebugLog, SilentAtLevelZero) {
    Level restore;
    LogCapture log;
    sdkShowLog(0);
    sdkDebug("x=%d", 1);
    auto d = counting(4);
    sdkDebugHex(d.data(), 4);
    sdkDebugHexMsg("t", d.data(), 4);
    EXPECT_TRUE(log.lines().empty());
}

TEST(DeviceDebugLog, FormatsTextAtLevelOneAndIgnoresEmptyFormat) {
    Level restore;
    LogCapture log;
    sdkShowLog(1);
    sdkDebug("a=%d b=%s", 7, "z");
    sdkDebug("%s", "");
    const char* empty = "";
    // An empty format leaves no line, while "%s" with an empty argument leaves an empty one: three
    // calls, two lines.
    sdkDebug(empty);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "a=7 b=z");
    EXPECT_EQ(log.lines()[1], "");
}

TEST(DeviceDebugLog, LongLineIsCutToTheBufferNotOverrun) {
    Level restore;
    LogCapture log;
    sdkShowLog(1);
    std::string big(5000, 'q');
    sdkDebug("%s", big.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].size(), 1024u);
}

TEST(DeviceDebugLog, HexDumpOf120BytesIsThreeLinesOf50_50_20) {
    Level restore;
    LogCapture log;
    sdkShowLog(1);
    auto d = counting(120);
    sdkDebugHex(d.data(), 120);
    ASSERT_EQ(log.lines().size(), 3u);
    // Each byte takes two digits and a space: 50 bytes make 150 characters, the last 20 make 60.
    EXPECT_EQ(log.lines()[0].size(), 150u);
    EXPECT_EQ(log.lines()[1].size(), 150u);
    EXPECT_EQ(log.lines()[2].size(), 60u);
    EXPECT_EQ(log.lines()[0].substr(0, 9), "00 01 02 ");
    // The third line starts at byte 100, which is 0x64.
    EXPECT_EQ(log.lines()[2].substr(0, 6), "64 65 ");
}

TEST(DeviceDebugLog, ZeroLengthDumpWritesNothing) {
    Level restore;
    LogCapture log;
    sdkShowLog(2);
    auto d = counting(3);
    sdkDebugHex(d.data(), 0);
    // A null pointer writes nothing even with a length above zero.
    sdkDebugHex(nullptr, 5);
    EXPECT_TRUE(log.lines().empty());
}

TEST(DeviceDebugLog, TitledDumpOnlyFromLevelTwo) {
    Level restore;
    LogCapture log;
    auto d = counting(2);
    sdkShowLog(1);
    sdkDebugHexMsg("Send Data =", d.data(), 2);
    EXPECT_TRUE(log.lines().empty());
    sdkShowLog(2);
    sdkDebugHexMsg("Send Data =", d.data(), 2);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "[Len=2]Send Data =");
    EXPECT_EQ(log.lines()[1], "00 01 ");
}

}  // namespace
