// The tarvix-spsim program's start: clear failures, one simulator per link, only its own link removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "hosts/sysroot.h"

namespace tooltest {
namespace {

namespace fs = std::filesystem;
// Starts the simulator program itself as a child and checks what it does to the link in its
// sysroot. The table covers starts that must fail with a message, and the single tests cover the
// life of the link: made at start, kept from a second simulator, removed at stop. Tests that need
// a running simulator first wait for "ready" on its stdout. In those tests the Child is declared
// after the sysroot, so it is stopped before the folder goes.
const std::string kSim = program("tarvix-spsim");

struct StartCase {
    const char* name;
    // Lays out the sysroot and returns the arguments.
    std::function<std::vector<std::string>(const hosts::Sysroot&)> setUp;
    std::vector<std::string> env;
    int exit;
    const char* err;
};

class SpsimStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(SpsimStart, FailsClearlyAndTouchesNothing) {
    hosts::Sysroot root;
    const StartCase& c = GetParam();
    const Outcome o = run(kSim, c.setUp(root), c.env);
    EXPECT_EQ(o.exit, c.exit) << o.out << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("ready"), std::string::npos) << "never ready without a link";
}

std::vector<std::string> withSysroot(const hosts::Sysroot& r) { return {"--sysroot", r.root().string()}; }

const StartCase kStarts[] = {
    {"FileInTheWayOfTheLink",
     [](const hosts::Sysroot& r) {
         r.write("/dev/ttyMT1", "a file");
         return withSysroot(r);
     },
     {},
     1,
     "/dev/ttyMT1 exists and is not a link"},
    {"SysrootMissing",
     [](const hosts::Sysroot& r) {
         return std::vector<std::string>{"--sysroot", (r.root() / "absent").string()};
     },
     {},
     1,
     "absent: No such file or directory"},
    {"SysrootIsAFile",
     [](const hosts::Sysroot& r) {
         r.write("/plain", "x");
         return std::vector<std::string>{"--sysroot", r.at("/plain").string()};
     },
     {},
     1,
     "is not a folder"},
    {"SysrootUnwritable",
     [](const hosts::Sysroot&) {
         // Folders cannot be created in /proc even by root, so the case also holds where the tests
         // run as root and file permissions would not stop them.
         return std::vector<std::string>{"--sysroot", "/proc"};
     },
     {},
     1,
     "cannot create /proc/dev"},
    {"UnknownCardKind",
     withSysroot,
     {"TARVIX_SIM_CARDS=slot0=emv,slot1=bogus"},
     1,
     "cannot use 'slot1=bogus' (places slot0..slot3 and field, kinds emv, scripted, idcard, thaiid, "},
    {"UnknownOption",
     [](const hosts::Sysroot&) { return std::vector<std::string>{"--fast"}; },
     {},
     2,
     "unknown argument '--fast'"},
    {"PortNotANumber",
     [](const hosts::Sysroot& r) {
         auto a = withSysroot(r);
         a.insert(a.end(), {"--host-socket", "x"});
         return a;
     },
     {},
     2,
     "--host-socket 'x' is not a port"},
    {"BaudOutOfRange",
     [](const hosts::Sysroot& r) {
         auto a = withSysroot(r);
         a.insert(a.end(), {"--baud", "100"});
         return a;
     },
     {},
     2,
     "--baud '100' is not a bit rate 300..4000000"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpsimStart, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Spsim, FileInTheWayIsLeftAsItWas) {
    hosts::Sysroot root;
    root.write("/dev/ttyMT1", "a file");
    EXPECT_EQ(run(kSim, withSysroot(root)).exit, 1);
    EXPECT_EQ(root.read("/dev/ttyMT1"), "a file");
}

TEST(Spsim, HelpListsEveryOptionAndCardKind) {
    const Outcome o = run(kSim, {"--help"});
    EXPECT_EQ(o.exit, 0);
    for (const char* word : {"--sysroot", "--link", "--host-socket", "--baud", "TARVIX_SIM_CARDS", "slot0", "field",
                             "  emv ", "  scripted ", "  idcard ", "  thaiid ", "  mifare1k ", "tarvix icc insert"})
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
}

// The pace and the faults are two layers of the one line: a paced simulator with faults starts,
// draws its faults and still answers the tool.
TEST(Spsim, PacedLineCombinesWithFaults) {
    hosts::Sysroot root;
    auto args = withSysroot(root);
    args.insert(args.end(), {"--baud", "460800", "--faults", "0.2,late,split", "--seed", "5"});
    Child sim(kSim, args);
    ASSERT_TRUE(sim.waitOut("ready"));
    root.setProperty("ro.qmr.platform.tag", "qmrpt002");
    EXPECT_EQ(run(program("tarvix"), {"ping"}).exit, 0);
    const Outcome o = sim.stop();
    EXPECT_EQ(o.exit, 0);
    EXPECT_NE(o.out.find("faults rate 0.2 kinds late,split seed 5"), std::string::npos) << o.out;
}

TEST(Spsim, SecondSimulatorOnTheSameLinkIsRefused) {
    hosts::Sysroot root;
    const fs::path link = root.at("/dev/ttyMT1");
    Child first(kSim, withSysroot(root));
    ASSERT_TRUE(first.waitOut("ready"));
    const fs::path pts = fs::read_symlink(link);

    const Outcome second = run(kSim, withSysroot(root));
    EXPECT_EQ(second.exit, 1);
    EXPECT_NE(second.err.find("another tarvix-spsim (pid " + std::to_string(first.pid()) + ")"), std::string::npos)
        << second.err;
    EXPECT_EQ(fs::read_symlink(link), pts) << "the first simulator keeps its link";
    root.setProperty("ro.qmr.platform.tag", "qmrpt002");
    EXPECT_EQ(run(program("tarvix"), {"ping"}).exit, 0) << "and still answers";

    EXPECT_EQ(first.stop().exit, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "its own link goes with it";
    EXPECT_FALSE(fs::exists(root.at("/dev/ttyMT1.lock")));
    Child again(kSim, withSysroot(root));
    EXPECT_TRUE(again.waitOut("ready")) << "the link is free again";
}

TEST(Spsim, LinkItDidNotMakeIsNotRemoved) {
    hosts::Sysroot root;
    const fs::path link = root.at("/dev/ttyMT1");
    Child sim(kSim, withSysroot(root));
    ASSERT_TRUE(sim.waitOut("ready"));
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    EXPECT_EQ(sim.stop().exit, 0);
    EXPECT_EQ(fs::read_symlink(link), fs::path("/dev/null"));
}

TEST(Spsim, StaleLinkOfAStoppedSimulatorIsReplaced) {
    hosts::Sysroot root;
    const fs::path link = root.at("/dev/ttyMT1");
    fs::create_directories(link.parent_path());
    fs::create_symlink("/dev/pts/nonexistent", link);
    Child sim(kSim, withSysroot(root));
    ASSERT_TRUE(sim.waitOut("ready"));
    EXPECT_NE(fs::read_symlink(link), fs::path("/dev/pts/nonexistent"));
}

}  // namespace
}  // namespace tooltest
