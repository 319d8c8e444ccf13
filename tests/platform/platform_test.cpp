// The host side of the platform seam: properties, sysroot paths, clocks, randomness, log file.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hosts/sysroot.h"

namespace {
using hosts::Sysroot;
using hosts::TempDir;

// The tagx line begins with the whole tag key, so a lookup that stopped at a matching prefix could
// mix the two up. The return value is the length without the terminator, 6 for QM_T20, and an
// absent key must also clear the T2 left in the buffer.
TEST(Platform, PropertiesComeFromBuildPropUnderTheSysroot) {
    Sysroot root;
    root.write("/system/build.prop",
               "# comment\nro.qmr.platform.tag=QM_T20\nro.product.model=T2\nro.qmr.platform.tagx=no\n");
    char value[32];
    EXPECT_EQ(platform::getProperty("ro.qmr.platform.tag", value, sizeof value), 6);
    EXPECT_STREQ(value, "QM_T20");
    EXPECT_EQ(platform::getProperty("ro.product.model", value, sizeof value), 2);
    EXPECT_STREQ(value, "T2");
    EXPECT_EQ(platform::getProperty("ro.absent", value, sizeof value), 0);
    EXPECT_STREQ(value, "");
}

TEST(Platform, PropertyValueIsCutToTheCallersBuffer) {
    Sysroot root;
    root.setProperty("long.value", "0123456789");
    char value[5];
    // Five bytes hold four characters and the terminator, so the result is the stored length, not
    // the ten characters of the full value.
    EXPECT_EQ(platform::getProperty("long.value", value, sizeof value), 4);
    EXPECT_STREQ(value, "0123");
}

TEST(Platform, MissingBuildPropGivesEmptyValues) {
    Sysroot root;
    // Prefilled so that an empty string can only come from the call itself writing the terminator.
    char value[8] = "junk";
    EXPECT_EQ(platform::getProperty("ro.qmr.platform.tag", value, sizeof value), 0);
    EXPECT_STREQ(value, "");
}

TEST(Platform, FixedPathsResolveUnderTheSysroot) {
    Sysroot root;
    platform::FixedPath p("/dev/ttyMT1");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(std::string(p.c_str()), root.at("/dev/ttyMT1").string());
    // A path that does not fit has to fail outright, because a shortened one would name a
    // different file.
    char tiny[4];
    EXPECT_FALSE(platform::resolvePath("/dev/ttyMT1", tiny, sizeof tiny));
}

TEST(Platform, TestClockMovesOnlyBySleepsAndIdlePolls) {
    platform::testclock::enable(true);
    struct timeval a {
    }, b{};
    platform::wallClock(&a);
    platform::sleepMs(10000);
    platform::idlePoll();
    platform::settleUs(2000);
    platform::wallClock(&b);
    // The microsecond difference may be negative and the seconds make up for it: from 5.999 s to
    // 16.002 s gives 11000 - 997 = 10003.
    long long ms = (b.tv_sec - a.tv_sec) * 1000LL + (b.tv_usec - a.tv_usec) / 1000;
    // 10000 from the sleep, 2 from the 2000 microsecond settle and 1 from the idle poll.
    EXPECT_EQ(ms, 10003);
    platform::testclock::enable(false);
}

// The settle wait never ends before its time, however short, and hands the thread back with the
// timer slack it had.
TEST(Platform, SettleWaitLastsAtLeastItsTimeAndKeepsTheThreadsSlack) {
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    for (std::uint32_t us : {0u, 10u, 500u, 3000u}) {
        const auto t0 = std::chrono::steady_clock::now();
        platform::settleUs(us);
        // The cast drops fractions of a microsecond, so rounding can't make a wait that ended
        // early pass.
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_GE(took.count(), static_cast<long long>(us)) << us;
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), slack) << us;
    }
}

TEST(Platform, SetWallClockMovesOnlyThisProcessView) {
    struct timeval target {
        1700000000, 0
    };
    ASSERT_EQ(platform::setWallClock(&target), 0);
    EXPECT_NEAR(static_cast<double>(platform::wallSeconds()), 1700000000.0, 5.0);
    struct timeval real {};
    gettimeofday(&real, nullptr);
    // Read straight from the system, this clock must still be over a day past the target; had the
    // call moved it, the two would be seconds apart.
    EXPECT_GT(real.tv_sec, 1700000000 + 86400);
    // Undo the shift for the other tests of this process.
    ASSERT_EQ(platform::setWallClock(&real), 0);
}

TEST(Platform, RandomBytesFillTheBuffer) {
    unsigned char a[64] = {}, b[64] = {};
    ASSERT_TRUE(platform::randomBytes(a, sizeof a));
    ASSERT_TRUE(platform::randomBytes(b, sizeof b));
    // Untouched buffers would both be zero and compare equal, while two random draws of 64 bytes
    // practically never match.
    EXPECT_NE(0, std::memcmp(a, b, sizeof a));
}

TEST(Platform, LogLinesAppendToTheLogFile) {
    TempDir dir;
    auto file = dir.path() / "log.txt";
    setenv("TARVIX_LOG_FILE", file.c_str(), 1);
    platform::logWrite("first\n");
    // No newline here, yet the expected text ends in one, and the first line's own newline is not
    // doubled.
    platform::logWrite("second");
    unsetenv("TARVIX_LOG_FILE");
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "D/Debug: first\nD/Debug: second\n");
}

}  // namespace
