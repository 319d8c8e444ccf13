// tarvix mifare, ntag, desfire and memcard as a user runs them: the real binary against the
// virtual SP on a real pty, with memory cards of the profile rows in the field and a slot.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "hosts/virtual_terminal.h"
#include "simcards/readers.h"
#include "spsim/sim.h"

namespace tooltest {
namespace {

// The virtual SP belongs to the test process and the tool is a child talking to it over the pty,
// so a test can place cards and count requests directly through sim.
class MemoryCardTool : public ::testing::Test, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        describeBoard();
        ASSERT_TRUE(startSp()) << pty->error();
    }
    void inField(const std::string& kind) {
        // run() blocks the test's thread while the SP answers, so the SP is served elsewhere and
        // its cards are changed under its mutex. The clear() below leaves the new card alone in
        // the field.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        auto& f = sim.state<simcards::RfField>();
        f.clear();
        f.insert(simcards::makeCard(kind));
    }
    void inSlot(std::uint8_t slot, const std::string& kind) {
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        sim.state<simcards::ContactSlots>().insert(slot, simcards::makeCard(kind));
    }
    // Each call is a new process, so nothing inside the tool carries over: a later command sees an
    // earlier one's work only through the simulated SP and its cards, and has to be given its key
    // again.
    Outcome tarvix(const std::vector<std::string>& args) { return run(program("tarvix"), args); }
};

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* err;
};

// Each row breaks one rule of the command line. For example, 0011 is 2 bytes where a block takes
// 16, 0102 is 2 bytes where an AID takes 3, and 256 is the first address that no longer fits in
// one byte.
const UsageCase kUsage[] = {
    {"MifareBlockNotANumber", {"mifare", "read", "x"}, "BLOCK 'x' is not a number"},
    {"MifareKeyNotAOrB", {"mifare", "read", "4", "--key", "C:FFFFFFFFFFFF"}, "is not A:KEY or B:KEY"},
    {"MifareWriteShortBlock", {"mifare", "write", "4", "0011"}, "HEX16 must be 16 bytes"},
    {"NtagLastBeforePage", {"ntag", "read", "5", "4"}, "LAST 4 is before PAGE 5"},
    {"DesfireShortAid", {"desfire", "read", "0102", "1"}, "AID must be 3 bytes"},
    {"DesfireAuthWithoutKey", {"desfire", "auth"}, "auth needs --key"},
    {"DesfireKeyKind", {"desfire", "apps", "--key", "rsa:0:00"}, "is not des, iso or aes"},
    {"DesfireReadOffsetWithoutLength", {"desfire", "read", "010203", "1", "0"}, "needs both OFFSET and LENGTH"},
    {"MemcardUnknownType", {"memcard", "--type", "sle9999", "read", "0", "1"}, "is not a memory card kind"},
    {"MemcardCodeLength", {"memcard", "--type", "sle4442", "verify", "FFFF"}, "the sle4442 code is 3 bytes"},
    {"MemcardAt24HasNoCode", {"memcard", "--type", "at24", "--code", "FF", "read", "0", "1"}, "have no security code"},
    {"MemcardReadBeyondOneByte", {"memcard", "--type", "sle4442", "read", "256", "1"}, "ADDR '256'"},
};

class MemoryCardUsage : public MemoryCardTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(MemoryCardUsage, RefusedBeforeAnythingIsSent) {
    const Outcome o = tarvix(GetParam().args);
    EXPECT_EQ(o.exit, 2) << o.out << o.err;
    EXPECT_NE(o.err.find(GetParam().err), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    // Not a single frame may have reached the SP, so the arguments have to be checked before the
    // tool first talks to it.
    EXPECT_EQ(sim.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryCardUsage, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryCardTool, MifareBlockAndValueWrittenAndReadBack) {
    inField("mifare1k");
    EXPECT_EQ(tarvix({"mifare", "write", "4", "00112233445566778899AABBCCDDEEFF"}).exit, 0);
    Outcome read = tarvix({"mifare", "read", "4"});
    EXPECT_EQ(read.exit, 0) << read.err;
    EXPECT_EQ(read.out, "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n");
    // A MIFARE value block holds the number little-endian, its complement, the number again, then
    // the address and its complement twice: 64000000 is 100, 9BFFFFFF its complement, 05 FA 05 FA
    // block 5. Adding 11 to it gives the 111 expected below.
    EXPECT_EQ(tarvix({"mifare", "write", "5", "640000009BFFFFFF6400000005FA05FA"}).exit, 0);
    Outcome value = tarvix({"mifare", "value", "5", "inc", "11"});
    EXPECT_EQ(value.out, "111\n");
    Outcome wrong = tarvix({"mifare", "read", "4", "--key", "B:000000000000"});
    EXPECT_EQ(wrong.exit, 1);
    EXPECT_NE(wrong.err.find("tarvix: key: -1316 wrong key or password"), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.out, "");
}

TEST_F(MemoryCardTool, DesfireFileWrittenAndReadWithTheApplicationKey) {
    inField("desfire");
    const std::string key = "aes:0:00000000000000000000000000000000";
    // The AID alone creates the application; a file number and a size after it create a file
    // inside, so this call has to come first.
    EXPECT_EQ(tarvix({"desfire", "create", "010203"}).exit, 0);
    EXPECT_EQ(tarvix({"desfire", "create", "010203", "1", "8"}).exit, 0);
    EXPECT_EQ(tarvix({"desfire", "apps"}).out, "010203\n");
    // CAFE goes to offset 2 of the 8-byte file, so reading the whole file shows two zero bytes
    // before it and four after.
    EXPECT_EQ(tarvix({"desfire", "write", "010203", "1", "2", "CAFE", "--key", key}).exit, 0);
    EXPECT_EQ(tarvix({"desfire", "read", "010203", "1", "--key", key}).out, "00 00 CA FE 00 00 00 00\n");
    // The same file read without --key: the refusal comes from the card, so the status is 1 and
    // not the 2 of a usage error.
    Outcome closed = tarvix({"desfire", "read", "010203", "1", "0", "2"});
    EXPECT_EQ(closed.exit, 1);
    EXPECT_NE(closed.err.find("DESFire: permission denied"), std::string::npos) << closed.err;
}

TEST_F(MemoryCardTool, MemcardWritesWithItsCodeAndCountsWrongOnes) {
    inSlot(1, "sle4442");
    const std::vector<std::string> kind = {"memcard", "--type", "sle4442", "--slot", "1"};
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> a = kind;
        a.insert(a.end(), rest.begin(), rest.end());
        return tarvix(a);
    };
    Outcome refused = with({"write", "64", "CAFE"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("-1217 security code not presented"), std::string::npos) << refused.err;
    EXPECT_EQ(with({"write", "64", "CAFE", "--code", "FFFFFF"}).exit, 0);
    EXPECT_EQ(with({"read", "64", "2"}).out, "CA FE\n");
    // The write above showed that FFFFFF is the right code. Three wrong codes in a row then use up
    // the tries: two plain failures, and the third reports the lock. The last call presents the
    // right code and must still be refused.
    EXPECT_EQ(with({"verify", "123456"}).exit, 1);
    EXPECT_EQ(with({"verify", "123456"}).exit, 1);
    Outcome locked = with({"verify", "123456"});
    EXPECT_NE(locked.err.find("card locked: no tries left"), std::string::npos) << locked.err;
    EXPECT_NE(with({"verify", "FFFFFF"}).err.find("card locked"), std::string::npos);
}

}  // namespace
}  // namespace tooltest
