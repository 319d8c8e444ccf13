// The native quick-starts of examples/ and the simulator's terminal set-up they rely on: the programs run
// as a developer runs them, against the tarvix-spsim program on a sysroot it laid out itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "hosts/sysroot.h"
#include "tarvix/link.h"

namespace tooltest {
namespace {

namespace fs = std::filesystem;
// Resolved once, before the tests run: program() takes the simulator from the host's own build
// when TARVIX_NATIVE_BUILD_DIR is set, so in a cross run it starts without the emulator.
const std::string kSim = program("tarvix-spsim");

// A sysroot with nothing in it but what the simulator makes, and the simulator serving it.
class BareTerminal : public ::testing::Test {
protected:
    // The cards travel in the child's environment. Waiting for "ready" matters because the tests
    // read the sysroot's files or start a second program as soon as this returns.
    void start(const std::string& cards) {
        sim = std::make_unique<Child>(kSim, std::vector<std::string>{"--sysroot", root.root().string()},
                                      std::vector<std::string>{"TARVIX_SIM_CARDS=" + cards});
        ASSERT_TRUE(sim->waitOut("ready"));
    }
    void TearDown() override {
        // A test that stopped the simulator itself resets sim, and this is skipped. Otherwise
        // stop() sends SIGTERM, and status 0 means the simulator handled it and left by itself;
        // death by the signal would read 128 + 15 = 143.
        if (sim) {
            EXPECT_EQ(sim->stop().exit, 0);
        }
    }
    // Declared before sim and so destroyed after it: the simulator's process has ended by the time
    // its sysroot goes.
    hosts::Sysroot root;
    std::unique_ptr<Child> sim;
};

TEST_F(BareTerminal, SimulatorLaysOutTheLockNodeAndThePlatformLine) {
    start("slot0=emv");
    EXPECT_TRUE(fs::is_regular_file(root.at("/dev/share_int_dev")));
    EXPECT_EQ(root.read("/system/build.prop"), "ro.qmr.platform.tag=qmrpt002\n");
    // waitOut() reads stdout alone, so the message on stderr is in hand only once stop() has
    // drained both pipes.
    const Outcome o = sim->stop();
    sim.reset();
    EXPECT_NE(o.err.find("build.prop had no ro.qmr.platform.tag line: wrote ro.qmr.platform.tag=qmrpt002"),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(fs::exists(root.at("/dev/share_int_dev"))) << "the node stays: a process may still hold it";
}

struct PropCase {
    const char* name;
    const char* before;
    const char* after;
    bool said;
};

class PlatformLine : public ::testing::TestWithParam<PropCase> {};

TEST_P(PlatformLine, AddedOnlyWhenNoLineSetsTheTag) {
    const PropCase& c = GetParam();
    hosts::Sysroot root;
    root.write("/system/build.prop", c.before);
    Child sim(kSim, {"--sysroot", root.root().string()});
    ASSERT_TRUE(sim.waitOut("ready"));
    EXPECT_EQ(root.read("/system/build.prop"), c.after);
    const Outcome o = sim.stop();
    EXPECT_EQ(o.err.find("wrote ro.qmr.platform.tag") != std::string::npos, c.said) << o.err;
}

// The first row has no newline at its end, so the simulator must supply one or the two lines would
// run together. The last row holds the tag's name inside a longer one, where a plain substring
// search would wrongly add nothing.
const PropCase kProps[] = {
    {"OtherLinesKeptAndTheLineAdded", "ro.product.model=Q52M", "ro.product.model=Q52M\nro.qmr.platform.tag=qmrpt002\n",
     true},
    {"TagOfTheDeveloperKept", "ro.qmr.platform.tag=qmrpt009\n", "ro.qmr.platform.tag=qmrpt009\n", false},
    {"ALineThatOnlyLooksLikeItIsNotOne", "xro.qmr.platform.tag=qmrpt009\n",
     "xro.qmr.platform.tag=qmrpt009\nro.qmr.platform.tag=qmrpt002\n", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, PlatformLine, ::testing::ValuesIn(kProps),
                         [](const auto& info) { return std::string(info.param.name); });

// Two processes against one simulator: while this one holds the process lock through the library, the
// tool waits for it, and goes on once it is released.
TEST_F(BareTerminal, SecondProcessWaitsForTheLockOfTheFirst) {
    start("slot0=emv");
    ASSERT_EQ(sdkProcessLock(), 0);
    Child beep(program("tarvix"), {"beep"});
    Child device(program("tarvix-example-device"), {});
    // Gives false when beep's stderr ends without the message, so a tool that ignored the lock
    // fails the test instead of hanging it. The lock must be released before finish(), which waits
    // for an exit that beep cannot reach while this process holds the lock.
    const bool waited = beep.waitErr("tarvix: waiting for the process lock");
    sdkProcessUnlock();
    EXPECT_TRUE(waited);
    const Outcome b = beep.finish();
    EXPECT_EQ(b.exit, 0) << b.err;
    const Outcome d = device.finish();
    EXPECT_EQ(d.exit, 0) << d.err;
}

struct ExampleCase {
    const char* name;
    const char* cards;
    const char* program;
    std::vector<std::string> args;
    int exit;
    std::vector<std::string> out;  // each expected within stdout
    const char* err;               // expected within stderr
};

class Examples : public BareTerminal, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(Examples, RunAsTheReadmeSays) {
    const ExampleCase& c = GetParam();
    start(c.cards);
    const Outcome o = run(program(c.program), c.args);
    EXPECT_EQ(o.exit, c.exit) << o.out << o.err;
    for (const auto& s : c.out) EXPECT_NE(o.out.find(s), std::string::npos) << s << "\n" << o.out << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
}

// In the approved row TSI E8 is 1110 1000: offline data authentication, cardholder verification,
// card and terminal risk management were performed, issuer authentication was not, as fits an
// offline payment. In the declined row the fourth TVR byte is 80, the bit for an amount over the
// floor limit. The slot1 rows put the card where the examples do not look.
const ExampleCase kExamples[] = {
    {"DeviceSelectsThePaymentDirectory",
     "slot0=emv",
     "tarvix-example-device",
     {},
     0,
     {"library V4.1.6_R", "firmware SPSIM-", "ATR of 18 bytes", "SELECT 1PAY.SYS.DDF01: SW 90 00"},
     ""},
    {"PaymentIsApprovedOfflineWithThePin",
     "slot0=emv-pay:pay_offline",
     "tarvix-example-pay",
     {"8.00"},
     0,
     {"card 476173...", "EmvTrans: 0 success, result 40 approved, TVR 0000000000, TSI E800"},
     ""},
    {"AboveTheFloorLimitTheCardDeclines",
     "slot0=emv-pay:pay_decline",
     "tarvix-example-pay",
     {"25.00"},
     1,
     {"EmvTrans: 0 success, result 00 declined, TVR 0000008000"},
     ""},
    {"PaymentWithoutACardSaysSo", "slot1=emv", "tarvix-example-pay", {"8.00"}, 1, {}, "no CA key in"},
    {"NoCardInTheSlotIsNamed", "slot1=emv", "tarvix-example-device", {}, 1, {}, "sdkIccReset: -12"},
};
INSTANTIATE_TEST_SUITE_P(Cases, Examples, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

// The Java examples of the jar, run as the README runs them, with nothing on stdin: every question of
// the payment takes its default (the card confirmed, PIN 1234).
struct JavaCase {
    const char* name;
    const char* cards;
    std::vector<std::string> args;
    std::vector<std::string> out;
};

class JavaExamples : public BareTerminal, public ::testing::WithParamInterface<JavaCase> {};

TEST_P(JavaExamples, RunAsTheReadmeSays) {
    const JavaCase& c = GetParam();
    start(c.cards);
    // exec puts the JVM in the shell's place, so the status that comes back is the JVM's own. The
    // parts are joined without quoting: no argument or build path may hold a space or a shell
    // character.
    std::string line =
        "exec java -Djava.library.path=" + buildDir() + "/lib -cp " + buildDir() + "/java/tarvix-sdk.jar";
    for (const auto& a : c.args) line += " " + a;
    // The shell is not a program of the build, so Child starts it without the emulator prefix; the
    // JVM inherits the jvmEnv() entries from it through exec.
    const Outcome o = run("/bin/sh", {"-c", line + " < /dev/null"}, jvmEnv());
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    for (const auto& s : c.out) EXPECT_NE(o.out.find(s), std::string::npos) << s << "\n" << o.out << o.err;
}

const JavaCase kJava[] = {
    {"DeviceInfo",
     "slot0=emv",
     {"com.pos.example.DeviceInfo"},
     {"sdkSysInit: 0 (success)", "platform tag: 2", "firmware version: SPSIM-"}},
    {"PayContact",
     "slot0=emv-pay:pay_offline",
     {"com.pos.example.Pay", "contact", "8.00"},
     {"sdkIccReset: 0 (success)", "sdkEmvTrans: 0 (success)", "outcome: approved"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, JavaExamples, ::testing::ValuesIn(kJava),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tooltest
