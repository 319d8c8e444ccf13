// The terminal's CA keys as the tool reads them: a file of several keys read strictly, a terminal
// without the card's key that still runs the payment, and the simulator's key file holding one
// line per card.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "hosts/sysroot.h"
#include "hosts/virtual_terminal.h"
#include "simcards/card.h"
#include "simcards/readers.h"

namespace tooltest {
namespace {

const std::string kTool = program("tarvix");

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 1024-bit modulus and exponent 3 whose checksum is written out: any bytes make a key record.
const std::string kModulus(256, 'C');
const std::string kRidIndex = "A000000003 | 92";
std::string keyLine(const std::string& ridIndex, const std::string& checksum = "") {
    return ridIndex + " | " + kModulus + " | 03" + (checksum.empty() ? "" : " | " + checksum);
}

struct KeyFileCase {
    const char* name;
    std::string content;  // the file; empty: no file at all
    int exit;
    const char* err;  // within stderr
};

// --reader makes the tool read the file before it needs a terminal; the keys that pass reach the
// reader, which is not there (exit 3).
const KeyFileCase kKeyFiles[] = {
    {"KeysWithoutChecksumsCommentsAndBlankLines",
     "# the acquirer's keys\n\n" + keyLine(kRidIndex) + "\n" + keyLine("A000000004 | 05") + "\n", 3, "--reader"},
    {"ThreeFieldsAreNamedWithTheirLine", keyLine(kRidIndex) + "\nA000000003 | 93 | 0102\n", 2,
     ":2: expected RID | index | modulus | exponent [| checksum], found 3 fields"},
    {"NonHexIsNamed", "A000000003 | 92 | 01G2 | 03\n", 2, ":1: field 3 is not hex bytes"},
    {"ShortRidIsNamed", "A0000003 | 92 | 0102 | 03\n", 2, ":1: the RID is not 5 bytes"},
    {"LongExponentIsNamed", "A000000003 | 92 | 0102 | 01000103\n", 2, ":1: the exponent is not 1 to 3 bytes"},
    {"WrongChecksumIsNamed", keyLine(kRidIndex, std::string(40, '0')) + "\n", 2,
     ":1: the checksum does not match the key"},
    {"TrailingBarIsNamed", keyLine(kRidIndex) + " |\n", 2, ":1: a '|' with no field after it"},
    {"SecondKeyUnderOneRidAndIndexIsNamed", keyLine(kRidIndex) + "\n" + keyLine(kRidIndex) + "\n", 2,
     ":2: a second key for the same RID and index"},
    {"MissingFileIsAUsageError", "", 2, "--capk: cannot read"},
};

class KeyFiles : public ::testing::TestWithParam<KeyFileCase> {};

TEST_P(KeyFiles, AreReadStrictly) {
    const KeyFileCase& c = GetParam();
    hosts::TempDir dir;
    const std::string path = (dir.path() / "keys").string();
    if (!c.content.empty()) std::ofstream(path) << c.content;
    for (const char* command : {"pay", "tap", "emv"}) {
        std::vector<std::string> args = {command, "--reader", "0", "--capk", path};
        if (std::string(command) != "emv") args.insert(args.end(), {"--amount", "1.00"});
        const Outcome o = run(kTool, args, {"PCSCLITE_CSOCK_NAME=" + (dir.path() / "no-daemon").string()});
        EXPECT_EQ(o.exit, c.exit) << command << "\n" << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << command << "\n" << o.err;
        EXPECT_EQ(o.err.find("CA key"), std::string::npos) << command << ": no complaint about keys\n" << o.err;
        EXPECT_EQ(o.out.find("outcome"), std::string::npos) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFiles, ::testing::ValuesIn(kKeyFiles),
                         [](const ::testing::TestParamInfo<KeyFileCase>& i) { return std::string(i.param.name); });

class Keys : public ::testing::Test, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        describeBoard();
        ASSERT_TRUE(startSp()) << pty->error();
    }
    std::filesystem::path keyFile() const { return root.at("/emv-capk"); }
};

TEST_F(Keys, PaymentWithoutTheCardsKeyRunsOnAndDdaFails) {
    sim.state<simcards::ContactSlots>().insert(0, simcards::makeCard("emv-pay:pay_offline"));
    std::filesystem::remove(keyFile());
    const Outcome o = run(kTool, {"pay", "--amount", "8.00", "--pin", "1234"});
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    for (const char* line : {"outcome: APPROVED", "byte 1 bit 08  DDA failed", "plaintext PIN verified by the card"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    EXPECT_NE(o.err.find("tarvix: no CA key file " + keyFile().string()), std::string::npos) << o.err;
}

TEST_F(Keys, TheDefaultEmvCardGoesPastTheMissingKeyToItsOwnLimit) {
    sim.state<simcards::ContactSlots>().insert(0, simcards::makeCard("emv"));
    const Outcome o = run(kTool, {"pay", "--amount", "12.00"});
    // The plain card has no GET PROCESSING OPTIONS: the kernel says so, not the tool about a key.
    EXPECT_EQ(o.exit, 1) << o.out << o.err;
    EXPECT_NE(o.err.find("no CA key file"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("EmvTrans: -4"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("no usable CA key"), std::string::npos) << o.err;
}

TEST_F(Keys, CardsInTheSlotAndTheFieldEachKeepTheirKey) {
    auto slotCard = simcards::makeCard("emv-pay:pay_offline");
    auto fieldCard = simcards::makeCard("emv-tap:ppse_qpboc");
    sim.state<simcards::ContactSlots>().insert(0, slotCard);
    sim.state<simcards::RfField>().insert(fieldCard);
    std::istringstream lines(readFile(keyFile()));
    std::vector<std::string> rids;
    for (std::string l; std::getline(lines, l);) rids.push_back(l.substr(0, l.find('|')));
    EXPECT_EQ(rids, (std::vector<std::string>{"A0 00 00 03 33 ", "A0 00 00 00 03 "})) << readFile(keyFile());

    const Outcome pay = run(kTool, {"pay", "--amount", "8.00", "--pin", "1234"});
    EXPECT_EQ(pay.exit, 0) << pay.err;
    EXPECT_NE(pay.out.find("TVR: 00 00 00 00 00"), std::string::npos) << pay.out;
    const Outcome tap = run(kTool, {"tap", "--amount", "10.00"});
    EXPECT_EQ(tap.exit, 0) << tap.err;
    EXPECT_NE(tap.out.find("outcome: APPROVED OFFLINE"), std::string::npos) << tap.out;
    EXPECT_EQ(pay.err + tap.err, "");

    // A new card of the same scheme takes its place under the RID and index; a card gone leaves.
    fieldCard.reset();
    sim.state<simcards::RfField>().clear();
    auto next = simcards::makeCard("emv-pay:pay_online");
    const std::string text = readFile(keyFile());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.rfind("A0 00 00 00 03 ", 0), 0u) << text;
}

}  // namespace
}  // namespace tooltest
