// The tarvix tool as a user runs it: the real binary against the virtual SP on a real pty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "hosts/virtual_terminal.h"
#include "simcards/readers.h"
#include "spsim/load.h"
#include "spsim/sim.h"

namespace tooltest {
namespace {

// Drives the tarvix command line end to end and checks exit codes, the split between stdout and
// stderr, and what reached the simulator. The fixture keeps the simulator in the test process,
// while each command runs as a separate process. State seen by a later command, such as an
// inserted card or an active boot loader, is thus the simulator's. Exit codes have fixed meanings
// here: 0 done, 1 refused by the device, card or file, 2 usage error, 3 no terminal reached. Tests
// that need a command stopped or blocked half-way hold it as a Child; the others run it to its
// end.
const std::string kTool = program("tarvix");

Outcome tarvix(const std::vector<std::string>& args) { return run(kTool, args); }

// Errors only on stderr, each line with the prefix; nothing of them on stdout.
void expectStreamsKept(const Outcome& o) {
    // rfind with position 0 tests for a leading prefix. An empty stream has no lines and passes,
    // so callers that expect a message must check for it themselves.
    std::istringstream err(o.err);
    for (std::string line; std::getline(err, line);) EXPECT_EQ(line.rfind("tarvix: ", 0), 0u) << line;
    std::istringstream out(o.out);
    for (std::string line; std::getline(out, line);) EXPECT_NE(line.rfind("tarvix: ", 0), 0u) << line;
}

// A terminal on platform tag 2 (the SP on UART dev/ttyMT1) with the virtual SP behind it.
class Tool : public ::testing::Test, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        describeBoard();
        ASSERT_TRUE(startSp()) << pty->error();
    }
    std::size_t requestsOf(std::uint8_t cls, std::uint8_t num) const {
        std::size_t n = 0;
        for (const auto& f : sim.requests()) n += f.size() >= 6 && f[3] == cls && f[4] == num ? 1 : 0;
        return n;
    }
    std::string file(const std::string& name, const std::string& content) const {
        std::string path = (root.root() / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

// One command line with its expected result. The two empty strings differ: an empty out accepts
// any stdout, an empty err demands that stderr is empty.
struct ToolCase {
    const char* name;
    std::vector<std::string> args;
    int exit;
    const char* out;  // expected within stdout ("" for any)
    const char* err;  // expected within stderr ("" for none at all)
};

class ToolLines : public Tool, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolLines, ExitCodeAndStreams) {
    const ToolCase& c = GetParam();
    const Outcome o = tarvix(c.args);
    EXPECT_EQ(o.exit, c.exit) << o.out << o.err;
    // Searching for an empty string always succeeds, which is how an empty out comes to mean
    // "any".
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    if (*c.err == '\0') {
        EXPECT_EQ(o.err, "");
    } else {
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    expectStreamsKept(o);
    if (c.exit == 2) {
        EXPECT_EQ(sim.requestCount(), 0u) << "a usage error reaches nothing";
    }
}

// The rows are grouped by how far a command gets: help, refused arguments, a good answer, then a
// refusal from the device, the card or a file. Slots show the difference: "x" is no number and
// exits 2 unsent, while 7 is a number and exits 1, because it is the reader that lacks the slot.
const ToolCase kLines[] = {
    // Help.
    {"HelpFlag", {"--help"}, 0, "usage: tarvix COMMAND", ""},
    {"HelpShortFlag", {"-h"}, 0, "icc [--slot N]", ""},
    {"HelpWord", {"help"}, 0, "exit codes: 0 done", ""},
    {"HelpOfACommand", {"help", "firmware"}, 0, "usage: tarvix firmware update FILE", ""},
    {"HelpFlagOfACommand", {"led", "--help"}, 0, "LED bits 0..3", ""},
    {"HelpOfAnUnknownCommand", {"help", "frob"}, 2, "", "tarvix: help: no command 'frob'"},
    // Usage errors name the argument.
    {"NoCommand", {}, 2, "", "tarvix: no command"},
    {"UnknownCommand", {"frob"}, 2, "", "tarvix: unknown command 'frob'"},
    {"BeepValuesNotNumbers", {"beep", "x", "y"}, 2, "", "tarvix: beep: FIRST 'x' is not a number"},
    {"BeepExtraArgument", {"beep", "1", "2", "3"}, 2, "", "unexpected argument '3'"},
    {"LedFlagsNotANumber", {"led", "zz", "on"}, 2, "", "tarvix: led: FLAGS 'zz' is not a number from 0 to 15"},
    {"LedFlagsAboveFourBits", {"led", "16", "on"}, 2, "", "FLAGS '16'"},
    {"LedStateUnknown", {"led", "1", "dim"}, 2, "", "state 'dim' is not one of on, off"},
    {"InfoExtraArgument", {"info", "extra"}, 2, "", "tarvix: info: unexpected argument 'extra'"},
    {"SlotNotANumber", {"thaiid", "--slot", "x"}, 2, "", "tarvix: thaiid: --slot 'x' is not a number"},
    {"SlotWithoutValue", {"icc", "reset", "--slot"}, 2, "", "--slot needs a value"},
    {"SlotTwice", {"icc", "--slot", "1", "--slot", "2", "reset"}, 2, "", "--slot given twice"},
    {"UnknownOption", {"icc", "--fast", "reset"}, 2, "", "unknown option '--fast'"},
    {"HexOddLength", {"icc", "apdu", "00A"}, 2, "", "HEX has an odd number of hexadecimal digits (3)"},
    {"HexBadDigit", {"icc", "apdu", "00G0"}, 2, "", "'G' is not a hexadecimal digit"},
    {"ApduWithoutHex", {"rf", "apdu"}, 2, "", "apdu needs HEX"},
    {"ResetWithExtra", {"icc", "reset", "00"}, 2, "", "unexpected argument '00'"},
    {"ClockDateShort", {"rtc", "set", "2030"}, 2, "", "YYYYMMDDhhmmss '2030' is not 14 digits"},
    {"FirmwareWithoutFile", {"firmware", "update"}, 2, "", "missing argument"},
    {"FirmwareUnknownAction", {"firmware", "flash", "x"}, 2, "", "action 'flash' is not one of update"},
    // The terminal answers.
    {"Info", {"info"}, 0, "firmware           SPSIM-", ""},
    {"Beep", {"beep", "1", "200"}, 0, "", ""},
    {"ClockSetAndRead", {"rtc", "set", "20300102030405"}, 0, "20300102030405", ""},
    {"LinkTest", {"spi-test"}, 0, "1024 bytes echoed intact", ""},
    {"Echo", {"ping"}, 0, "ping: 4 bytes echoed", ""},
    // The device or card says no: the code with its meaning.
    {"EmptySlot", {"icc", "reset"}, 1, "", "tarvix: icc reset: -1201 no card in the slot"},
    {"SlotTheReaderLacks", {"icc", "--slot", "7", "reset"}, 1, "", "-1204 no such slot"},
    {"EmptyFieldRemoval", {"rf", "remove"}, 1, "", "tarvix: rf remove: -1301 no card in the field"},
    {"ThaiIdWithoutCard", {"thaiid"}, 1, "", "-1201 no card in the slot"},
    {"UnknownCardKind", {"icc", "insert", "bogus"}, 1, "", "unknown card kind 'bogus' (kinds: emv, scripted, idcard"},
    {"FirmwareFileMissing", {"firmware", "update", "/nonexistent/image.bin"}, 1, "", "cannot read /nonexistent"},
    {"PayWithoutAmount", {"pay"}, 2, "", "--amount"},
    {"PayAmountNotMoney", {"pay", "--amount", "12,00"}, 2, "", "--amount"},
    {"PayUnknownIssuerAnswer", {"pay", "--amount", "1.00", "--online", "maybe"}, 2, "", "--online"},
    {"PayWithoutCard", {"pay", "--amount", "1.00"}, 1, "", "tarvix: "},
};

INSTANTIATE_TEST_SUITE_P(Cases, ToolLines, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Each step depends on the one before, as the cards stay in the simulator between processes. Slot
// 0 is the default, so the plain eject leaves the card in slot 1 alone, and a second eject finds
// nothing to remove.
TEST_F(Tool, CardsComeAndGoWhileTheSimulatorRuns) {
    EXPECT_EQ(tarvix({"icc", "reset"}).exit, 1);
    EXPECT_EQ(tarvix({"icc", "insert", "emv"}).exit, 0);
    Outcome o = tarvix({"icc", "reset"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("ATR (18): 3B 6E"), std::string::npos) << o.out;
    EXPECT_EQ(tarvix({"icc", "insert", "thaiid", "--slot", "1"}).exit, 0);
    // Looks into the simulator itself, so the insert is proved by the slot's content and not just
    // by the exit code.
    EXPECT_TRUE(sim.state<simcards::ContactSlots>().at(1)->card);
    EXPECT_EQ(tarvix({"thaiid", "--slot", "1"}).exit, 0);
    EXPECT_EQ(tarvix({"icc", "eject"}).exit, 0);
    EXPECT_FALSE(sim.state<simcards::ContactSlots>().at(0)->card);
    o = tarvix({"icc", "eject"});
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.err.find("no card in slot 0"), std::string::npos) << o.err;

    EXPECT_EQ(tarvix({"rf", "present", "emv"}).exit, 0);
    o = tarvix({"rf", "search"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("ATS (12)"), std::string::npos) << o.out;
    o = tarvix({"rf", "remove"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("card removed"), std::string::npos);
    EXPECT_EQ(sim.state<simcards::RfField>().count(), 0u);
    EXPECT_EQ(tarvix({"rf", "remove"}).exit, 1);
}

// A record carrying the PAN and Track 2 is printed with their middle digits hidden, the rest as it came.
TEST_F(Tool, PansInCardAnswersAreMasked) {
    auto card = std::make_shared<simcards::ScriptedCard>();
    // The lengths add up: tag 5A with 8 bytes takes 10 and tag 57 with 11 takes 13, together 23 or
    // hex 17, the record's length. With 70 17 in front and the status 90 00 behind, the answer is
    // the 27 bytes the tool reports.
    card->on(simcards::hex("00 B2 01 0C"), simcards::hex("70 17 5A 08 47 61 73 90 01 01 00 10 57 0B 47 61 73 90 01 01 "
                                                         "00 10 D2 51 22 90 00"));
    sim.state<simcards::ContactSlots>().insert(0, card);
    ASSERT_EQ(tarvix({"icc", "reset"}).exit, 0);
    const Outcome o = tarvix({"icc", "apdu", "00B2010C00"});
    EXPECT_EQ(o.exit, 0) << o.err;
    // The first six and last four digits stay, so of 47 61 73 90 01 01 00 10 the three bytes 90 01
    // 01 are starred in both places. The length, the tags and the status must come through
    // unchanged.
    EXPECT_NE(
        o.out.find("response (27): 70 17 5A 08 47 61 73 ** ** ** 00 10 57 0B 47 61 73 ** ** ** 00 10 D2 51 22 90 00"),
        std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("90 01 01"), std::string::npos);
}

// The final cryptogram information 40 means a transaction certificate, so the card approved after
// the issuer's answer. The trace must star the PIN block of the VERIFY command (00 20 00 80) and
// the middle of the PAN.
TEST_F(Tool, PayRunsAWholeOnlineTransactionWithAMaskedTrace) {
    const Outcome o = tarvix({"pay", "--amount", "20.00", "--pin", "1234", "--card", "pay_online", "--trace"});
    EXPECT_EQ(o.exit, 0) << o.err;
    for (const char* line :
         {"issuer: ARQC verified, answer 00", "outcome: APPROVED", "9F27 cryptogram information: 40",
          "byte 1 bit 10  issuer authentication performed", "byte 4 bit 80  floor limit exceeded",
          "CVM performed: plaintext PIN verified by the card", "5A PAN_5A = 476173******0010", ">> 00 20 00 80 08 **"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    // Catches the full PAN anywhere in the output, not only on the lines checked above.
    EXPECT_EQ(o.out.find("4761739001010010"), std::string::npos);
    expectStreamsKept(o);
}

// Exit 0 says that the transaction ran to its end, not that it was approved. A caller has to read
// the outcome line.
TEST_F(Tool, PayDeclinedOfflineStillCompletes) {
    const Outcome o = tarvix({"pay", "--amount", "20.00", "--pin", "1234", "--card", "pay_decline"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("outcome: DECLINED"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("8A authorisation response code: \"Z1\""), std::string::npos) << o.out;
}

TEST_F(Tool, PayTapRunsTheContactlessPaymentOnTheFieldsCard) {
    const Outcome o = tarvix({"pay", "--tap", "--amount", "10.00", "--card", "ppse_qpboc"});
    EXPECT_EQ(o.exit, 0) << o.err;
    // The response code 59 31 is ASCII "Y1", approved offline.
    for (const char* line : {"outcome: APPROVED OFFLINE", "9F27: 40", "8A: 59 31"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
}

TEST_F(Tool, EmptyFirmwareIsRefusedBeforeAnythingIsSent) {
    const Outcome o = tarvix({"firmware", "update", file("empty.bin", "")});
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.err.find("is empty; nothing was sent"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("firmware installed"), std::string::npos);
    // An update that had started would have sent at least one frame, so zero shows the size is
    // checked first.
    EXPECT_EQ(sim.requestCount(), 0u);
}

// In a log (stdout not a terminal) the progress is one line per 10%, never a redrawn bar.
TEST_F(Tool, FirmwareProgressInALogIsALinePerTenPercent) {
    // Ten blocks of 1024 bytes, so each block is exactly 10% and the line for block 5 reads 50%.
    const std::string image(10 * 1024, '\x5A');
    const Outcome o = tarvix({"firmware", "update", file("fw.bin", image)});
    ASSERT_EQ(o.exit, 0) << o.err;
    // A redrawn bar returns to the line start with a carriage return; stdout is a pipe here, so
    // none may appear.
    EXPECT_EQ(o.out.find('\r'), std::string::npos);
    for (const char* line : {"  0%  block 0/10\n", " 10%  block 1/10\n", " 50%  block 5/10\n", "100%  block 10/10\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << " in\n" << o.out;
    EXPECT_NE(o.out.find("firmware installed"), std::string::npos);
    EXPECT_EQ(sim.state<spsim::BootLoader>().firmware, spsim::Bytes(image.begin(), image.end()));
}

// A download killed part-way leaves the SP in its boot loader; the next update finds it there.
TEST_F(Tool, InterruptedUpdateIsResumed) {
    // At 600 KiB, about 540 KiB are still to be sent when the 10% line appears, which leaves time
    // to stop the download part-way.
    std::string image(600 * 1024, '\0');
    // The bytes run 0, 7, 14 and so on, wrapping at 256, so a lost or extra byte shows in the
    // final comparison.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
    const std::string path = file("fw.bin", image);
    {
        Child first(kTool, {"firmware", "update", path});
        // Waits until part of the image has gone out; killed any earlier, the tool might not yet
        // have started the download.
        ASSERT_TRUE(first.waitOut(" 10%"));
        // Holding the SP still while the tool is killed, so the download cannot run to its end first.
        std::lock_guard<std::recursive_mutex> still(sim.mutex());
        ::kill(first.pid(), SIGKILL);
        // Finishing under the lock is fine, as a killed process needs nothing more from the SP.
        // The lock is released at the end of this block, before the next update needs the SP to
        // answer.
        EXPECT_EQ(first.finish().exit, 128 + SIGKILL);
    }
    // The precondition for the rest: the SP is in its boot loader and has installed nothing from
    // the partial download.
    ASSERT_TRUE(sim.state<spsim::BootLoader>().active);
    ASSERT_EQ(sim.state<spsim::BootLoader>().installs, 0);
    const Outcome o = tarvix({"firmware", "update", path});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.err.find("the SP is in its boot loader"), std::string::npos) << o.err;
    // Exactly one install, so the partial download never counted as a complete one.
    EXPECT_EQ(sim.state<spsim::BootLoader>().installs, 1);
    EXPECT_EQ(sim.state<spsim::BootLoader>().firmware, spsim::Bytes(image.begin(), image.end()));
    EXPECT_EQ(tarvix({"info"}).exit, 0) << "the SP is back in its application";
}

// The tool waits for the process lock as the bridge does, and says so after a second.
TEST_F(Tool, ProcessLockIsTakenAroundEachCall) {
    root.write("/dev/share_int_dev", "");
    // O_CLOEXEC keeps the descriptor out of the child. An flock lasts until all copies of its
    // descriptor are closed, so an inherited one would keep the lock held after the close below,
    // and beep would wait for itself.
    const int fd = ::open(root.at("/dev/share_int_dev").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Child beep(kTool, {"beep"});
    // Seeing this message proves that beep has reached the lock and is blocked. Without the wait,
    // a zero request count could just mean that it had not got that far.
    ASSERT_TRUE(beep.waitErr("tarvix: waiting for the process lock"));
    EXPECT_EQ(sim.requestCount(), 0u) << "nothing reaches the SP while another process holds the lock";
    ::close(fd);
    const Outcome o = beep.finish();
    EXPECT_EQ(o.exit, 0) << o.err;
    // The waiting command goes through once the lock is free, and is sent once, not repeated for
    // the time it waited.
    EXPECT_EQ(requestsOf(0x0C, 0x31), 1u);
}

// The library's debug log of one tool run, at the level asked for; a secret request shows only "**".
TEST_F(Tool, DebugLevelFromTheEnvironmentLogsTheFrames) {
    const std::string log = root.at("/tool.log").string();
    const struct {
        const char* level;
        bool frames;
    } kLevels[] = {{"", false}, {"0", false}, {"2", true}, {"9", false}};
    for (const auto& c : kLevels) {
        std::filesystem::remove(log);
        std::vector<std::string> env{"TARVIX_LOG_FILE=" + log};
        if (c.level[0] != '\0') env.push_back(std::string("TARVIX_DEBUG_LEVEL=") + c.level);
        const Outcome o = run(kTool, {"keys", "load-master", "1", "0123456789ABCDEFFEDCBA9876543210"}, env);
        ASSERT_EQ(o.exit, 0) << o.err;
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("Send Data =") != std::string::npos, c.frames) << c.level;
        EXPECT_EQ(text.find("0123456789ABCDEF"), std::string::npos) << "the key never in clear";
        EXPECT_EQ(text.find("01 23 45 67 89 AB CD EF"), std::string::npos) << "the key never in clear";
    }
}

TEST_F(Tool, SilentSpIsNamedAndGivesNoTerminal) {
    {
        // The mutex is held only for the change. Kept any longer, it would stop the simulator as a
        // whole instead of letting it drop frames.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        // 1 << 20 is 1,048,576, far more than the tool tries before it gives up, so it gets no
        // answer at all.
        sim.faults().drop = 1 << 20;
    }
    const Outcome o = tarvix({"beep"});
    // A pty that is there but silent counts as no terminal, so the exit code is 3 and not 1.
    EXPECT_EQ(o.exit, 3);
    EXPECT_NE(o.err.find("tarvix: waiting for the SP to answer sdkSysInit"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("tarvix: no terminal reachable: sdkSysInit: -1003 no answer from the SP in time"),
              std::string::npos)
        << o.err;
    expectStreamsKept(o);
}

// The same command runs twice, with the link and without it, so the second result can only come
// from the missing SP. The error must name the step that failed.
TEST_F(Tool, DemoPassesOnlyWhenEveryStepDoes) {
    Outcome o = tarvix({"demo"});
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    pty.reset();  // the SP is gone: the steps that reach it fail
    o = tarvix({"demo"});
    EXPECT_EQ(o.exit, 1) << o.out << o.err;
    EXPECT_NE(o.err.find("tarvix: demo: step 'booting the virtual terminal' failed"), std::string::npos) << o.err;
}

// A demo stopped part-way still takes its sysroot and simulator with it.
TEST(Demo, StoppedDemoLeavesNothingBehind) {
    hosts::TempDir tmp;
    Child demo(std::string(TARVIX_SOURCE_DIR) + "/tools/demo.sh", {buildDir()}, {"TMPDIR=" + tmp.path().string()});
    ASSERT_TRUE(demo.waitOut("== virtual SP: ready"));
    EXPECT_EQ(demo.stop().exit, 130);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(ToolWithoutTerminal, EveryTerminalCommandExitsThree) {
    hosts::Sysroot empty;
    empty.setProperty("ro.qmr.platform.tag", "qmrpt002");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"beep"}, {"info"}, {"icc", "reset"}, {"rf", "present", "emv"}}) {
        const Outcome o = tarvix(args);
        EXPECT_EQ(o.exit, 3) << args[0] << ": " << o.err;
        EXPECT_NE(o.err.find("tarvix: no terminal reachable"), std::string::npos) << o.err;
        expectStreamsKept(o);
    }
}

}  // namespace
}  // namespace tooltest
