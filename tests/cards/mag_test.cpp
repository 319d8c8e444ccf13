// Magnetic stripe reader over a real pty against the virtual head: request bodies, the three
// track fields deciphered under the transport key, the card-number and expiry rules, bounds on
// every field with canaries, re-encipherment through the PIN pad, and no track data in the log.
#include "tarvix/mag.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pinpad/pad_fixture.h"
#include "spsim/magstripe.h"
#include "spsim/system.h"

namespace padtest {
namespace {

// Neither string has a sentinel, so both can be compared directly with what sdkMagReadData
// returns. The deciphered track 2 field is expected as this text plus "?": 37 characters plus one
// makes 38, zero-padded to 40 for whole DES blocks.
const std::string kTrack1 = "B6225881234567890^TARVIX/TEST CARD^49121010000000000000";
const std::string kTrack2 = "6225881234567890=49121010000012300000";

class MagLink : public PadLink {
protected:
    void SetUp() override {
        PadLink::SetUp();
        // The open command goes out here, so it is request 0 in every test of this fixture. Tests
        // that count or index requests have to allow for it.
        ASSERT_EQ(sdkMagOpen(), 0);
    }
    // Copies the key out of the simulator's state at the time of the call, so the test enciphers
    // with the same 16 bytes as the virtual SP.
    Bytes transportKey() {
        const auto& k = sim.state<spsim::SystemState>().transportKey;
        return Bytes(k, k + 16);
    }
    // A read answer built here: status, three bytes, then each track as L and enciphered bytes.
    Bytes readAnswer(u8 status, const std::vector<Bytes>& plainFields) {
        Bytes body = {status, 0, 0, 0};
        for (const Bytes& f : plainFields) {
            Bytes padded = f;
            // Rounds up to whole 8-byte blocks and fills with zeros: 7 characters become 8 bytes,
            // 8 stay 8, and an empty field stays empty. The length byte below therefore counts
            // ciphertext, so "ab" is announced as 8 and its real length shows only after
            // deciphering.
            padded.resize((f.size() + 7) / 8 * 8, 0);
            Bytes enc = oracle::desEcb(transportKey(), padded, true);
            body.push_back(static_cast<u8>(enc.size()));
            body.insert(body.end(), enc.begin(), enc.end());
        }
        return body;
    }
};

TEST_F(MagLink, CommandsHaveEmptyBodies) {
    spsim::swipe(sim, kTrack1, kTrack2, "");
    u8 b[3], t[3][SDK_MAG_TRACK_MAX] = {};
    EXPECT_EQ(sdkMagIfBrush(), 0);
    EXPECT_EQ(sdkMagReadData(&b[0], t[0], &b[1], t[1], &b[2], t[2]), 0);
    EXPECT_EQ(sdkMagClearData(), 0);
    // The swipe was dropped by the clear command just before, so the same query that returned 0
    // now returns the SP's status subtracted from the magnetic error base.
    EXPECT_EQ(sdkMagIfBrush(), SDK_MAGERR_BASE - spsim::kMagNoSwipe);
    EXPECT_EQ(sdkMagClose(), 0);
    // The list starts with the open from SetUp, then follows the calls above in order. Two bytes,
    // group and command, are the whole expected text, which shows that no body follows.
    const char* want[] = {"02 01", "02 03", "02 04", "02 05", "02 03", "02 02"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(request(i), want[i]) << i;
}

TEST_F(MagLink, ReadDataGivesTheTracksWithoutSentinels) {
    spsim::swipe(sim, kTrack1, kTrack2, "");
    // The flags start at 0xAA, a value that is neither of the expected results, so a flag that was
    // not written would be noticed. A present track gives 0 and an absent one gives 1.
    u8 b1 = 0xAA, b2 = 0xAA, b3 = 0xAA;
    Bytes t1 = canaried(SDK_MAG_TRACK_MAX), t2 = canaried(SDK_MAG_TRACK_MAX), t3 = canaried(SDK_MAG_TRACK_MAX);
    ASSERT_EQ(sdkMagReadData(&b1, t1.data(), &b2, t2.data(), &b3, t3.data()), 0);
    EXPECT_EQ(std::string(t1.begin(), t1.begin() + static_cast<long>(kTrack1.size())), kTrack1);
    EXPECT_EQ(t1[kTrack1.size()], kCanary) << "no terminator, no end sentinel";
    EXPECT_EQ(std::string(t2.begin(), t2.begin() + static_cast<long>(kTrack2.size())), kTrack2);
    EXPECT_EQ(t3, canaried(SDK_MAG_TRACK_MAX)) << "an absent track leaves its output alone";
    EXPECT_EQ(b1, 0);
    EXPECT_EQ(b3, 1);
}

TEST_F(MagLink, ReadDataStripsOnlyRealSentinelsAndSkipsShortTracks) {
    // Track 1 carries both sentinels, track 2 carries both of its own, and track 3 has none and is
    // too short to be used. Stripping must go by the characters found, not by cutting a fixed
    // number from each end.
    answer(0x02, 0x04, readAnswer(0, {ascii("%B12345?"), ascii(";98765?"), ascii("ab")}));
    u8 b[3];
    // The read adds no terminator, so the first two buffers are zeroed to make the string
    // comparisons below valid. The third holds canaries because it must not be touched.
    Bytes t1(32, 0), t2(32, 0), t3 = canaried(32);
    ASSERT_EQ(sdkMagReadData(&b[0], t1.data(), &b[1], t2.data(), &b[2], t3.data()), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(t1.data()), "B12345");
    EXPECT_STREQ(reinterpret_cast<char*>(t2.data()), "98765");
    EXPECT_EQ(t3, canaried(32)) << "a track of 2 characters is left alone";
}

// One length for the track 2 field, run through one of the two read functions, with the result it
// must give. The tracks around it are always well formed.
struct FieldCase {
    const char* name;
    bool encryptedRead;  // sdkMagReadEncryptData, else sdkMagReadData
    std::size_t fieldLen;
    s32 result;
};

// The limits differ by function: the plain read accepts 248 bytes, which is 31 blocks, and the
// enciphered read accepts 96, which is 12 blocks. The next length up is refused in both, and 255
// is the largest that the length byte can express.
const FieldCase kFields[] = {
    {"readData248Fits", false, 248, 0},
    {"readData249Refused", false, 249, SDK_RECVERR},
    {"readData255Refused", false, 255, SDK_RECVERR},
    {"readEncrypt96Fits", true, 96, 0},
    {"readEncrypt97Refused", true, 97, SDK_RECVERR},
};

class MagFields : public MagLink, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(MagFields, FieldsLongerThanTheBuffersAreRefusedWithNothingWritten) {
    const FieldCase& c = GetParam();
    // The field as the SP would send it: c.fieldLen bytes (no padding up to a block here).
    Bytes body = {0, 0, 0, 0, 8};
    // Track 1 is one valid block, matching the 8 that ends the header above. Because it could be
    // delivered on its own, a refusal caused by track 2 also proves that track 1 was not written
    // early.
    Bytes one = oracle::desEcb(transportKey(), ascii("12345678"), true);
    body.insert(body.end(), one.begin(), one.end());
    body.push_back(static_cast<u8>(c.fieldLen));
    // Enciphers whole blocks and then cuts to the length under test: for 249 it builds 256 bytes
    // and sends the first 249. The body thus holds exactly what its length byte announces, and
    // truncation cannot be the reason for a refusal.
    Bytes field = oracle::desEcb(transportKey(), Bytes((c.fieldLen + 7) / 8 * 8, '7'), true);
    body.insert(body.end(), field.begin(), field.begin() + static_cast<long>(c.fieldLen));
    body.push_back(0);
    answer(0x02, 0x04, body);
    // Each buffer has 300 bytes, more than a one-byte length can ask for, so even a copy of 255
    // stays inside the buffer and shows up as a damaged canary.
    Bytes a = canaried(300), b2 = canaried(300), c3 = canaried(300), d = canaried(300), e = canaried(300),
          f = canaried(300);
    // The six buffers change meaning with the function. For the plain read they are flag and track
    // in turn; for the enciphered read they are card number, expiry, length, track 2, length,
    // track 3. In both, d receives track 2, which the checks below rely on.
    s32 ret = c.encryptedRead
                  ? sdkMagReadEncryptData(a.data(), b2.data(), c3.data(), d.data(), e.data(), f.data(), 0, 1)
                  : sdkMagReadData(a.data(), b2.data(), c3.data(), d.data(), e.data(), f.data());
    EXPECT_EQ(ret, c.result);
    if (c.result != 0) {
        for (const Bytes* out : {&a, &b2, &c3, &d, &e, &f}) EXPECT_EQ(*out, canaried(300));
    } else if (c.encryptedRead) {
        EXPECT_EQ(c3[0], c.fieldLen) << "track 2 length";
        EXPECT_EQ(d[c.fieldLen - 1], '7');
        EXPECT_EQ(d[c.fieldLen], kCanary);
    } else {
        EXPECT_EQ(d[c.fieldLen - 1], '7');
        EXPECT_EQ(d[c.fieldLen], kCanary);
    }
}

INSTANTIATE_TEST_SUITE_P(Mag, MagFields, ::testing::ValuesIn(kFields),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MagLink, FieldsThatRunPastTheAnswerAreRefused) {
    struct Case {
        const char* what;
        // The first body ends before any length, the second announces 16 bytes but brings 3, and
        // the third ends after two complete tracks. The last one shows that the whole answer must
        // be checked before the first output is written.
        Bytes body;
    } cases[] = {
        {"no length of track 1", {0, 0, 0, 0}},
        {"track 1 longer than what arrived", {0, 0, 0, 0, 16, 1, 2, 3}},
        {"no length of track 3", readAnswer(0, {ascii("A"), ascii("B")})},
    };
    for (const Case& c : cases) {
        answer(0x02, 0x04, c.body);
        Bytes out[6] = {canaried(300), canaried(300), canaried(300), canaried(300), canaried(300), canaried(300)};
        EXPECT_EQ(
            sdkMagReadData(out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(), out[5].data()),
            SDK_RECVERR)
            << c.what;
        for (const Bytes& o : out) EXPECT_EQ(o, canaried(300)) << c.what;
    }
    // A failure status with a status-only answer is the status, nothing written.
    answer(0x02, 0x04, {0x07});
    // One buffer can stand for all six outputs because none of them may be written. The answer
    // lacks the three bytes after the status, so the status has to be judged before the layout;
    // otherwise this would be SDK_RECVERR.
    Bytes o = canaried(300);
    EXPECT_EQ(sdkMagReadData(o.data(), o.data(), o.data(), o.data(), o.data(), o.data()), SDK_MAGERR_BASE - 7);
    EXPECT_EQ(o, canaried(300));
}

TEST_F(MagLink, ReadEncryptDataDerivesPanAndExpiryAndCopiesTheFields) {
    spsim::swipe(sim, kTrack1, kTrack2, "");
    // One byte beyond each maximum leaves room for a canary. The 16 digits end with a terminator
    // at index 16 and the expiry with one at index 4, so indexes 17 and 5 must be untouched.
    Bytes pan = canaried(SDK_MAG_PAN_MAX + 1), exp = canaried(SDK_MAG_EXPIRY_MAX + 1);
    Bytes t2 = canaried(SDK_MAG_ENC_OUT_MAX), t3 = canaried(SDK_MAG_ENC_OUT_MAX);
    u8 l2 = 0, l3 = 0xAA;
    ASSERT_EQ(sdkMagReadEncryptData(pan.data(), exp.data(), &l2, t2.data(), &l3, t3.data(), 0, 1), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(pan.data()), "6225881234567890");
    EXPECT_EQ(pan[17], kCanary);
    EXPECT_STREQ(reinterpret_cast<char*>(exp.data()), "4912");
    EXPECT_EQ(exp[5], kCanary);
    // The length includes the zero padding: 38 characters are reported as 40. A caller that wants
    // the text length has to look for the first zero, which is at index 38 here.
    EXPECT_EQ(l2, 40) << "the field length, whole blocks";
    EXPECT_EQ(std::string(t2.begin(), t2.begin() + 38), kTrack2 + "?");
    EXPECT_EQ(t2[38], 0);
    EXPECT_EQ(l3, 0);
}

TEST_F(MagLink, ReEncipheredTracksComeFromThePinPadsTrackCipher) {
    loadKeys(1);
    spsim::swipe(sim, kTrack1, kTrack2, "");
    u8 pan[SDK_MAG_PAN_MAX], exp[SDK_MAG_EXPIRY_MAX], t2[SDK_MAG_ENC_OUT_MAX], t3[SDK_MAG_ENC_OUT_MAX], l2, l3;
    // The first of the two final arguments turns re-encipherment on; the other tests of this
    // function pass 0 there and get the deciphered field.
    ASSERT_EQ(sdkMagReadEncryptData(pan, exp, &l2, t2, &l3, t3, 1, 1), 0);
    // Rebuilds the 40-byte plain field and enciphers it directly through the PIN pad, so the
    // expected value comes from the same cipher and key and not from a constant.
    Bytes field = ascii(kTrack2 + "?");
    field.resize(40, 0);
    u8 want[64];
    ASSERT_EQ(sdkPadEncryptTrackData(1, 0, field.data(), 40, want), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(t2), reinterpret_cast<char*>(want));
    EXPECT_EQ(l2, 40);
    // Without a data key the re-encipherment fails, and so does the read.
    spsim::padInit(sim);
    pad().slots.clear();
    spsim::swipe(sim, kTrack1, kTrack2, "");
    // The error keeps the PIN pad's own base, so a caller can tell a missing key from a reader
    // failure.
    EXPECT_EQ(sdkMagReadEncryptData(pan, exp, &l2, t2, &l3, t3, 1, 1), SDK_PADERR_BASE - spsim::kPadNoKey);
}

TEST_F(MagLink, StatusIsReturnedAfterTheOutputsWereWritten) {
    spsim::swipe(sim, kTrack1, kTrack2, "");
    // The forced status comes with complete tracks, unlike the status-only answer in the earlier
    // test. Here the card number is still delivered, so a nonzero return does not mean that the
    // outputs are unchanged.
    sim.state<spsim::MagHead>().forcedStatus = 0x05;
    Bytes pan = canaried(SDK_MAG_PAN_MAX);
    u8 exp[SDK_MAG_EXPIRY_MAX], t2[SDK_MAG_ENC_OUT_MAX], t3[SDK_MAG_ENC_OUT_MAX], l2, l3;
    EXPECT_EQ(sdkMagReadEncryptData(pan.data(), exp, &l2, t2, &l3, t3, 0, 1), SDK_MAGERR_BASE - 5);
    EXPECT_STREQ(reinterpret_cast<char*>(pan.data()), "6225881234567890");
}

struct ParseCase {
    const char* name;
    const char* t1;
    const char* t2;
    const char* t3;
    s32 result;
    const char* pan;     // nullptr: left as it was
    const char* expiry;  // nullptr: left as it was
};

// The rows also fix what is left behind on failure. A track 3 without room for its expiry returns
// SDK_ERR but has already written the card number, taken after the leading "01". A letter in the
// track 1 number fails with both outputs untouched.
const ParseCase kParse[] = {
    {"track2GivesPanAndExpiry", nullptr, "6225881234567890=4912101000001?", nullptr, 0, "6225881234567890", "4912"},
    {"shortTrack2FallsBackToTrack1", "B4000123456789010^DOE/JOHN^25121010000000000", "4000123456789010=2512?", nullptr,
     0, "4000123456789010", "2512"},
    {"track3FromPositionTwo", nullptr, nullptr, "014000123456789010=000000000000000000000000000000000002612XXXX", 0,
     "4000123456789010", "2612"},
    {"track3ExpiryPastTheTextIsNotRead", nullptr, nullptr, "014000123456789010=0000000000000000000000000000000000000",
     SDK_ERR, "4000123456789010", nullptr},
    {"track1ExpiryAfterTheSecondCaret", "B4000123456789010^DOE/JOHN^27011010000000000", nullptr, nullptr, 0,
     "4000123456789010", "2701"},
    {"track1Of27IsRefused", "B4000123456789010^DOE/J^27", nullptr, nullptr, SDK_ERR, nullptr, nullptr},
    {"letterInTheTrack1Pan", "B40001234567890A0^DOE/JOHN^27011010000000000", nullptr, nullptr, SDK_ERR, nullptr,
     nullptr},
    {"nothingUsable", nullptr, nullptr, nullptr, SDK_ERR, nullptr, nullptr},
};

class MagParse : public MagLink, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(MagParse, CardNumberAndExpiryRules) {
    const ParseCase& c = GetParam();
    // SetUp has already sent the open command, so the check at the end compares with this count
    // and not with zero.
    const std::size_t before = sent();
    Bytes pan = canaried(SDK_MAG_PAN_MAX), exp = canaried(SDK_MAG_EXPIRY_MAX);
    // The cast keeps a null pointer null, so a missing track reaches the parser as nullptr.
    auto p = [](const char* s) { return reinterpret_cast<const u8*>(s); };
    EXPECT_EQ(sdkMagParseData(p(c.t1), p(c.t2), p(c.t3), pan.data(), exp.data()), c.result);
    if (c.pan != nullptr) {
        EXPECT_STREQ(reinterpret_cast<char*>(pan.data()), c.pan);
    } else {
        EXPECT_EQ(pan, canaried(SDK_MAG_PAN_MAX));
    }
    if (c.expiry != nullptr) {
        EXPECT_STREQ(reinterpret_cast<char*>(exp.data()), c.expiry);
    } else {
        EXPECT_EQ(exp, canaried(SDK_MAG_EXPIRY_MAX));
    }
    EXPECT_EQ(sent(), before) << "parsing sends nothing";
}

INSTANTIATE_TEST_SUITE_P(Mag, MagParse, ::testing::ValuesIn(kParse),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MagLink, NoTrackDataReachesTheLogAtLevelTwo) {
    spsim::swipe(sim, kTrack1, kTrack2, "");
    u8 b[3], t[3][SDK_MAG_TRACK_MAX] = {};
    ASSERT_EQ(sdkMagReadData(&b[0], t[0], &b[1], t[1], &b[2], t[2]), 0);
    u8 pan[SDK_MAG_PAN_MAX], exp[SDK_MAG_EXPIRY_MAX], t2[SDK_MAG_ENC_OUT_MAX], t3[SDK_MAG_ENC_OUT_MAX], l2, l3;
    ASSERT_EQ(sdkMagReadEncryptData(pan, exp, &l2, t2, &l3, t3, 0, 1), 0);
    // Proves that the log is being captured and that frames are dumped. Without this, the negative
    // checks below would also pass on an empty log.
    ASSERT_TRUE(logShows(fromHex("02 01"))) << "frames are dumped";
    EXPECT_FALSE(logShowsText("6225881234567890"));
    // Searches for the digits as dumped bytes, where the line above searches for them as text.
    // Eight digits are the first block of track 2, so a dump of the deciphered field would be
    // found by its start.
    EXPECT_FALSE(logShows(ascii("62258812")));
    Bytes padded = ascii(kTrack2 + "?");
    padded.resize(40, 0);
    Bytes enc = oracle::desEcb(transportKey(), padded, true);
    // In ECB mode the first block depends only on the first 8 characters, so these 8 bytes are
    // enough to recognise the enciphered track 2 field.
    EXPECT_FALSE(logShows(Bytes(enc.begin(), enc.begin() + 8))) << "the enciphered fields are not dumped either";
}

}  // namespace
}  // namespace padtest
