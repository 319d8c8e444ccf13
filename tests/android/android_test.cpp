// The Android platform code on the host: properties from a stand-in of bionic's property
// service, fixed paths left as they are, log lines handed to liblog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

// Bionic's property service, as a table: a value of PROP_VALUE_MAX - 1 characters, the longest there is.
extern "C" int __system_property_get(const char* name, char* value) {
    static const std::string longest(91, 'x');
    const char* v = std::strcmp(name, "ro.product.model") == 0 ? "T1-Pro"
                    : std::strcmp(name, "ro.long") == 0        ? longest.c_str()
                                                               : "";
    std::strcpy(value, v);
    return int(std::strlen(v));
}

namespace {

TEST(AndroidPlatform, PropertiesAreCopiedWholeTruncatedOrEmpty) {
    char out[92];
    EXPECT_EQ(platform::getProperty("ro.product.model", out, sizeof out), 6);
    EXPECT_STREQ(out, "T1-Pro");
    // The longest value fits a buffer of PROP_VALUE_MAX; a smaller one gets a NUL-ended prefix.
    EXPECT_EQ(platform::getProperty("ro.long", out, sizeof out), 91);
    EXPECT_EQ(std::string(out), std::string(91, 'x'));
    char small[5];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(platform::getProperty("ro.product.model", small, sizeof small), 4);
    EXPECT_STREQ(small, "T1-P");
    std::strcpy(out, "stale");
    EXPECT_EQ(platform::getProperty("ro.absent", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(platform::getProperty("ro.product.model", nullptr, 8), 0);
}

// A device's fixed paths are real ones: no host sysroot moves them.
TEST(AndroidPlatform, FixedPathsStandAsTheyAre) {
    setenv("TARVIX_SYSROOT", "/tmp/not-used", 1);
    platform::FixedPath p("/dev/ttyMT1");
    unsetenv("TARVIX_SYSROOT");
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.c_str(), "/dev/ttyMT1");
    char tiny[8];
    EXPECT_FALSE(platform::resolvePath("/dev/ttyMT1", tiny, sizeof tiny));
}

TEST(AndroidPlatform, LogLinesGoToLiblogOrToATestSink) {
    std::string got;
    platform::setLogSink([](const char* line, void* ctx) { *static_cast<std::string*>(ctx) += line; }, &got);
    platform::logWrite("to the sink");
    platform::setLogSink(nullptr, nullptr);
    EXPECT_EQ(got, "to the sink");
    platform::logWrite("to liblog");  // the host's liblog has no log daemon: it must just return
    EXPECT_EQ(got, "to the sink");
}

}  // namespace
