// The card channel, the tool and the Java example through a real pcscd, with the simulator's
// cards in its vpcd readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/pcsc/channel.h"
#include "hosts/virtual_terminal.h"
#include "private_pcscd.h"
#include "support/hex.h"
#include "tool/child.h"

namespace pcsctest {
namespace {
using hosts::pcsc::Channel;
using hosts::pcsc::Protocol;
using hosts::pcsc::Result;
using tooltest::Outcome;

// A case-four command: 0E announces fourteen data bytes and the last 00 is Le. It therefore
// exercises the T=0 handling, where Le is left off and the data is fetched afterwards.
const std::string kSelectPse = "00A404000E315041592E5359532E444446303100";
// Spaced as toHex writes it, because the tests compare text. 1A is 26 bytes of content; with the
// tag and length that makes 28, and with the status word 30.
const std::string kPseFci = "6F 1A 84 0E 31 50 41 59 2E 53 59 53 2E 44 44 46 30 31 A5 08 88 01 01 5F 2D 02 65 6E 90 00";
// T=1 only, no historical bytes: TD1 = 01, TCK = 81.
const std::string kT1Atr = "3B800181";

// Each test borrows the one shared daemon and must hand it back with both readers empty. Tests use
// reader 0 for their card and count on reader 1 staying empty.
class Pcscd : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine that cannot run the daemon skips the test instead of failing it. The skip
        // leaves before daemon is set, which is what TearDown looks at.
        if (const std::string why = PrivatePcscd::unavailable(); !why.empty()) GTEST_SKIP() << why;
        daemon = &PrivatePcscd::shared();
        // A daemon that could have run but did not come up is a failure, shown with its own log.
        ASSERT_TRUE(daemon->ok()) << daemon->error();
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when there is no daemon to clean up.
        if (daemon == nullptr) return;
        daemon->eject(0);
        daemon->eject(1);
        // Comes after the ejects. A card that vanished or fell silent during a command can leave
        // the daemon busy with that call, so the next test gets a new one.
        if (cardLeftMidCommand) daemon->restart();
    }
    // Fills reader 0 only. The options go unchanged to the simulator's command line, after the
    // card kind.
    void insert(const std::string& kind, const std::vector<std::string>& options = {}) {
        ASSERT_TRUE(daemon->insert(0, kind, options)) << daemon->log();
    }
    // One APDU through a fresh connection to reader 0.
    std::string send(Channel& channel, const std::string& command, Result want = Result::kOk) {
        // Checks the result against want and returns the response as spaced hex, status word
        // included. Callers that expect a failure ignore the text.
        const std::vector<std::uint8_t> cmd = testsupport::fromHex(command);
        std::uint8_t rsp[3088];
        std::size_t n = 0;
        EXPECT_EQ(channel.transmit(cmd.data(), cmd.size(), rsp, sizeof rsp, &n), want) << command;
        return testsupport::toHex(rsp, n);
    }

    PrivatePcscd* daemon = nullptr;
    // Set by tests whose card stops in the middle of a command; TearDown then restarts the daemon.
    bool cardLeftMidCommand = false;
};

TEST_F(Pcscd, ReadersShowTheCardAndItsAtr) {
    insert("emv");
    std::vector<hosts::pcsc::ReaderState> readers;
    ASSERT_EQ(hosts::pcsc::listReaders(readers), Result::kOk);
    // Both readers are listed although only one holds a card, so an empty reader is an entry with
    // present false and no ATR, not a missing one.
    ASSERT_EQ(readers.size(), 2u);
    EXPECT_EQ(readers[0].name, kReader0);
    EXPECT_TRUE(readers[0].present);
    EXPECT_EQ(testsupport::toHex(readers[0].atr), "3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00");
    EXPECT_EQ(readers[1].name, kReader1);
    EXPECT_FALSE(readers[1].present);
    EXPECT_TRUE(readers[1].atr.empty());
}

TEST_F(Pcscd, ReaderIsFoundByNameOrIndexAndNothingElse) {
    std::string name;
    EXPECT_EQ(hosts::pcsc::findReader(kReader1, name), Result::kOk);
    EXPECT_EQ(name, kReader1);
    EXPECT_EQ(hosts::pcsc::findReader("0", name), Result::kOk);
    EXPECT_EQ(name, kReader0);
    // One index past the last reader, a name cut short, an empty text, a sign, a hexadecimal form,
    // and a number too large for 64 bits. Each must be refused rather than cut down or wrapped
    // round to a valid index.
    for (const char* wrong : {"2", "Virtual PCD", "", "-1", "0x1", "99999999999999999999"})
        EXPECT_EQ(hosts::pcsc::findReader(wrong, name), Result::kNoReader) << wrong;
}

// The same select answered whole, whatever the card's way of answering it.
struct Style {
    const char* name;
    // Simulator options only. The protocol is not asked for anywhere; it has to follow from the
    // card that these options produce.
    std::vector<std::string> options;
    Protocol protocol;
};
// Takes WithParamInterface rather than TestWithParam, because Pcscd already derives from Test and
// a second Test base would be ambiguous.
class CardStyles : public Pcscd, public ::testing::WithParamInterface<Style> {};

// The expected answer is the same constant for every style: chunks, 61xx and 6Cxx must not show
// above the channel.
TEST_P(CardStyles, SelectIsAnsweredWhole) {
    insert("emv", GetParam().options);
    Channel channel;
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    EXPECT_EQ(channel.protocol(), GetParam().protocol);
    EXPECT_EQ(send(channel, kSelectPse), kPseFci);
}

// The ATR decides the expected protocol: the two styles with kT1Atr expect T=1 and the others T=0.
// The last style combines T=1 with --t0, so following 61xx is tested apart from the protocol.
INSTANTIATE_TEST_SUITE_P(Cases, CardStyles,
                         ::testing::Values(Style{"AnswersAtOnce", {}, Protocol::kT0},
                                           Style{"T0InOneGetResponse", {"--t0"}, Protocol::kT0},
                                           Style{"T0InChunksOfSeven", {"--t0", "7"}, Protocol::kT0},
                                           Style{"T0WithWrongLeCorrected", {"--t0", "--6c"}, Protocol::kT0},
                                           Style{"T1", {"--atr", kT1Atr}, Protocol::kT1},
                                           Style{"T1WithGetResponse", {"--atr", kT1Atr, "--t0", "9"}, Protocol::kT1}),
                         [](const ::testing::TestParamInfo<Style>& i) { return std::string(i.param.name); });

TEST_F(Pcscd, CardPulledAfterConnectIsNamed) {
    // Set before anything can fail, so that TearDown restarts the daemon even when an assertion
    // ends the test early.
    cardLeftMidCommand = true;
    insert("emv", {"--pull-after", "1"});
    Channel channel;
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    EXPECT_EQ(send(channel, kSelectPse), kPseFci);
    // The simulator was started with --pull-after 1, so the first select is answered whole and
    // this second one meets the removed card.
    send(channel, kSelectPse, Result::kCardRemoved);
    // The reason stays readable on the channel after the call that failed.
    EXPECT_EQ(channel.lastFailure(), Result::kCardRemoved);
}

TEST_F(Pcscd, CardThatStopsAnsweringIsGivenUpAtTheDeadline) {
    cardLeftMidCommand = true;
    insert("emv", {"--mute-after", "1"});
    // Deadlines of its own instead of the default ones, so the wait for the silent card is the
    // test's to choose.
    Channel channel(hosts::pcsc::Deadlines{5000, 300});
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    EXPECT_EQ(send(channel, kSelectPse), kPseFci);
    send(channel, kSelectPse, Result::kTimeout);
    // The reader still holds the late call: nothing more is sent to it.
    send(channel, kSelectPse, Result::kTimeout);
    // After a timeout the channel no longer counts as connected, yet the send above still reported
    // kTimeout and not kNotConnected.
    EXPECT_FALSE(channel.connected());
}

TEST_F(Pcscd, ServiceGoneAfterConnectIsNamed) {
    insert("emv");
    Channel channel;
    // The connection must exist before the restart, since the test is about a handle that outlives
    // its daemon.
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    // The daemon stops (and another starts): the handle is gone with the first one.
    daemon->restart();
    // The restart also ejects the card and a new daemon is already running, but the result must
    // name the lost service and not a missing card.
    send(channel, kSelectPse, Result::kNoService);
    EXPECT_EQ(channel.lastFailure(), Result::kNoService);
}

TEST_F(Pcscd, EmptyReaderAndUnknownReaderAreRefusedAtConnect) {
    Channel channel;
    EXPECT_EQ(channel.connect(kReader1), Result::kNoCard);
    EXPECT_EQ(channel.connect("Nobody's reader"), Result::kNoReader);
    EXPECT_FALSE(channel.connected());
    // Neither refused connect may leave a half-open channel behind: a transmit is turned away with
    // kNotConnected.
    send(channel, kSelectPse, Result::kNotConnected);
}

TEST_F(Pcscd, KernelSlotDeliversIntoTheKernelsBuffer) {
    insert("emv", {"--t0", "5"});
    Channel channel;
    ASSERT_EQ(channel.connect("0"), Result::kNoReader) << "connect takes a name; findReader turns an index into one";
    ASSERT_EQ(channel.connect(kReader0), Result::kOk);
    // kernelExchange has no channel parameter; it works on the one bound here, so the binding
    // comes first.
    hosts::pcsc::bindKernelSlot(&channel);
    const std::vector<std::uint8_t> cmd = testsupport::fromHex(kSelectPse);
    std::uint8_t rsp[3088];
    // Goes in as the size of the buffer and comes back as the length of the answer, so it has to
    // be set again before each call.
    std::uint32_t n = sizeof rsp;
    ASSERT_EQ(hosts::pcsc::kernelExchange(cmd.data(), static_cast<std::uint32_t>(cmd.size()), rsp, &n), 0);
    EXPECT_EQ(testsupport::toHex(rsp, n), kPseFci);
    // A buffer smaller than the answer: refused, the reason kept.
    n = 10;
    // The answer takes 30 bytes and only 10 are offered. The return value says no more than -1;
    // the reason is read from the channel.
    EXPECT_EQ(hosts::pcsc::kernelExchange(cmd.data(), static_cast<std::uint32_t>(cmd.size()), rsp, &n), -1);
    EXPECT_EQ(channel.lastFailure(), Result::kTooLong);
    // The slot holds a pointer to this test's local channel, so it is cleared before the channel
    // goes out of scope.
    hosts::pcsc::bindKernelSlot(nullptr);
}

// ---- the tool ---------------------------------------------------------------------------

Outcome tarvix(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // Runs the program to its end and hands back its exit code, standard output and standard
    // error.
    return tooltest::run(tooltest::program("tarvix"), args, env);
}

// The lines each expected in the text, with the text shown when one is missing.
void expectLines(const std::string& text, const std::vector<std::string>& lines) {
    // A plain substring search: an entry may be part of a line, and the order is not checked.
    // EXPECT rather than ASSERT, so that all missing entries are reported in one run.
    for (const auto& l : lines) EXPECT_NE(text.find(l), std::string::npos) << l << "\n" << text;
}

TEST_F(Pcscd, ToolListsReadersWithTheirCards) {
    insert("emv");
    const Outcome o = tarvix({"readers"});
    EXPECT_EQ(o.exit, 0) << o.err;
    // Compared as a whole, unlike the payment tests, so an extra line or a changed space fails
    // too.
    EXPECT_EQ(o.out,
              "0: Virtual PCD 00 00: card, ATR 3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00\n"
              "1: Virtual PCD 00 01: no card\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(Pcscd, ToolApduIsAnsweredWholeFromAT0Card) {
    insert("emv", {"--t0", "11", "--6c"});
    const Outcome o = tarvix({"icc", "--reader", "0", "apdu", kSelectPse});
    EXPECT_EQ(o.exit, 0) << o.err;
    // The count includes the status word: 28 bytes of data and 90 00 make 30.
    expectLines(o.out, {"reader: Virtual PCD 00 00, T=0", "response (30): " + kPseFci});
}

// A whole transaction through the reader, the same outcome whatever the card's way of answering.
struct Payment {
    const char* name;
    // Handed to the simulator as its --card value.
    const char* card;
    std::vector<std::string> cardOptions;
    std::vector<std::string> args;  // after "tarvix"; KEYS stands for the card's CA key file
    int exit;
    // Pieces that must appear somewhere in standard output; other lines may stand around them.
    std::vector<std::string> out;
    // Works as out does when filled. Empty is stricter: nothing at all may be written to standard
    // error.
    std::vector<std::string> err;
};

// The first three rows pay the same amount on the same kind of card and differ in how it answers,
// so their outcome must agree. Failed offline authentication is not a failed run: the row without
// keys still expects exit 0 and APPROVED, with the DDA bit set. Only the pulled card expects exit
// 1.
const Payment kPayments[] = {
    {"OfflineApprovalWithPlaintextPin",
     "emv-pay:pay_offline",
     {},
     {"pay", "--reader", "0", "--amount", "8.00", "--pin", "1234", "--capk", "KEYS"},
     0,
     {"reader: Virtual PCD 00 00, T=0", "outcome: APPROVED", "TVR: 00 00 00 00 00",
      "byte 1 bit 80  offline data authentication performed", "CVM performed: plaintext PIN verified by the card"},
     {}},
    {"OfflineApprovalFromAT0CardWithWrongLes",
     "emv-pay:pay_offline",
     {"--t0", "16", "--6c"},
     {"pay", "--reader", kReader0, "--amount", "8.00", "--pin", "1234", "--capk", "KEYS"},
     0,
     {"outcome: APPROVED", "TVR: 00 00 00 00 00", "CVM performed: plaintext PIN verified by the card"},
     {}},
    {"OfflineApprovalOverT1",
     "emv-pay:pay_offline",
     {"--atr", kT1Atr},
     {"pay", "--reader", "0", "--amount", "8.00", "--pin", "1234", "--capk", "KEYS"},
     0,
     {"reader: Virtual PCD 00 00, T=1", "outcome: APPROVED", "TVR: 00 00 00 00 00"},
     {}},
    {"OnlineApprovalByTheSimulatorsIssuer",
     "emv-pay:pay_online",
     {"--t0"},
     {"pay", "--reader", "0", "--amount", "20.00", "--pin", "1234", "--capk", "KEYS"},
     0,
     {"issuer: ARQC verified, answer 00", "outcome: APPROVED", "8A authorisation response code: \"00\"",
      "byte 1 bit 10  issuer authentication performed"},
     {}},
    {"OnlinePinIsAnsweredNoPinPad",
     "emv-pay:pay_online_pin",
     {},
     {"pay", "--reader", "0", "--amount", "20.00", "--pin", "1234", "--capk", "KEYS"},
     0,
     {"byte 3 bit 10  PIN pad not present or not working", "CVM performed: signature"},
     {}},
    {"WithoutTheCardsKeyOfflineAuthenticationFailsAndThePaymentRunsOn",
     "emv-pay:pay_offline",
     {},
     {"pay", "--reader", "0", "--amount", "8.00", "--pin", "1234"},
     0,
     {"outcome: APPROVED", "byte 1 bit 08  DDA failed"},
     {"tarvix: no CA keys (--capk FILE gives them): offline data authentication will fail"}},
    {"SelectionToOfflineAuthentication",
     "emv-dda",
     {"--t0", "--6c"},
     {"emv", "--reader", "0", "--capk", "KEYS"},
     0,
     {"reader: Virtual PCD 00 00, T=0", "offline data authentication: DDA passed", "PAN: 476173******0010"},
     {}},
    {"TapThroughTheReader",
     "emv-tap:ppse_qpboc",
     {},
     {"tap", "--reader", "0", "--amount", "10.00", "--capk", "KEYS"},
     0,
     {"reader: Virtual PCD 00 00, T=1", "outcome: APPROVED OFFLINE", "9F27: 40"},
     {}},
    {"CardPulledInTheMiddleIsNamed",
     "emv-pay:pay_offline",
     {"--pull-after", "4"},
     {"pay", "--reader", "0", "--amount", "8.00", "--pin", "1234", "--capk", "KEYS"},
     1,
     {"outcome: FAILED"},
     {"tarvix: the card channel: the card was removed from the reader", "tarvix: EmvTrans: -1"}},
};

class ToolPayments : public Pcscd, public ::testing::WithParamInterface<Payment> {};

TEST_P(ToolPayments, RunThroughTheReader) {
    const Payment& p = GetParam();
    // Worked out from the row's options, so that a new row with --pull-after gets its daemon
    // restart without another field. Only that option is looked for.
    cardLeftMidCommand = std::find(p.cardOptions.begin(), p.cardOptions.end(), "--pull-after") != p.cardOptions.end();
    insert(p.card, p.cardOptions);
    std::vector<std::string> args = p.args;
    for (auto& a : args) {
        // insert() gave the simulator daemon->dir() as its sysroot, so the key file of its cards
        // is looked for there. The path is known only at run time, hence the placeholder and the
        // copy of the arguments.
        if (a == "KEYS") a = daemon->dir() + "/emv-capk";
    }
    const Outcome o = tarvix(args);
    EXPECT_EQ(o.exit, p.exit) << o.out << o.err;
    expectLines(o.out, p.out);
    expectLines(o.err, p.err);
    if (p.err.empty()) {
        EXPECT_EQ(o.err, "");
    }
    // Checked for every row. The masked form, 476173******0010, keeps the first six and last four
    // digits and does not match.
    EXPECT_EQ(o.out.find("4761739001010010"), std::string::npos) << "PANs stay masked";
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolPayments, ::testing::ValuesIn(kPayments),
                         [](const ::testing::TestParamInfo<Payment>& i) { return std::string(i.param.name); });

TEST_F(Pcscd, CardTraceHidesThePinBlock) {
    insert("emv-pay:pay_offline", {"--trace"});
    // Without --capk the tool warns on standard error, as the payment table shows, so only the
    // exit code is checked here.
    const Outcome o = tarvix({"pay", "--reader", "0", "--amount", "8.00", "--pin", "1234"});
    EXPECT_EQ(o.exit, 0) << o.err;
    // The simulator's trace is on its own standard error, which is collected by stopping it.
    // TearDown can still eject the reader afterwards.
    const Outcome card = daemon->card(0)->stop();
    // The VERIFY command keeps its header and its length 08; the eight bytes of the PIN block
    // appear as **.
    EXPECT_NE(card.err.find(">> 00 20 00 80 08 **\n"), std::string::npos) << card.err;
    // The start of a plaintext PIN block for 1234: format 2, length 4, then the digits. It may not
    // appear anywhere in the trace.
    EXPECT_EQ(card.err.find("24 12 34"), std::string::npos) << card.err;
}

// Nothing to reach: exit 3 with what is missing, before anything is sent.
struct Missing {
    const char* name;
    std::vector<std::string> args;
    // Extra environment for the tool; empty leaves it with the private daemon's socket.
    std::vector<std::string> env;
    const char* err;
};

// No card is inserted, so both readers are empty and the rows can share one daemon.
TEST_F(Pcscd, NoServiceNoReaderAndNoCardExitThree) {
    // Takes the place of the socket name that the daemon's constructor put in the environment.
    // Nothing listens at this path, so the running daemon stays out of reach.
    const std::string nowhere = "PCSCLITE_CSOCK_NAME=" + daemon->dir() + "/no-such-socket";
    const Missing cases[] = {
        {"no service", {"readers"}, {nowhere}, "tarvix: readers: no PC/SC service"},
        {"no service for pay", {"pay", "--reader", "0", "--amount", "1.00"}, {nowhere}, "no PC/SC service"},
        {"no reader by index", {"pay", "--reader", "2", "--amount", "1.00"}, {}, "--reader 2: no such card reader"},
        {"no reader by name", {"tap", "--reader", "Desk reader", "--amount", "1.00"}, {}, "no such card reader"},
        {"no card", {"pay", "--reader", kReader1, "--amount", "1.00"}, {}, "no card in the reader"},
        {"no card for an apdu", {"icc", "--reader", "1", "apdu", "00A4040000"}, {}, "no card in the reader"},
        {"no card for emv", {"emv", "--reader", "1"}, {}, "no card in the reader"},
    };
    for (const Missing& c : cases) {
        const Outcome o = tarvix(c.args, c.env);
        // EXPECT with the row's name, so one wrong row does not hide those after it.
        EXPECT_EQ(o.exit, 3) << c.name << "\n" << o.out << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.name << "\n" << o.err;
        // Stopping before the transaction means that no outcome is printed, not even a failed one.
        EXPECT_EQ(o.out.find("outcome"), std::string::npos) << c.name;
    }
}

// ---- the Java example: the terminal initialised on the virtual SP, the card through javax.smartcardio

TEST_F(Pcscd, JavaExamplePaysThroughSmartcardio) {
    // The terminal of the example: the board named in a sysroot, the simulator's SP on its pty.
    hosts::Sysroot root;
    // Has to be in place before the simulator below starts on this sysroot.
    root.setProperty("ro.qmr.platform.tag", hosts::VirtualTerminal::kPlatformTag);
    tooltest::Child sp(tooltest::program("tarvix-spsim"), {"--sysroot", root.root().string()});
    // The example may only start once the simulated SP has reported that it is ready.
    ASSERT_TRUE(sp.waitOut("ready"));
    // The example takes its CA key where the simulator leaves its cards' keys: the terminal's sysroot.
    ASSERT_TRUE(daemon->insert(0, "emv-pay:pay_offline", {"--t0", "32"}, root.root().string())) << daemon->log();
    // The first property points the JVM's smart card provider at the PC/SC library, the second at
    // the folder with the native libraries.
    const Outcome o = tooltest::run(
        TARVIX_JAVA,
        {"-Dsun.security.smartcardio.library=" TARVIX_PCSCLITE_LIBRARY, "-Djava.library.path=" TARVIX_LIB_DIR, "-cp",
         TARVIX_SDK_JAR, "com.pos.example.Pay", "contact", "8.00", "--reader", kReader0},
        tooltest::jvmEnv());
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    expectLines(o.out, {"reader: Virtual PCD 00 00, T=0", "sdkEmvTrans: 0 (success)", "outcome: approved",
                        "cryptogram (9F27) 40"});
    EXPECT_EQ(o.out.find("sdkIccReset"), std::string::npos) << "the card is not in the terminal's slot";
}

}  // namespace
}  // namespace pcsctest
