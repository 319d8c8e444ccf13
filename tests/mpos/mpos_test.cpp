// MPOS card session over a real pty against the virtual SP: request bodies, a session with the
// virtual card in the contact slot, the deciphering block count and its bounds with canaries,
// the shared 65 02 code, and no card data in the log.
#include "tarvix/mpos.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pinpad/pad_fixture.h"
#include "simcards/card.h"
#include "spsim/mpos.h"
#include "spsim/system.h"

namespace padtest {
namespace {

// Runs a card session in its required order, search, then processing, then the fetches of card
// number, track and field 55, and feeds scripted answers to the deciphering. Fetched data arrives
// as a status byte followed by DES blocks under the SP's transport key, with the length field
// inside the plain text, so both the block count and the claimed length need checking. Canary
// bytes in the output buffers show how far each call writes.
const u8 kDateTime[7] = {0x20, 0x26, 0x12, 0x21, 0x01, 0x30, 0x00};

class MposLink : public PadLink {
protected:
    Bytes transportKey() {
        const auto& k = sim.state<spsim::SystemState>().transportKey;
        return Bytes(k, k + 16);
    }
    // status || the plain text enciphered in whole blocks (zero-padded), as the SP answers.
    Bytes enciphered(u8 status, const Bytes& plain) {
        Bytes p = plain;
        // Rounds up to whole 8-byte blocks: 15 bytes become 16, and 16 stay 16.
        p.resize((p.size() + 7) / 8 * 8, 0);
        Bytes body = {status};
        Bytes enc = oracle::desEcb(transportKey(), p, true);
        body.insert(body.end(), enc.begin(), enc.end());
        return body;
    }
    void processCard() {
        // The slots belong to the simulator's state, so its mutex is held while the card is put
        // in.
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        slots().insert(0, simcards::makeCard("emv"));
    }
};

TEST_F(MposLink, RowsSendTheirBodies) {
    u8 type = 0, len = 0, out[SDK_MPOS_55_MAX];
    s32 len55 = 0;
    const u8 tags[4] = {0x9F, 0x26, 0x9F, 0x27};
    const u8 tag[2] = {0x9F, 0x02};
    sdkSearchCard(1, 2, 3, &type);
    sdkSetTags(4, tags);
    sdkEmvPro(9, 60000, kDateTime, 0x44);
    sdkGet55Filed(1, &len55, out);
    sdkGetTrack(2, &len, out);
    sdkGetCardNo(3, &len, out);
    sdkCancelSearch();
    sdkGetTagValue(tag, out, &len);
    sdkPadClose();
    // One request per call, in call order, so the index matches even where the SP refuses the
    // command. In 27 05 the amount 60000 travels as four big-endian bytes, 00 00 EA 60, followed
    // by the seven date and time bytes.
    const char* want[] = {"27 00 01 02 03",
                          "27 01 04 9F 26 9F 27",
                          "27 05 09 00 00 EA 60 20 26 12 21 01 30 00 44",
                          "27 02 01",
                          "27 03 02",
                          "27 04 03",
                          "27 06",
                          "27 07 9F 02",
                          "65 02"};
    for (std::size_t i = 0; i < sizeof want / sizeof want[0]; ++i) EXPECT_EQ(request(i), want[i]) << i;
}

// The card type is written whatever the status; a success that names none is no search result.
TEST_F(MposLink, SearchAnswersCarryTheirCardType) {
    struct Case {
        const char* answer;
        s32 result;
        u8 type;  // 0xEE: the caller's byte left as it was
    } cases[] = {
        {"00 03", 0, 0x03},
        {"05 03", -5, 0x03},
        {"00", SDK_RECVERR, 0xEE},
        {"05", -5, 0xEE},
    };
    for (const Case& c : cases) {
        answer(0x27, 0x00, fromHex(c.answer));
        u8 type = 0xEE;
        EXPECT_EQ(sdkSearchCard(1, 2, 3, &type), c.result) << c.answer;
        EXPECT_EQ(type, c.type) << c.answer;
    }
}

TEST_F(MposLink, SessionWithTheCardInTheSlot) {
    // The card has to be in the slot before the search, which otherwise reports -1.
    processCard();
    u8 type = 0;
    ASSERT_EQ(sdkSearchCard(1, 0, 0, &type), 0);
    EXPECT_EQ(type, 1);
    ASSERT_EQ(sdkEmvPro(0, 12345, kDateTime, 0), 0);
    u8 no[SDK_MPOS_CARDNO_MAX], len = 0;
    ASSERT_EQ(sdkGetCardNo(0, &len, no), 0);
    // The length counts the 16 digits only; the string comparison below relies on the terminator
    // written after them.
    EXPECT_EQ(len, 16);
    EXPECT_STREQ(reinterpret_cast<char*>(no), "6225881234567890");
    u8 track[SDK_MPOS_TRACK_MAX];
    ASSERT_EQ(sdkGetTrack(0, &len, track), 0);
    EXPECT_EQ(std::string(track, track + len), "6225881234567890=49121010000012300000");
    Bytes f55 = canaried(SDK_MPOS_55_MAX);
    s32 n = 0;
    ASSERT_EQ(sdkGet55Filed(0, &n, f55.data()), 0);
    std::string hex = toHex(f55.data(), static_cast<std::size_t>(n));
    // The amount 12345, sent in binary, comes back as twelve decimal digits packed two to a byte:
    // 00 00 00 01 23 45.
    EXPECT_NE(hex.find("9F 02 06 00 00 00 01 23 45"), std::string::npos) << hex;
    EXPECT_NE(hex.find("84 07 A0 00 00 00 03 10 10"), std::string::npos) << "the card's application";
    EXPECT_EQ(f55[static_cast<std::size_t>(n)], kCanary);
    const u8 tag[2] = {0x9F, 0x02};
    u8 value[SDK_MPOS_TAG_MAX], vlen = 0;
    ASSERT_EQ(sdkGetTagValue(tag, value, &vlen), 0);
    EXPECT_EQ(toHex(value, vlen), "00 00 00 01 23 45");
}

TEST_F(MposLink, FetchesBeforeProcessingReturnTheSessionStatus) {
    u8 len = 0xAA;
    Bytes no = canaried(SDK_MPOS_CARDNO_MAX);
    EXPECT_EQ(sdkGetCardNo(0, &len, no.data()), -2) << "-s: not processed";
    EXPECT_EQ(len, 0) << "an answer under one block deciphers nothing";
    EXPECT_EQ(no[0], 0) << "an empty number";
    EXPECT_EQ(no[1], kCanary);
    u8 type = 0xAA;
    EXPECT_EQ(sdkSearchCard(3, 0, 0, &type), -1) << "no card";
    EXPECT_EQ(type, 0) << "the card type is stored whatever the status";
}

struct DecipherCase {
    const char* name;
    u8 num;           // 27 02, 03 or 04
    std::size_t hdr;  // length bytes
    std::size_t dataLen;
    // Kept apart from dataLen so that a row can claim more data than the answer holds.
    std::size_t claimed;  // the length field
    u8 status;
    s32 result;
};

// Blocks are rounded up from the whole answer, status byte included. 1014 data bytes give 1 + 2 +
// 1014 = 1017, so 128 blocks or 1024 bytes, which fit; 1022 give 1025, so 129 blocks, and are
// refused. For the track, 255 data bytes give 257 and 33 blocks, which is 264 bytes and too many.
const DecipherCase kDecipher[] = {
    {"field55OneBlockPlusOne", 0x02, 2, 14, 14, 0, 0},  // 1 + 16 bytes: three blocks deciphered
    {"field55LengthPastTheAnswer", 0x02, 2, 14, 15, 0, SDK_RECVERR},
    {"field55Of1022Fits", 0x02, 2, 1014, 1014, 0, 0},
    {"field55AboveTheBlocksItsBufferHolds", 0x02, 2, 1022, 1022, 0, SDK_RECVERR},
    {"trackOf200", 0x03, 1, 200, 200, 0, 0},
    {"trackAbove256", 0x03, 1, 255, 255, 0, SDK_RECVERR},
    {"cardNumberLengthPastTheAnswer", 0x04, 1, 16, 30, 0, SDK_RECVERR},
    {"statusAfterTheCopy", 0x04, 1, 16, 16, 0x05, -5},
};

class MposDecipher : public MposLink, public ::testing::WithParamInterface<DecipherCase> {};

TEST_P(MposDecipher, BlocksAndLengthsAreChecked) {
    const DecipherCase& c = GetParam();
    Bytes plain;
    // Field 55 has a two-byte big-endian length, so 1014 goes in as 03 F6; track and card number
    // have one byte.
    if (c.hdr == 2) plain.push_back(static_cast<u8>(c.claimed >> 8));
    plain.push_back(static_cast<u8>(c.claimed));
    for (std::size_t i = 0; i < c.dataLen; ++i) plain.push_back(static_cast<u8>('0' + i % 10));
    answer(0x27, c.num, enciphered(c.status, plain));
    Bytes out = canaried(SDK_MPOS_55_MAX + 16);
    s32 len55 = -7;
    u8 len = 0xAA;
    s32 ret = c.num == 0x02   ? sdkGet55Filed(0, &len55, out.data())
              : c.num == 0x03 ? sdkGetTrack(0, &len, out.data())
                              : sdkGetCardNo(0, &len, out.data());
    EXPECT_EQ(ret, c.result);
    // A non-zero status does not stop the copy: the row with status 5 returns -5 and still
    // delivers its 16 digits. A refused length or block count delivers nothing.
    if (c.result == 0 || c.status != 0) {
        EXPECT_EQ(c.num == 0x02 ? static_cast<std::size_t>(len55) : len, c.dataLen);
        for (std::size_t i = 0; i < c.dataLen; ++i) ASSERT_EQ(out[i], '0' + i % 10) << i;
        // The card number's terminator moves the first untouched byte on by one: with 16 digits,
        // index 16 is zero and index 17 is still a canary.
        const std::size_t end = c.dataLen + (c.num == 0x04 ? 1 : 0);
        if (c.num == 0x04) {
            EXPECT_EQ(out[c.dataLen], 0) << "the number is zero-terminated";
        }
        EXPECT_EQ(out[end], kCanary) << "nothing past the data";
    } else {
        // The refusal comes before the first write, so even the start of the buffer keeps its
        // canaries.
        EXPECT_EQ(out, canaried(SDK_MPOS_55_MAX + 16));
    }
}

INSTANTIATE_TEST_SUITE_P(Mpos, MposDecipher, ::testing::ValuesIn(kDecipher),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MposLink, SharedCancelCodeIsToldApartByTheSpAndMappedByEachFamily) {
    // During PIN entry 65 02 ends the entry; otherwise it closes the session's PIN pad.
    ASSERT_EQ(sdkPadInputPin(4, 12, 30, 0), 0);
    // The first close is taken as the end of the running PIN entry, so padCloses stays 0; only the
    // second, with no entry active, counts as a close.
    ASSERT_EQ(sdkPadClose(), 0);
    EXPECT_EQ(sim.state<spsim::MposState>().padCloses, 0);
    EXPECT_EQ(pad().entry.phase, spsim::PinEntry::Phase::kCancelled);
    ASSERT_EQ(sdkPadClose(), 0);
    EXPECT_EQ(sim.state<spsim::MposState>().padCloses, 1);
    // The same status 3 answers both calls, which differ only in mapping: -3 for the session,
    // SDK_PADERR_BASE - 3 for the PIN pad.
    answer(0x65, 0x02, {0x03});
    EXPECT_EQ(sdkPadClose(), -3);
    EXPECT_EQ(sdkPadInputCancel(), SDK_PADERR_BASE - 3);
}

TEST_F(MposLink, NoCardDataReachesTheLogAtLevelTwo) {
    processCard();
    u8 type = 0, len = 0, no[SDK_MPOS_CARDNO_MAX], track[SDK_MPOS_TRACK_MAX], f55[SDK_MPOS_55_MAX];
    s32 n = 0;
    ASSERT_EQ(sdkSearchCard(1, 0, 0, &type), 0);
    ASSERT_EQ(sdkEmvPro(0, 12345, kDateTime, 0), 0);
    ASSERT_EQ(sdkGetCardNo(0, &len, no), 0);
    ASSERT_EQ(sdkGetTrack(0, &len, track), 0);
    ASSERT_EQ(sdkGet55Filed(0, &n, f55), 0);
    // Proves that frames are being dumped at all; without it the negative checks below would also
    // pass on an empty log.
    ASSERT_TRUE(logShows(fromHex("27 05"))) << "frames are dumped";
    EXPECT_FALSE(logShowsText("6225881234567890"));
    // Looks for the leading digits as bytes, since a frame dump would show them in hex and not as
    // text.
    EXPECT_FALSE(logShows(ascii("62258812")));
    EXPECT_FALSE(logShows(Bytes(f55, f55 + 8)));
}

}  // namespace
}  // namespace padtest
