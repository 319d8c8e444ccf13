// TC hash (98): over the card's TDOL data, the application's default TDOL (TVR 5/0x80), or no data.
#include <openssl/sha.h>

#include "dict_fixture.h"

namespace emvtest {
namespace {

// Computes the expected TC hash with OpenSSL over the bytes the TDOL should yield, using the date
// and unpredictable number from SetUp. BuildTDOL takes 1 for CDOL1 or 2 for CDOL2 and fills 98
// when that list asks for it. It has to run before the CDOL is built, since the build copies 98
// into the data.
std::string sha1Hex(const Bytes& data) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(data.data(), data.size(), d);
    return toHex(d, sizeof d);
}

class Tdol : public DictFixture {
protected:
    void SetUp() override {
        DictFixture::SetUp();
        std::memcpy(_gtEmvTransParam.ucTransDate, "\x25\x06\x30", 3);
        std::memcpy(_gtDataDict[UN_9F37].pContent, "\x11\x22\x33\x44", 4);
        // The 9814 entry is what makes BuildTDOL(1) compute a hash; 0x14 is the 20 bytes of a
        // SHA-1 digest.
        ASSERT_EQ(set(0x8C, "9F0206 9814 9F3704"), 0);
    }
};

TEST_F(Tdol, CardTdol) {
    ASSERT_EQ(set(0x97, "9A03 9F3704"), 0);
    EXPECT_EQ(BuildTDOL(1), 0);
    EXPECT_EQ(get(0x98), sha1Hex(fromHex("250630 11223344")));
    EXPECT_EQ(get(0x97), "9A 03 9F 37 04") << "the card's TDOL is put back";
    EXPECT_FALSE(emv::testTvr(emv::TVR_DEFAULT_TDOL_USED));
}

TEST_F(Tdol, DefaultTdolSetsTheTvrBit) {
    const Bytes def = fromHex("9A03");
    // The default TDOL carries its length in byte 0, here 2, with the list after it.
    _gtEmvAppListSelected.ucTdol[0] = static_cast<unsigned char>(def.size());
    std::memcpy(_gtEmvAppListSelected.ucTdol + 1, def.data(), def.size());
    EXPECT_EQ(BuildTDOL(1), 0);
    EXPECT_EQ(get(0x98), sha1Hex(fromHex("250630")));
    EXPECT_EQ(get(0x97), "absent");
    EXPECT_TRUE(emv::testTvr(emv::TVR_DEFAULT_TDOL_USED));
}

TEST_F(Tdol, NoTdolHashesNoData) {
    EXPECT_EQ(BuildTDOL(1), 0);
    // This is the SHA-1 digest of empty input.
    EXPECT_EQ(get(0x98), "DA 39 A3 EE 5E 6B 4B 0D 32 55 BF EF 95 60 18 90 AF D8 07 09");
}

TEST_F(Tdol, OnlyWhenTheCdolAsksForIt) {
    ASSERT_EQ(set(0x8D, "9F3704"), 0);
    EXPECT_EQ(BuildTDOL(2), 0);
    EXPECT_EQ(get(0x98), "absent");
    // The walk stops at a tag 0 entry.
    ASSERT_EQ(set(0x8D, "0000 9814"), 0);
    EXPECT_EQ(BuildTDOL(2), 0);
    EXPECT_EQ(get(0x98), "absent");
}

TEST_F(Tdol, CdolBuiltAfterwardsCarriesTheHash) {
    ASSERT_EQ(BuildTDOL(1), 0);
    const std::string hash = get(0x98);
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x00\x01\x00", 6);
    ASSERT_EQ(Buildcdol1(), 0);
    EXPECT_EQ(toHex(_gtDataDict[CDOL1_8C].pContent, static_cast<std::size_t>(_gtDataDict[CDOL1_8C].len)),
              "00 00 00 00 01 00 " + hash + " 11 22 33 44");
    // After the build the saved list still leads to the hash.
    ASSERT_EQ(set(0x97, "9F3704"), 0);
    EXPECT_EQ(BuildTDOL(1), 0);
    EXPECT_EQ(get(0x98), sha1Hex(fromHex("11223344")));
}

}  // namespace
}  // namespace emvtest
