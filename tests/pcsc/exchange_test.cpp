// The APDU rules of the card channel on a scripted reader: what is sent for each command shape
// and protocol, and what the caller gets back, including the cases that must stop.
#include "hosts/pcsc/exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/hex.h"

namespace {
using hosts::pcsc::Bytes;
using hosts::pcsc::Protocol;
using hosts::pcsc::Result;

// The case strings set the status word apart with a space, so this relies on fromHex passing over
// spaces.
Bytes h(const std::string& text) { return testsupport::fromHex(text); }

// One command and its scripted answer. The answer is the raw one, status word included, before any
// joining or resending.
struct Step {
    const char* sent;      // what the reader must receive
    const char* answered;  // what the card answers
};

// One row of the table: what the caller asks, the dialogue this must cause with the card, and what
// comes back.
struct ExchangeCase {
    const char* name;
    Protocol protocol;
    const char* command;
    // In the order they must happen. An empty list means that the reader must not be called.
    std::vector<Step> steps;
    Result result;
    const char* delivered;  // the response the caller gets ("" when none)
    // The status word counts too: 01020304 9000 needs 6 bytes, so a capacity of 6 delivers it and
    // 5 gives kTooLong.
    std::size_t capacity = 3088;
};

// In RepeatedGetResponseJoinsTheParts, 6103 leads to a GET RESPONSE with Le 03, 6102 to one with
// Le 02, and 6100 to one with Le 00. The caller gets the data of the three parts in order, 770A82
// 0200 AABB, followed by the last status word alone. The 61xx words between them are dropped. A
// warning works the other way round: the 6283 that came first replaces the 9000 of the fetched
// data.
const ExchangeCase kCases[] = {
    {"CaseTwoOnT1IsSentAsItIs",
     Protocol::kT1,
     "00B2010C00",
     {{"00B2010C00", "7003500141 9000"}},
     Result::kOk,
     "7003500141 9000"},
    {"CaseFourOnT0GoesWithoutItsLeAndFetchesTheData",
     Protocol::kT0,
     "00A4040007A000000003101000",
     {{"00A4040007A0000000031010", "6105"}, {"00C0000005", "6F03840100 9000"}},
     Result::kOk,
     "6F03840100 9000"},
    {"CaseFourOnT1KeepsItsLe",
     Protocol::kT1,
     "00A4040007A000000003101000",
     {{"00A4040007A000000003101000", "6F00 9000"}},
     Result::kOk,
     "6F00 9000"},
    {"CaseThreeOnT0IsSentAsItIs",
     Protocol::kT0,
     "0020008008241234FFFFFFFFFF",
     {{"0020008008241234FFFFFFFFFF", "9000"}},
     Result::kOk,
     "9000"},
    {"RepeatedGetResponseJoinsTheParts",
     Protocol::kT0,
     "80A8000002830000",
     {{"80A80000028300", "6103"},
      {"00C0000003", "770A82 6102"},
      {"00C0000002", "0200 6100"},
      {"00C0000000", "AABB 9000"}},
     Result::kOk,
     "770A820200AABB 9000"},
    {"SixtyOneOnT1IsFollowedToo",
     Protocol::kT1,
     "00B2010C00",
     {{"00B2010C00", "6102"}, {"00C0000002", "7000 9000"}},
     Result::kOk,
     "7000 9000"},
    {"WrongLeIsSentAgainWithTheCardsLe",
     Protocol::kT0,
     "00B2010C00",
     {{"00B2010C00", "6C05"}, {"00B2010C05", "7003500141 9000"}},
     Result::kOk,
     "7003500141 9000"},
    {"WrongLeOnAGetResponseIsCorrectedToo",
     Protocol::kT0,
     "00A4040002AABB00",
     {{"00A4040002AABB", "6100"}, {"00C0000000", "6C03"}, {"00C0000003", "6F0100 9000"}},
     Result::kOk,
     "6F0100 9000"},
    {"SecondWrongLeIsDeliveredAsTheAnswer",
     Protocol::kT0,
     "00B2010C00",
     {{"00B2010C00", "6C05"}, {"00B2010C05", "6C07"}},
     Result::kOk,
     "6C07"},
    {"SixCOnACommandWithoutLeIsTheAnswer",
     Protocol::kT0,
     "0020008008241234FFFFFFFFFF",
     {{"0020008008241234FFFFFFFFFF", "6C00"}},
     Result::kOk,
     "6C00"},
    {"WarningToCaseFourOnT0BringsTheDataWithTheWarning",
     Protocol::kT0,
     "80AE8000021122 00",
     {{"80AE8000021122", "6283"}, {"00C0000000", "6C02"}, {"00C0000002", "7700 9000"}},
     Result::kOk,
     "7700 6283"},
    {"WarningWithNothingBehindItIsTheAnswer",
     Protocol::kT0,
     "80AE8000021122 00",
     {{"80AE8000021122", "6300"}, {"00C0000000", "6A86"}},
     Result::kOk,
     "6300"},
    {"ErrorStatusIsDeliveredWithoutAGetResponse",
     Protocol::kT0,
     "00A4040002AABB00",
     {{"00A4040002AABB", "6A82"}},
     Result::kOk,
     "6A82"},
    {"JoinedAnswerLargerThanTheBufferStopsUnwritten",
     Protocol::kT0,
     "00A4040002AABB00",
     {{"00A4040002AABB", "6104"}, {"00C0000004", "01020304 9000"}},
     Result::kTooLong,
     "",
     5},
    {"AnswerThatJustFitsIsDelivered",
     Protocol::kT0,
     "00A4040002AABB00",
     {{"00A4040002AABB", "6104"}, {"00C0000004", "01020304 9000"}},
     Result::kOk,
     "01020304 9000",
     6},
    {"AnswerWithoutStatusWordIsRefused", Protocol::kT1, "00B2010C00", {{"00B2010C00", "90"}}, Result::kBadCommand, ""},
    {"CommandShorterThanItsHeaderIsNotSent", Protocol::kT1, "00B201", {}, Result::kBadCommand, ""},
};

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

// Plays the steps against exchange() through a scripted reader, then checks the result, the number
// of commands, the delivered bytes and the guard area behind the buffer.
TEST_P(Exchange, SendsAndDelivers) {
    const ExchangeCase& c = GetParam();
    std::size_t at = 0;
    const hosts::pcsc::Transmit reader = [&](const Bytes& command, Bytes& response) {
        // A command beyond the script is recorded as a failure and answered with kFailed, which
        // keeps the index inside steps. The ASSERT macros cannot be used here, since they return
        // void and the lambda returns a Result.
        if (at >= c.steps.size()) {
            ADD_FAILURE() << "unexpected command " << testsupport::toHex(command);
            return Result::kFailed;
        }
        EXPECT_EQ(testsupport::toHex(command), testsupport::toHex(h(c.steps[at].sent))) << "command " << at;
        // The step moves on only here, after the comparison above has used the same index.
        response = h(c.steps[at++].answered);
        return Result::kOk;
    };
    const Bytes cmd = h(c.command);
    // Sixteen bytes of 0xEE follow the capacity that exchange() is told about, so that a write
    // past it shows.
    std::vector<std::uint8_t> rsp(c.capacity + 16, 0xEE);
    // Starts at a value that is wrong for these cases: where nothing is delivered, exchange()
    // itself must set the length to 0.
    std::size_t len = 99;
    EXPECT_EQ(hosts::pcsc::exchange(reader, c.protocol, cmd.data(), cmd.size(), rsp.data(), c.capacity, &len),
              c.result);
    // Catches a dialogue that ends too early. One that runs too long is caught inside the reader.
    EXPECT_EQ(at, c.steps.size()) << "commands sent";
    const Bytes want = h(c.delivered);
    EXPECT_EQ(testsupport::toHex(Bytes(rsp.begin(), rsp.begin() + static_cast<long>(len))), testsupport::toHex(want));
    // Nothing past the caller's buffer, whatever the outcome.
    for (std::size_t i = c.capacity; i < rsp.size(); ++i) ASSERT_EQ(rsp[i], 0xEE) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, Exchange, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExchangeCase>& i) { return std::string(i.param.name); });

TEST(ExchangeLimits, CardThatAnswersSixtyOneForEverIsStopped) {
    int sent = 0;
    const hosts::pcsc::Transmit reader = [&](const Bytes&, Bytes& response) {
        ++sent;
        // No data comes with the status word, so the joined answer never grows and the buffer
        // limit cannot end the loop. Only the limit on the count can.
        response = h("6101");
        return Result::kOk;
    };
    const Bytes cmd = h("00B2010C00");
    std::uint8_t rsp[3088];
    std::size_t len = 0;
    EXPECT_EQ(hosts::pcsc::exchange(reader, Protocol::kT0, cmd.data(), cmd.size(), rsp, sizeof rsp, &len),
              Result::kChainTooLong);
    // The first command, then as many GET RESPONSE commands as are allowed.
    EXPECT_EQ(sent, 1 + hosts::pcsc::kGetResponseMax);
}

TEST(ExchangeLimits, ReaderFailureInTheMiddleIsTheResult) {
    int sent = 0;
    const hosts::pcsc::Transmit reader = [&](const Bytes&, Bytes& response) {
        // The first call sees 0 and is answered 6110. The second call, the GET RESPONSE, sees 1
        // and fails.
        if (sent++ == 1) return Result::kCardRemoved;
        response = h("6110");
        return Result::kOk;
    };
    const Bytes cmd = h("00A4040002AABB00");
    std::uint8_t rsp[64];
    std::size_t len = 7;
    EXPECT_EQ(hosts::pcsc::exchange(reader, Protocol::kT0, cmd.data(), cmd.size(), rsp, sizeof rsp, &len),
              Result::kCardRemoved);
    // The 7 put in before the call must be gone: a failure halfway reports no bytes, although the
    // first command was answered.
    EXPECT_EQ(len, 0u);
}

}  // namespace
