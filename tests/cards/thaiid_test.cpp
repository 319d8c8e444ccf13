// Thai national ID card reads over the contact slot of the virtual SP: the class-byte retries,
// the field and photograph offsets, and the result of each failing step.
#include "tarvix/thaiid.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cards_fixture.h"

namespace cardtest {
namespace {

using simcards::ThaiIdCard;

// Holds every output of both read calls, so a test can tell which ones a failed read had already
// filled.
struct Outputs {
    u8 f1[SDK_THAIID_FIELD1_LEN], f2[SDK_THAIID_FIELD2_LEN], f3[SDK_THAIID_FIELD3_LEN], f4[SDK_THAIID_FIELD4_LEN];
    u8 photo[SDK_THAIID_PHOTO_LEN];
    // The members are plain byte arrays, so one memset over the whole object marks them all as
    // unwritten.
    Outputs() { std::memset(this, 0xEE, sizeof *this); }
    s32 info(u8 slot = 0) { return sdkGetThailandIDInfo(slot, f1, f2, f3, f4); }
    s32 withPhoto(u8 slot = 0) { return sdkGetThailandIDInfoWithPhoto(slot, f1, f2, f3, f4, photo); }
    // Compares with the card's stored bytes at each field's offset, so any conversion or trimming
    // by the library would fail here.
    void expectFields(const ThaiIdCard& card) {
        EXPECT_EQ(toHex(f1, sizeof f1), toHex(card.at(ThaiIdCard::kField1, ThaiIdCard::kLen1)));
        EXPECT_EQ(toHex(f2, sizeof f2), toHex(card.at(ThaiIdCard::kField2, ThaiIdCard::kLen2)));
        EXPECT_EQ(toHex(f3, sizeof f3), toHex(card.at(ThaiIdCard::kField3, ThaiIdCard::kLen3)));
        EXPECT_EQ(toHex(f4, sizeof f4), toHex(card.at(ThaiIdCard::kField4, ThaiIdCard::kLen4)));
    }
};

// Class bytes of the selections the card saw.
std::vector<u8> selectClasses(const ThaiIdCard& card) {
    std::vector<u8> out;
    for (const Bytes& a : card.received) {
        // A4 in the second byte is the select instruction; the size check keeps a one-byte command
        // from being read past its end.
        if (a.size() > 1 && a[1] == 0xA4) out.push_back(a[0]);
    }
    return out;
}

TEST_F(CardLink, ThaiIdFieldsAndPhotographAreReadRaw) {
    auto card = insert<ThaiIdCard>();
    Outputs o;
    ASSERT_EQ(o.withPhoto(), 0);
    o.expectFields(*card);
    EXPECT_EQ(toHex(o.photo, sizeof o.photo), toHex(card->at(ThaiIdCard::kPhoto, ThaiIdCard::kPhotoLen)));
    // The slot status is asked for before the card is reset, and both come before the first APDU.
    EXPECT_EQ(request(0), "01 05 00");
    EXPECT_EQ(request(1), "01 01 00");
    EXPECT_EQ(toHex(card->received[0]), "00 A4 04 00 08 A0 00 00 00 54 48 00 01 00");
    // Index 4 is the fourth field, after the selection and three reads. It reads 0x12 = 18 bytes
    // at offset 0x0167, and the closing 0x14 is those 18 plus 2.
    EXPECT_EQ(toHex(card->received[4]), "80 B0 01 67 02 00 12 14");
    // 1 selection, 4 fields, 20 chunks; the last chunk at 0x017B + 19 * 255 = 0x1468.
    ASSERT_EQ(card->received.size(), 25u);
    EXPECT_EQ(toHex(card->received.back()), "80 B0 14 68 02 00 FF 00");
}

TEST_F(CardLink, ThaiIdClass04IsAcceptedAfterTwoRefusals) {
    auto card = insert<ThaiIdCard>();
    card->acceptedClasses = {0x04};
    Outputs o;
    ASSERT_EQ(o.info(), 0);
    // Class 00 is tried twice before 04, so both refusals belong to the same class byte.
    EXPECT_EQ(selectClasses(*card), (std::vector<u8>{0x00, 0x00, 0x04}));
    o.expectFields(*card);
}

TEST_F(CardLink, ThaiIdAppletRefusedWithAllFiveClasses) {
    auto card = insert<ThaiIdCard>();
    card->acceptedClasses = {};
    Outputs o;
    // 225 stands for a failed selection and comes just before the codes of the field reads, which
    // start at 226.
    EXPECT_EQ(o.info(), 225);
    EXPECT_EQ(selectClasses(*card), (std::vector<u8>{0x00, 0x00, 0x04, 0x80, 0x84}));
}

struct StepCase {
    const char* name;
    std::uint16_t refused;
    s32 result;
    int fieldsWritten;
};
// The result tells which read failed: 226 to 229 for the four fields, then 230 plus the chunk
// index. The last of the 20 chunks has index 19, giving 230 + 19 = 249.
const StepCase kSteps[] = {
    {"field1", ThaiIdCard::kField1, 226, 0},         {"field2", ThaiIdCard::kField2, 227, 1},
    {"field3", ThaiIdCard::kField3, 228, 2},         {"field4", ThaiIdCard::kField4, 229, 3},
    {"firstPhotoChunk", ThaiIdCard::kPhoto, 230, 4}, {"lastPhotoChunk", 0x1468, 249, 4},
};

class ThaiIdStep : public CardLink, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ThaiIdStep, RefusedReadEndsWithItsCodeEarlierOutputsKept) {
    auto card = insert<ThaiIdCard>();
    card->refusedOffsets = {GetParam().refused};
    Outputs o;
    EXPECT_EQ(o.withPhoto(), GetParam().result);
    u8* fields[] = {o.f1, o.f2, o.f3, o.f4};
    // The first byte stands for the whole field, which works as long as the card's own data does
    // not begin with 0xEE.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fields[i][0] != 0xEE, i < GetParam().fieldsWritten) << "field " << i + 1;
    // Chunks before the refused one are in place, none from it on.
    EXPECT_EQ(o.photo[0] != 0xEE, GetParam().result == 249);
}

INSTANTIATE_TEST_SUITE_P(ThaiId, ThaiIdStep, ::testing::ValuesIn(kSteps),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(CardLink, ThaiIdPassesContactCardFailuresThrough) {
    Outputs o;
    EXPECT_EQ(o.info(), SDK_ICCERR_BASE - simcards::kStNoCard);
    EXPECT_TRUE(log.contains("sdkIccGetStatus ret=-1201"));
    // A card whose ATR the reset refuses.
    insert<ThaiIdCard>()->atr = Bytes(31, 0x3B);
    // With a card present the status check passes and the reset is now the failing step; its
    // 31-byte ATR gives SDK_RECVERR, -1004.
    EXPECT_EQ(o.info(), SDK_RECVERR);
    EXPECT_TRUE(log.contains("sdkIccReset ret=-1004"));
}

TEST_F(CardLink, ThaiIdShortAnswerIsAFailedField) {
    auto card = insert<ThaiIdCard>();
    // A field read answered 90 00 with fewer bytes than the field holds.
    sim.on(0x01, 0x54, [card](spsim::Sim&, const spsim::Command& c, spsim::Bytes& body) {
        // The slot and a two-byte length precede the APDU in the request data.
        Bytes apdu(c.data.begin() + 3, c.data.end());
        // Reads get two data bytes and a good status, while other commands still reach the card so
        // that the selection succeeds.
        Bytes r = apdu[1] == 0xB0 ? fromHex("31 32 90 00") : card->transmit(apdu);
        body = {0x00, static_cast<u8>(r.size() >> 8), static_cast<u8>(r.size())};
        body.insert(body.end(), r.begin(), r.end());
    });
    Outputs o;
    EXPECT_EQ(o.info(), 226);
    // The length is checked before copying, so not even the two bytes that arrived are handed out.
    EXPECT_EQ(o.f1[0], 0xEE);
}

}  // namespace
}  // namespace cardtest
