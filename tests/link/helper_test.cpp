// The exchange helper: request bounds, checked response accessors, the two output styles,
// the status mappings and secret dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "link/exchange.h"
#include "link_fixture.h"

namespace linktest {
namespace {

using testsupport::toHex;

// The tests below rely on what these two commands answer. kStatus sends the request body back as
// the response body, so the first request byte becomes the status; kEcho puts a status 0 in front
// of the request bytes.
constexpr sp::Cmd kStatus{spsim::kTestClass, spsim::kTestStatus};
constexpr sp::Cmd kEcho{spsim::kTestClass, spsim::kTestEcho};

TEST(Request, FieldsAreWrittenBigEndian) {
    const u8 tail[] = {0xAA, 0xBB};
    sp::Request r = sp::req(u8{0x01}, sp::be16(0x0203), sp::be32(0x04050607), sp::bytes(tail, 2));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(toHex(r.data(), r.size()), "01 02 03 04 05 06 07 AA BB");
}

// A field that does not fit is dropped as a whole and the refusal sticks to the request, so a
// caller can chain fields and check ok() once at the end.
TEST(Request, BodyLargerThanTheBufferIsRefusedNotTruncated) {
    static u8 big[sp::kMsgBuf + 1];
    EXPECT_TRUE(sp::req(sp::bytes(big, sp::kMsgBuf)).ok());
    sp::Request r = sp::req(sp::bytes(big, sp::kMsgBuf - 1));
    // One byte is free and the field needs two, so not even its high byte is written and the size
    // stays at kMsgBuf - 1.
    r.be16(1);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.size(), sp::kMsgBuf - 1);
    r.u8(1);  // stays refused even where one byte would still fit
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(sp::Request().bytes(nullptr, 3).ok());
}

TEST(Response, AccessorsStopAtTheReceivedLength) {
    sp::Response rsp;
    const u8 body[] = {0x00, 0x12, 0x34, 0x56};
    std::memcpy(rsp.raw(), body, sizeof body);
    rsp.setLength(sizeof body);
    std::uint16_t v16 = 0;
    std::uint32_t v32 = 0;
    // Four bytes arrived. Offset 2 reads 34 56, the last two; be16 at 3 and be32 at 1 would both
    // need a byte at index 4.
    EXPECT_TRUE(rsp.be16(2, &v16));
    EXPECT_EQ(v16, 0x3456);
    EXPECT_FALSE(rsp.be16(3, &v16));
    EXPECT_FALSE(rsp.be32(1, &v32));
    EXPECT_EQ(rsp.at(4, 1), nullptr);
    // An empty range exactly at the end is valid and gives a pointer, while one byte more gives
    // null.
    EXPECT_NE(rsp.at(4, 0), nullptr);
    // (size_t)-1 + 2 wraps to 1, which a plain sum compared with the length 4 would accept.
    EXPECT_FALSE(rsp.has(static_cast<std::size_t>(-1), 2));  // offset + n must not wrap

    struct Copy {
        std::size_t offset, n, dstSize;
        s32 result;
    };
    const Copy cases[] = {
        {1, 3, 3, 0},             // exactly what arrived, exactly the caller's size
        {1, 4, 8, SDK_RECVERR},   // more than arrived
        {1, 3, 2, SDK_PARAMERR},  // caller's buffer too small
        {5, 0, 0, SDK_RECVERR},   // offset past the end
    };
    for (const Copy& c : cases) {
        u8 dst[8];
        // The 0xEE filler makes a write visible: no byte of the body has that value.
        std::memset(dst, 0xEE, sizeof dst);
        EXPECT_EQ(rsp.copy(c.offset, c.n, dst, c.dstSize), c.result) << c.offset << "/" << c.n << "/" << c.dstSize;
        if (c.result != 0) {
            EXPECT_EQ(dst[0], 0xEE);  // nothing written on refusal
        }
    }
    u8 out[3];
    u32 len = 0;
    // copyData leaves out the status byte, so 4 received bytes give 3 of data, and a buffer of 2
    // is refused instead of being filled in part.
    EXPECT_EQ(rsp.copyData(out, sizeof out, &len), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(rsp.copyData(out, 2, &len), SDK_PARAMERR);
}

// Status 0 is 0 in each family, not the family base. Otherwise the status is subtracted from the
// base: status 5 through processIcSpRet is -1200 - 5 = -1205.
TEST(StatusMapping, FamilyBasesMinusStatus) {
    struct Row {
        sp::StatusMap map;
        s32 five;
    };
    const Row rows[] = {{processSysSpRet, -5},    {processMposSpRet, -5},      {processMagSpRet, -1105},
                        {processIcSpRet, -1205},  {processRfSpRet, -1305},     {processPrSpRet, -1405},
                        {processPadSpRet, -1505}, {processLoadKeySpRet, -1605}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.map(0), 0);
        EXPECT_EQ(r.map(5), r.five);
        // For processIcSpRet this is -1205 + 5 - 255 = -1455, which lies beyond the -1405 that
        // processPrSpRet gives for 5, so a result alone does not tell its family.
        EXPECT_EQ(r.map(255), r.five + 5 - 255);
    }
}

using Helper = UartLink;

TEST_F(Helper, CallMapsTheStatusByFamily) {
    EXPECT_EQ(sp::call(kStatus, sp::req(u8{0x05}), sp::kDefaultTimeout, processIcSpRet), -1205);
    EXPECT_EQ(sp::call(kStatus, sp::req(u8{0x00}), sp::kDefaultTimeout, processIcSpRet), 0);
}

TEST_F(Helper, OnSuccessCopiesOnlyWhenTheStatusIsZero) {
    u8 out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    u32 len = 0;
    EXPECT_EQ(sp::call(kStatus, sp::req(u8{0x07}, u8{0x99}), sp::kDefaultTimeout, processSysSpRet,
                       sp::onSuccess(sp::data(out, sizeof out, &len))),
              -7);
    EXPECT_EQ(out[0], 0xEE);
    // The answer is 00 99: the status is taken off and one data byte is left, hence len 1.
    EXPECT_EQ(sp::call(kStatus, sp::req(u8{0x00}, u8{0x99}), sp::kDefaultTimeout, processSysSpRet,
                       sp::onSuccess(sp::data(out, sizeof out, &len))),
              0);
    EXPECT_EQ(out[0], 0x99);
    EXPECT_EQ(len, 1u);
}

TEST_F(Helper, AlwaysCopiesWhateverTheStatus) {
    u8 out[1] = {0xEE};
    // The copy does not change the result: the caller gets the data byte at offset 1 and still
    // sees -7.
    EXPECT_EQ(sp::call(kStatus, sp::req(u8{0x07}, u8{0x99}), sp::kDefaultTimeout, processSysSpRet,
                       sp::always(sp::field(1, 1, out, sizeof out))),
              -7);
    EXPECT_EQ(out[0], 0x99);
}

TEST_F(Helper, ShortAnswerOrSmallBufferIsAnErrorNotAnOverrun) {
    u8 out[2];
    // Status 0 but the field the caller wants never arrived.
    EXPECT_EQ(sp::call(kEcho, sp::req(u8{0x01}), sp::kDefaultTimeout, processSysSpRet,
                       sp::onSuccess(sp::field(1, 2, out, sizeof out))),
              SDK_RECVERR);
    const u8 three[] = {1, 2, 3};
    EXPECT_EQ(sp::call(kEcho, sp::req(sp::bytes(three, 3)), sp::kDefaultTimeout, processSysSpRet,
                       sp::onSuccess(sp::data(out, sizeof out))),
              SDK_PARAMERR);
}

TEST_F(Helper, OversizedRequestSendsNothing) {
    static u8 big[sp::kMsgBuf];
    // The body is full at kMsgBuf bytes, so the extra byte marks the request as refused, and
    // call() returns before anything reaches the SP.
    sp::Request r = sp::req(sp::bytes(big, sp::kMsgBuf));
    r.u8(0);
    EXPECT_EQ(sp::call(kEcho, r, sp::kDefaultTimeout, processSysSpRet), SDK_PARAMERR);
    EXPECT_EQ(sim.requestCount(), 0u);
}

// Each object is built in storage of the test's own, so what it leaves there can be read after it ended.
bool holds(const unsigned char* store, std::size_t size, const std::vector<u8>& part) {
    // std::search returns the end of the range when nothing matches. An empty part would match at
    // once, so callers pass a real pattern.
    return std::search(store, store + size, part.begin(), part.end()) != store + size;
}

TEST_F(Helper, SecretRequestsAndTheirResponsesLeaveNothingBehind) {
    const std::vector<u8> key = testsupport::fromHex("A1 B2 C3 D4 E5 F6 07 18 29 3A 4B 5C 6D 7E 8F 90");
    for (bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "plain");
        // A char array has no alignment of its own to suit the object, so placement new needs the
        // alignas.
        alignas(sp::Request) unsigned char reqStore[sizeof(sp::Request)];
        alignas(sp::Response) unsigned char rspStore[sizeof(sp::Response)];
        auto* r = new (reqStore) sp::Request(sp::req(sp::bytes(key.data(), key.size())));
        // The mark is set after the key bytes were added and still has to cover them.
        if (secret) r->secret();
        auto* rsp = new (rspStore) sp::Response();
        ASSERT_EQ(sp::exchange(kEcho, *r, sp::kDefaultTimeout, *rsp), 17);
        EXPECT_EQ(toHex(rsp->raw() + 1, 16), toHex(key)) << "the caller has the answer while it lasts";
        r->~Request();
        rsp->~Response();
        // The plain round is the control: it shows that the search finds the key when nothing
        // wipes it. Only the request was marked, so the exchange has to pass the mark on to the
        // response.
        EXPECT_EQ(holds(reqStore, sizeof reqStore, key), !secret);
        EXPECT_EQ(holds(rspStore, sizeof rspStore, key), !secret);
    }
}

TEST_F(Helper, SecretExchangesAreDumpedAsLengthAndStars) {
    const u8 key[] = {0xC1, 0xC2, 0xC3, 0xC4};
    EXPECT_EQ(sp::call(kEcho, sp::req(sp::bytes(key, 4)).secret(), sp::kDefaultTimeout, processSysSpRet), 0);
    bool stars = false;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("C1 C2"), std::string::npos) << line;
        if (line == "**") stars = true;
    }
    EXPECT_TRUE(stars);
    // The length is that of the whole frame: 02, two length bytes, two command bytes, four key
    // bytes and the LRC make 10.
    EXPECT_TRUE(log.contains("[Len=10]Send Data ="));
    // The same bytes in a plain exchange are dumped.
    log.clear();
    EXPECT_EQ(sp::call(kEcho, sp::req(sp::bytes(key, 4)), sp::kDefaultTimeout, processSysSpRet), 0);
    EXPECT_TRUE(log.contains("C1 C2 C3 C4"));
}

}  // namespace
}  // namespace linktest
