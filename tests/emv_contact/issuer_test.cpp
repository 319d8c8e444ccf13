// The simulator's issuer against the published reference values of
// /work/shared/vectors/emv_arqc_arpc_session_keys.json (fixed values, never the simulator against itself).
#include "simcards/issuer.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace {
using simcards::Bytes;
using simcards::hex;
namespace iss = simcards::issuer;

// Checks the simulator's card keys, cryptograms and host decision. The path runs from the issuer
// master key through the card master key to a session key, then to the ARQC over the transaction
// data and the ARPC that answers it, so an early error shows in the later values too. The tests
// share nothing but the master key constant. The last one goes through the host object and builds
// its request with the same functions.
std::string h(const Bytes& b) { return testsupport::toHex(b); }
const Bytes kImk = hex("0123456789ABCDEFFEDCBA9876543210");

struct KeyCase {
    const char* name;
    const char* pan;
    const char* psn;
    const char* mk;
    const char* r;  // session key diversifier
    const char* sk;
};

class SessionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SessionKeys, MasterAndSessionKeyMatchTheReference) {
    const KeyCase& c = GetParam();
    const Bytes mk = iss::iccMasterKey(kImk, c.pan, c.psn);
    // The reference text goes through hex and back so that both sides get the same spacing: 946DC1
    // becomes 94 6D C1.
    EXPECT_EQ(h(mk), h(hex(c.mk)));
    EXPECT_EQ(h(iss::commonSessionKey(mk, hex(c.r))), h(hex(c.sk)));
}

// Rows two and three are the same card and master key; they differ in the last four diversifier
// bytes, zero in one and ABCDEF12 in the other. Row one has 17 PAN digits and two PSN digits, of
// which EMV option A keeps the rightmost 16, 4567890123456745.
const KeyCase kKeys[] = {
    {"option_a_with_psn", "12345678901234567", "45", "946DC1A8C78A624519BC4645CB073737", "1234567890123456",
     "C7AEDF49AEF2F146D692400E0B851A8F"},
    {"cvn18_atc_diversifier", "1234567890123456", "00", "154F349D8585CB7F6B0798E9839B10C1", "001C000000000000",
     "436B942AD637E08564B532B0EC97CB26"},
    {"mchip_atc_and_un_diversifier", "1234567890123456", "00", "154F349D8585CB7F6B0798E9839B10C1", "001C0000ABCDEF12",
     "5D8F37BCD9E5DA68048CDFA2EA255D9E"},
};
INSTANTIATE_TEST_SUITE_P(Reference, SessionKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Cryptograms, ArqcAndArpcMethod1MatchTheReference) {
    const Bytes mk = iss::iccMasterKey(kImk, "12345678901234567", "45");
    const Bytes sk = iss::commonSessionKey(mk, hex("1234567890123456"));
    // The last argument picks the padding. Method 2 adds 80 and zeros even to full blocks, so
    // these 16 bytes grow to 24.
    const Bytes arqc = iss::mac3(sk, hex("0123456789ABCDEF0123456789ABCDEF"), 2);
    EXPECT_EQ(h(arqc), h(hex("19C1FBC83EBDC0D5")));
    EXPECT_EQ(h(iss::arpcMethod1(mk, arqc, hex("0000"))), h(hex("78A372523FA35A03")));
    // PSN absent counts as 00.
    const Bytes mk0 = iss::iccMasterKey(kImk, "12345678901234567", "");
    EXPECT_EQ(h(mk0), h(hex("8357F1866492A1C8D657132AABF25789")));
    const Bytes arqc0 =
        iss::mac3(iss::commonSessionKey(mk0, hex("1234567890123456")), hex("0123456789ABCDEF0123456789ABCDEF"), 2);
    EXPECT_EQ(h(arqc0), h(hex("8698A7319324FD93")));
    EXPECT_EQ(h(iss::arpcMethod1(mk0, arqc0, hex("0000"))), h(hex("BEA11C8F4A47EF6F")));
}

TEST(Cryptograms, Cvn18ArqcAndArpcMethod2MatchTheReference) {
    const Bytes mk = iss::iccMasterKey(kImk, "1234567890123456", "00");
    const Bytes sk = iss::commonSessionKey(mk, iss::atcDiversifier(0x001C));
    const Bytes data = hex("0000000040000000000000000124800004800001241911050152BF45851800001C06011203A0B800");
    const Bytes arqc = iss::mac3(sk, data, 2);
    EXPECT_EQ(h(arqc), h(hex("7A788EA6B8A3E733")));
    // Method 2 works from the session key and four status bytes, where method 1 takes the card
    // master key and the two-byte response code.
    EXPECT_EQ(h(iss::arpcMethod2(sk, arqc, hex("00000000"))), h(hex("9AF514C1")));
}

TEST(Cryptograms, MasterKeyMacPadding1AndArpcMethod1MatchTheReference) {
    const Bytes mk = iss::iccMasterKey(kImk, "1234567890123456", "00");
    // Padding method 1 fills up with zeros alone: these 37 bytes become 40.
    const Bytes arqc =
        iss::mac3(mk, hex("0000000040000000000000000124800004800001241911050152BF45851800001C03A06010"), 1);
    EXPECT_EQ(h(arqc), h(hex("29CCA15AE665FA2E")));
    EXPECT_EQ(h(iss::arpcMethod1(mk, arqc, hex("3030"))), h(hex("28993816AFAE4AEB")));
}

TEST(Host, ApprovesAValidArqcAndDeclinesATamperedOne) {
    iss::Host host;
    host.imk = kImk;
    iss::Request r;
    r.pan = "4761739001010010";
    r.psn = "01";
    r.atc = 7;
    r.cdol1Data = hex("00 00 00 00 10 00 01 56");
    r.arqc = iss::applicationCryptogram(iss::iccMasterKey(kImk, r.pan, r.psn), r.atc, r.cdol1Data);
    const iss::Answer ok = host.authorise(r);
    EXPECT_TRUE(ok.arqcValid);
    EXPECT_EQ(ok.code, "00");
    const Bytes arpc = iss::arpcMethod1(iss::iccMasterKey(kImk, r.pan, r.psn), r.arqc, hex("3030"));
    // Tag 91 holds ten bytes, the eight of the ARPC and the code 00 as ASCII 30 30; with tag and
    // length that makes the 12 compared.
    EXPECT_EQ(h(Bytes(ok.tlv.begin(), ok.tlv.begin() + 12)), h(hex("91 0A")) + " " + h(arpc) + " 30 30");
    // One bit changes after the ARQC was computed, so it no longer matches the data.
    r.cdol1Data[0] ^= 1;
    const iss::Answer bad = host.authorise(r);
    EXPECT_FALSE(bad.arqcValid);
    EXPECT_EQ(bad.code, "05");
    EXPECT_TRUE(bad.tlv.empty());
}
}  // namespace
