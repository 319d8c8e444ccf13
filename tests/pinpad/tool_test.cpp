// tarvix pin, keys, mac, swipe, mpos and ble as a user runs them: the real binary against the
// virtual SP on a real pty. Usage errors reach nothing; PANs are printed masked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/virtual_terminal.h"
#include "simcards/readers.h"
#include "spsim/sim.h"
#include "tool/child.h"

namespace padtooltest {
namespace {

using tooltest::Outcome;

const std::string kTool = tooltest::program("tarvix");
const std::string kMaster = "0123456789ABCDEFFEDCBA9876543210";
// The work keys are given enciphered under kMaster, as load-work expects them. Changing kMaster
// means computing all three again, and the MAC expected further down depends on the second.
const std::string kPinUnderMaster = "0988B74AD3BE646978CB827313F316ED";
const std::string kMacUnderMaster = "1A4D672DCA6CB3351FD1B02B237AF9AE";
const std::string kDataUnderMaster = "4230EF1CB268495515EA33B82BC66ACF";

// Each tarvix() call is a process of its own, while the virtual SP lives in the test process. Keys
// loaded by one command are there for the next because the SP keeps them, not the tool.
class PadTool : public ::testing::Test, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        describeBoard();
        // A failed assertion in SetUp keeps googletest from running the test body, so no test goes
        // on without an SP.
        ASSERT_TRUE(startSp()) << pty->error();
    }
    Outcome tarvix(const std::vector<std::string>& args) { return tooltest::run(kTool, args); }
    // The master key has to go in first, because the work keys are deciphered with it. A failed
    // assertion returns from this helper and not from the test that called it.
    void loadKeys() {
        ASSERT_EQ(tarvix({"keys", "load-master", "1", kMaster}).exit, 0);
        Outcome o = tarvix({"keys", "load-work", "1", kPinUnderMaster, kMacUnderMaster, kDataUnderMaster});
        ASSERT_EQ(o.exit, 0) << o.err;
    }
};

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* err;
};

// These commands fail on their arguments alone. The KSN "0102" is 2 bytes where 10 are needed, and
// the key argument starting with @ names a file to read. The last column is a piece of the error
// text, not the whole message.
const UsageCase kUsage[] = {
    {"PinFormatTwo", {"pin", "--format", "2"}, "--format 2"},
    {"PinFormatFive", {"pin", "--format", "5"}, "--format"},
    {"PinPanWithALetter", {"pin", "--pan", "41111A"}, "--pan '41111A'"},
    {"KeysWithoutKey", {"keys", "load-master", "1"}, "missing argument"},
    {"KeysNotHex", {"keys", "load-master", "1", "ZZ"}, "not a hexadecimal digit"},
    {"KeysShortKsn", {"keys", "load-dukpt", "2", kMaster, "0102"}, "KSN must be 10 bytes"},
    {"KeysFileMissing", {"keys", "load-master", "1", "@/nonexistent/key"}, "cannot read /nonexistent/key"},
    {"MacWithoutData", {"mac", "1", "1"}, "no data"},
    {"BleUnknownAction", {"ble", "pair"}, "'pair' is not one of info"},
};

class PadToolUsage : public PadTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(PadToolUsage, RefusedBeforeTheTerminalIsTouched) {
    Outcome o = tarvix(GetParam().args);
    // Exit code 2 stands for a usage error. A command the terminal refused ends with 1, as the
    // refusal test below expects.
    EXPECT_EQ(o.exit, 2) << o.out << o.err;
    EXPECT_NE(o.err.find(GetParam().err), std::string::npos) << o.err;
    EXPECT_EQ(sim.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PadToolUsage, ::testing::ValuesIn(kUsage),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PadTool, DukptPinGivesTheReferenceBlockAndKsn) {
    Outcome k = tarvix({"keys", "load-dukpt", "2", "6AC292FAA1315B4D858AB3A3D7D5933A", "FFFF9876543210E00000"});
    ASSERT_EQ(k.exit, 0) << k.err;
    Outcome o = tarvix({"pin", "--dukpt", "--index", "2", "--pan", "4012345678909"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("PIN block: 1B9C1845EB993A7A"), std::string::npos) << o.out;
    // The KSN was loaded with its counter at zero, and the PIN entry is the first transaction,
    // hence the 1 at the end. A DUKPT command added before it would change both the KSN and the
    // block.
    EXPECT_NE(o.out.find("KSN: FFFF9876543210E00001"), std::string::npos) << o.out;
}

TEST_F(PadTool, MacAndPinWithTheLoadedKeys) {
    loadKeys();
    // The space at the end belongs to the text: with it the data is 24 characters, and without it
    // the MAC would differ.
    Outcome m = tarvix({"mac", "1", "1", "--text", "Now is the time for all "});
    EXPECT_EQ(m.exit, 0) << m.err;
    EXPECT_NE(m.out.find("MAC: A1C72E74EA3FA9B6"), std::string::npos) << m.out;
    Outcome p = tarvix({"pin", "--format", "4"});
    EXPECT_EQ(p.exit, 0) << p.err;
    // The block's hex digits are ciphertext and may spell the PIN by chance: the rest of the output may not.
    std::string shown = p.out;
    const std::size_t block = shown.find("PIN block: ");
    ASSERT_NE(block, std::string::npos) << p.out;
    // Removes the label and the digits up to the end of the line. If no newline follows, find
    // returns npos and the count becomes huge, which erase limits to the rest of the string.
    shown.erase(block, shown.find('\n', block) - block);
    EXPECT_EQ(shown.find("1234"), std::string::npos) << "the PIN never shows: " << p.out;
}

TEST_F(PadTool, RefusalsCarryTheCodeAndItsMeaning) {
    // The slot with no key is 9, since loadKeys fills slot 1. The X after 12 is the cancel key,
    // and mpos fails because no card has been inserted in this test.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {"no key in the slot", {"pin", "--index", "9"}, "-1502 no such key in the PIN pad"},
        {"cancelled on the keypad", {"pin", "--keys", "12X"}, "-1505 PIN entry cancelled"},
        {"no card for the session", {"mpos"}, "card search: -1"},
    };
    loadKeys();
    for (const Case& c : cases) {
        Outcome o = tarvix(c.args);
        EXPECT_EQ(o.exit, 1) << c.what << ": " << o.out << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.what << ": " << o.err;
    }
}

TEST_F(PadTool, SwipeMposAndBlePrintMaskedCardNumbers) {
    {
        // Holds the simulator's lock while its card slots are changed. The inner braces release it
        // before the tool starts talking to the SP.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        sim.state<simcards::ContactSlots>().insert(0, simcards::makeCard("emv"));
    }
    // The first element spells out its type because the list's element type cannot be deduced from
    // nested braces alone.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"swipe"},
                                                 {"swipe", "--track2", "4000123456789010=2512101?"},
                                                 {"mpos"},
                                                 {"ble", "info"}}) {
        Outcome o = tarvix(args);
        EXPECT_EQ(o.exit, 0) << args[0] << ": " << o.err;
        EXPECT_EQ(o.out.find("6225881234567890"), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("4000123456789010"), std::string::npos) << o.out;
        if (args[0] != "ble") {
            // The mask keeps the first six and last four digits, so 6225881234567890 prints as
            // 622588******7890. Either number is accepted, as the card depends on the command; ble
            // info is exempt from having to print one.
            EXPECT_TRUE(o.out.find("PAN: 622588******7890") != std::string::npos ||
                        o.out.find("PAN: 400012******9010") != std::string::npos)
                << o.out;
        }
    }
}

}  // namespace
}  // namespace padtooltest
