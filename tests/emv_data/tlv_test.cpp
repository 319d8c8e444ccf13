// The card-response parser and the TLV searches and encoder.
#include "dict_fixture.h"

namespace emvtest {
namespace {

// Feeds card responses written as hex to the parser and reads the dictionary to see which objects
// were stored, skipped or refused. Stored values stay between parse calls within one test, which
// the cases with several responses rely on, and the fixture clears them between tests. The later
// tests give local buffers to the single-step parser, the tag searches and the encoder, and check
// the returned pointers, lengths and codes.
class Tlv : public DictFixture {};

TEST_F(Tlv, RecordStoresItsObjectsAndTheTemplate) {
    // The template's 8 bytes are the 3 of 5A and the 5 of 9F36, and they are also kept whole under
    // 70.
    ASSERT_EQ(parse("70 08 5A 01 12 9F 36 02 00 01"), EMV_TLV_OK);
    EXPECT_EQ(get(0x5A), "12");
    EXPECT_EQ(get(0x9F36), "00 01");
    EXPECT_EQ(get(0x70), "5A 01 12 9F 36 02 00 01");
}

TEST_F(Tlv, NestedTemplatesAndFollowingSiblingsAreBothParsed) {
    // 6F spans 16 bytes, 9 for 84 and 7 for A5, so 9F11 lies behind the template. The parser must
    // enter A5 and afterwards still go on to that sibling.
    ASSERT_EQ(parse("6F 10 84 07 A0000003330101 A5 05 50 03 414243 9F 11 01 01"), EMV_TLV_OK);
    EXPECT_EQ(get(0x84), "A0 00 00 03 33 01 01");
    EXPECT_EQ(get(0x50), "41 42 43");
    EXPECT_EQ(get(0xA5), "50 03 41 42 43");
    EXPECT_EQ(get(0x9F11), "01");
}

struct ParseCase {
    const char* name;
    const char* records;   // '|' separates responses parsed one after the other
    unsigned char result;  // of the last one
    unsigned tag;
    const char* value;  // of tag afterwards
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class TlvParse : public DictFixture, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(TlvParse, Result) {
    const ParseCase& c = GetParam();
    std::string all = c.records;
    unsigned char r = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = all.find('|', from);
        // Each part is a parse call of its own and r is overwritten, so the code of an earlier
        // response is not checked; only the value it left can show.
        r = parse(all.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(get(c.tag), c.value);
}

// A second PAN in one response fails with 252 and the first stays, while a second label replaces
// the first. The same code refuses a terminal object that carries a value. An object of the wrong
// length is fatal for 9F36, with 2, but a preferred name of 17 bytes is just passed over. Code 3
// means that a length reaches past the data, and 1 that a tag or length cannot be read, as with a
// tag of five bytes or a length byte of 83.
INSTANTIATE_TEST_SUITE_P(
    Cases, TlvParse,
    ::testing::Values(
        ParseCase{"repeated_country_code_replaces", "70 05 5F28 02 0156 | 70 05 5F28 02 0840", 0, 0x5F28, "08 40"},
        ParseCase{"repeated_pan_fails", "70 06 5A 01 12 5A 01 34", 252, 0x5A, "12"},
        ParseCase{"repeated_label_keeps_second", "70 0A 50 03 414243 50 03 444546", 0, 0x50, "44 45 46"},
        ParseCase{"length_byte_83_is_malformed", "70 04 9F36 83 00", 1, 0x9F36, "absent"},
        ParseCase{"atc_of_three_bytes", "70 06 9F36 03 000102", 2, 0x9F36, "absent"},
        ParseCase{"long_preferred_name_skipped", "9F12 11 4142434445464748494A4B4C4D4E4F5051 9F36 02 0005", 0, 0x9F36,
                  "00 05"},
        ParseCase{"object_past_the_end", "70 05 9F36 02 00", 3, 0x9F36, "absent"},
        ParseCase{"template_longer_than_the_data", "70 10 9F36 02 0001", 3, 0x9F36, "absent"},
        ParseCase{"terminal_object_from_the_card", "70 09 9F02 06 000000000100", 252, 0x9F02, "00 00 00 00 00 00"},
        ParseCase{"issuer_object_skipped", "70 0A 91 08 0102030405060708", 0, 0x91, "absent"},
        ParseCase{"proprietary_skipped", "70 09 DF 7F 01 01 9F36 02 0009", 0, 0x9F36, "00 09"},
        ParseCase{"padding_around_objects", "00 FF 9F36 02 0007 00 00 FF", 0, 0x9F36, "00 07"},
        ParseCase{"only_padding", "00 00 FF", 0, 0x9F36, "absent"},
        ParseCase{"five_byte_tag", "9F FF FF FF 01 01 00", 1, 0x9F36, "absent"},
        ParseCase{"bf0c_stored_whole_not_entered", "BF0C 05 9F4D 02 0B0A", 0, 0xBF0C, "9F 4D 02 0B 0A"},
        ParseCase{"script_template_not_entered", "71 07 9F18 04 11223344 86 00", 0, 0x9F18, "absent"},
        ParseCase{"unknown_tag_skipped", "9F 5A 01 01 9F36 02 0003", 0, 0x9F36, "00 03"},
        ParseCase{"two_byte_length", "70 82 00 04 9F36 02 0004", 0, 0x9F36, "00 04"},
        ParseCase{"announced_length_beyond_the_data", "70 82 01 01", 3, 0x70, "absent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tlv, RecordTemplateLargerThanItsBufferIsRefused) {
    Bytes r = fromHex("70 82 01 04 9F 7C 82 01 00");  // 9F7C with 256 bytes inside a 260-byte template
    // Real bytes are appended so that the template does not run past the data; it is refused
    // because the 260 bytes it announces do not fit its buffer.
    r.resize(r.size() + 256, 0x11);
    EXPECT_EQ(AllSeparateBER_TLV(r.data(), static_cast<unsigned>(r.size())), EMV_TLV_BAD_LENGTH);
    EXPECT_EQ(get(0x70), "absent");
}

TEST_F(Tlv, EmptyObjectMarksItsBufferAndStaysAbsent) {
    ASSERT_EQ(parse("70 03 5F2D 00 00"), EMV_TLV_OK);
    // The FF mark can be seen only in the buffer, since get goes by the length, which stays 0.
    EXPECT_EQ(_gtDataDict[LANG_PREF_5F2D].pContent[0], 0xFF);
    EXPECT_EQ(get(0x5F2D), "absent");
    // An empty terminal object from the card does not touch the terminal's value.
    _gtEmvTransParam.ucAmountAuth[0] = 0x12;
    ASSERT_EQ(parse("9F02 00"), EMV_TLV_OK);
    EXPECT_EQ(_gtEmvTransParam.ucAmountAuth[0], 0x12);
}

TEST_F(Tlv, DuplicateCheckIsOnlyOnWhenAsked) {
    const Bytes r = fromHex("5A 01 12 5A 01 34");
    unsigned move = 0, tag = 0, len = 0;
    // Called this way, the second 5A replaces the first, while AllSeparateBER_TLV refuses the same
    // pair inside a template.
    EXPECT_EQ(NoConstructAllSeparateBER_TLV(r.data(), 6, &move, &tag, &len), EMV_TLV_OK);
    EXPECT_EQ(get(0x5A), "34");
    const Bytes t = fromHex("61 03 4F 01 AA");
    move = 255;
    EXPECT_EQ(NoConstructAllSeparateBER_TLV(t.data(), 5, &move, &tag, &len), EMV_TLV_DESCEND);
    // The 255 put in must be overwritten with 2, the size of the header 61 03, so that a caller
    // can step to the contents, which are 3 bytes long.
    EXPECT_EQ(move, 2u);
    EXPECT_EQ(tag, 0x61u);
    EXPECT_EQ(len, 3u);
}

TEST_F(Tlv, SeparateTlv) {
    unsigned tag = 0, len = 0;
    const Bytes a = fromHex("9F 02 81 06");
    // The returned pointer is at the value, behind two tag bytes and the two length bytes 81 06.
    // The function gets no buffer size, so the caller must make sure the header is complete.
    EXPECT_EQ(sdkEmvSeparateTLV(a.data(), &tag, &len), a.data() + 4);
    EXPECT_EQ(tag, 0x9F02u);
    EXPECT_EQ(len, 6u);
    const Bytes five = fromHex("9F 81 81 81 01 01");
    EXPECT_EQ(sdkEmvSeparateTLV(five.data(), &tag, &len), nullptr);
    const Bytes four = fromHex("DF 81 81 01 80");
    // Four tag bytes are the most it accepts. The length byte 80 is taken as length 0 and still
    // stepped over, which puts the pointer at offset 5.
    EXPECT_EQ(sdkEmvSeparateTLV(four.data(), &tag, &len), four.data() + 5);
    EXPECT_EQ(tag, 0xDF818101u);
    EXPECT_EQ(len, 0u);
}

TEST_F(Tlv, FindTlv) {
    const Bytes list = fromHex("9F 02 06 00 00 00 00 01 00 5F 2A 02 01 56");
    unsigned char out[16];
    unsigned len = 0;
    EXPECT_EQ(sdkEmvFindTLV(list.data(), static_cast<unsigned>(list.size()), 0x9F02, out, &len), 0);
    EXPECT_EQ(toHex(out, len), "00 00 00 00 01 00");
    EXPECT_EQ(sdkEmvFindTLV(list.data(), static_cast<unsigned>(list.size()), 0x5F2A, out, &len), 0);
    EXPECT_EQ(sdkEmvFindTLV(list.data(), static_cast<unsigned>(list.size()), 0x9F03, out, &len), -9);
    EXPECT_EQ(sdkEmvFindTLV(list.data(), static_cast<unsigned>(list.size()), 0, out, &len), -9);
    // Twelve bytes hold the whole first object, 9 bytes, and the 3 header bytes of 5F2A, but not
    // its value.
    EXPECT_EQ(sdkEmvFindTLV(list.data(), 12, 0x5F2A, out, &len), -9) << "object beyond the list";

    EXPECT_EQ(sdkFindTagFromTLVList(static_cast<unsigned>(list.size()), list.data(), 0x5F2A), 0);
    EXPECT_EQ(sdkFindTagFromTLVList(static_cast<unsigned>(list.size()), list.data(), 0x9F03), 1);
    // An empty list answers 0, the same as a hit, so a caller that needs to tell them apart must
    // check the size.
    EXPECT_EQ(sdkFindTagFromTLVList(0, list.data(), 0x9F03), 0);
    const Bytes zero = fromHex("00 01 00 5F 2A 02 01 56");
    // The search ends at the tag 0 in front and does not reach the 5F2A behind it.
    EXPECT_EQ(sdkFindTagFromTLVList(static_cast<unsigned>(zero.size()), zero.data(), 0x5F2A), 1);

    const Bytes dol = fromHex("9F 02 06 9F 37 04 95 05");
    // This list holds only tags and lengths, so the search steps from one entry to the next
    // without skipping value bytes.
    EXPECT_EQ(sdkFindTagFromTLList(8, dol.data(), 0x9F37), 0);
    EXPECT_EQ(sdkFindTagFromTLList(8, dol.data(), 0x9A), 1);
}

TEST_F(Tlv, PackageTlvUsesTheShortestForms) {
    unsigned char out[300];
    const Bytes v(200, 0xAB);
    EXPECT_EQ(sdkEmvPackageTLV(0x9F02, v.data(), 2, out), 5u);
    EXPECT_EQ(toHex(out, 5), "9F 02 02 AB AB");
    EXPECT_EQ(sdkEmvPackageTLV(0x5A, v.data(), 0, out), 2u);
    EXPECT_EQ(toHex(out, 2), "5A 00");
    // Lengths up to 127 take one byte, 200 takes 81 C8 and 256 takes 82 01 00. The total here is 3
    // tag bytes, 2 length bytes and 200 of value, 205. No output size is passed, so the buffer
    // must have room for the header too.
    EXPECT_EQ(sdkEmvPackageTLV(0xDF8105, v.data(), 200, out), 205u);
    EXPECT_EQ(toHex(out, 5), "DF 81 05 81 C8");
    const Bytes big(256, 0x01);
    unsigned char bigOut[270];
    EXPECT_EQ(sdkEmvPackageTLV(0x70, big.data(), 256, bigOut), 260u);
    EXPECT_EQ(toHex(bigOut, 4), "70 82 01 00");
}

TEST_F(Tlv, GacResponseWithoutTheSignedData) {
    const Bytes resp = fromHex("77 11 9F27 01 40 00 00 9F4B 03 AABBCC 9F36 02 0001");
    unsigned char out[32];
    unsigned len = 0;
    // The tag names the object to leave out, not the one to fetch: the output is the template's
    // contents without 9F4B and without the two padding zeros.
    ASSERT_EQ(GetBER_TLVByTag(static_cast<unsigned>(resp.size()), resp.data(), 0x9F4B, &len, out), 0);
    EXPECT_EQ(toHex(out, len), "9F 27 01 40 9F 36 02 00 01");
    EXPECT_EQ(GetBER_TLVByTag(static_cast<unsigned>(resp.size()), resp.data(), 0x9F26, &len, out), 1);
    const Bytes cut = fromHex("77 20 9F27 01 40");
    // 9F27 is present, but the template announces 32 bytes and only 4 follow, so the response is
    // refused.
    EXPECT_EQ(GetBER_TLVByTag(static_cast<unsigned>(cut.size()), cut.data(), 0x9F27, &len, out), 1);
}

}  // namespace
}  // namespace emvtest
