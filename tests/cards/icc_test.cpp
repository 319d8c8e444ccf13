// Contact card operations over a real pty against the virtual SP: request bodies, ATR and
// response bounds, status after copy, timeouts, and the T variants through the external port.
#include "tarvix/icc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cards_fixture.h"
#include "link/frame.h"
#include "spsim/families.h"

namespace cardtest {
namespace {

// Fill byte for the output buffers: a checked position that still reads 0xEE after the call was
// not written by the library.
constexpr u8 kCanary = 0xEE;

TEST_F(CardLink, SimpleCommandsSendTheSlotAndMapTheStatus) {
    insert<simcards::ScriptedCard>(2);
    // The three calls must stay in this order, because request(0) to request(2) below index the
    // requests in the order they were sent.
    EXPECT_EQ(sdkIccPowerOn(2), 0);
    EXPECT_EQ(sdkIccGetStatus(2), 0);
    EXPECT_EQ(sdkIccPowerDown(2), 0);
    EXPECT_EQ(request(0), "01 03 02");
    EXPECT_EQ(request(1), "01 05 02");
    EXPECT_EQ(request(2), "01 02 02");
    // An empty slot and a slot the reader lacks: -1200 - s.
    EXPECT_EQ(sdkIccGetStatus(0), SDK_ICCERR_BASE - simcards::kStNoCard);
    // The status is subtracted from the base, so each SP status maps to its own negative result
    // and a caller can recover it.
    EXPECT_EQ(sdkIccPowerOn(9), SDK_ICCERR_BASE - simcards::kStBadSlot);
}

// One ATR length and the result the plain reset gives for it; the extended reset reuses the length
// and ignores the result.
struct AtrCase {
    const char* name;
    std::size_t atrLen;
    s32 result;
};
// The two rows sit on either side of the limit: 30 bytes pass and 31 do not.
const AtrCase kAtr[] = {{"thirtyIsCopied", 30, 0}, {"thirtyOneIsRefused", 31, SDK_RECVERR}};

class IccAtr : public CardLink, public ::testing::WithParamInterface<AtrCase> {};

TEST_P(IccAtr, ResetBoundsTheAtrAndKeepsTheLength) {
    auto card = insert<simcards::ScriptedCard>();
    card->atr = Bytes(GetParam().atrLen);
    // Rising bytes, 0x3B, 0x3C and so on, make a shifted or reordered copy show up in the
    // comparison.
    for (std::size_t i = 0; i < card->atr.size(); ++i) card->atr[i] = static_cast<u8>(0x3B + i);
    // The extra byte past the documented maximum is a guard that must still hold the canary at the
    // end, in both cases.
    u8 atr[SDK_ICC_ATR_MAX + 1];
    std::memset(atr, kCanary, sizeof atr);
    s32 len = -1;
    EXPECT_EQ(sdkIccReset(0, &len, atr), GetParam().result);
    // The length is stored even on refusal: the 31-byte case returns SDK_RECVERR with len at 31.
    // Callers must check the result before using len to read the buffer.
    EXPECT_EQ(len, static_cast<s32>(GetParam().atrLen));
    if (GetParam().result == 0) {
        EXPECT_EQ(toHex(atr, 30), toHex(card->atr));
    } else {
        EXPECT_EQ(atr[0], kCanary) << "a refused ATR is not copied";
    }
    EXPECT_EQ(atr[SDK_ICC_ATR_MAX], kCanary);
    EXPECT_EQ(request(0), "01 01 00");
}

TEST_P(IccAtr, ExtendedResetTakesAnyLengthWithItsOptions) {
    auto card = insert<simcards::ScriptedCard>();
    // The same two lengths as above, but here 31 succeeds too, since the limit of the plain reset
    // does not apply to the extended one.
    card->atr = Bytes(GetParam().atrLen, 0x3B);
    u8 atr[SDK_ICC_ATR_EXT_MAX];
    s32 len = 0;
    EXPECT_EQ(sdkIccResetExt(0, 0x12, 0x34, &len, atr), 0);
    EXPECT_EQ(len, static_cast<s32>(GetParam().atrLen));
    // The two options follow the slot byte in argument order; distinct values would expose a swap.
    EXPECT_EQ(request(0), "01 08 00 12 34");
    ASSERT_EQ(slots().resetOptions.size(), 1u);
    EXPECT_EQ(slots().resetOptions[0], std::make_pair(u8{0x12}, u8{0x34}));
}

INSTANTIATE_TEST_SUITE_P(Icc, IccAtr, ::testing::ValuesIn(kAtr),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(CardLink, ResetOfAnEmptySlotLeavesTheOutputsAlone) {
    // Only the first byte gets the canary and the rest become zero, so atr[0] is the one position
    // the check below can use.
    u8 atr[SDK_ICC_ATR_MAX] = {kCanary};
    s32 len = -7;
    EXPECT_EQ(sdkIccReset(0, &len, atr), SDK_ICCERR_BASE - simcards::kStNoCard);
    EXPECT_EQ(len, -7);
    EXPECT_EQ(atr[0], kCanary);
}

TEST_F(CardLink, ExchangeCarriesSlotLengthAndApduToTheCard) {
    auto card = insert<simcards::ScriptedCard>(1);
    // The scripted answer is keyed on the first four bytes only, so the longer APDU sent below
    // still matches it.
    card->on(fromHex("00 A4 04 00"), fromHex("6F 04 84 02 A0 00 90 00"));
    u8 atr[SDK_ICC_ATR_MAX];
    s32 atrLen = 0;
    // The reset powers the card before the exchange and takes up request 0, which is why the
    // exchange is checked as request(1).
    ASSERT_EQ(sdkIccReset(1, &atrLen, atr), 0);
    const Bytes apdu = fromHex("00 A4 04 00 02 A0 00 00");
    u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    ASSERT_EQ(sdkIccExchangeAPDU(1, apdu.data(), static_cast<u32>(apdu.size()), rsp, &len), 0);
    EXPECT_EQ(toHex(rsp, static_cast<std::size_t>(len)), "6F 04 84 02 A0 00 90 00");
    // After the code 01 54 come the slot, 01, and the APDU length as two bytes, high byte first:
    // eight bytes give 00 08.
    EXPECT_EQ(request(1), "01 54 01 00 08 " + toHex(apdu));
    ASSERT_EQ(card->received.size(), 1u);
    EXPECT_EQ(toHex(card->received[0]), toHex(apdu));
}

TEST_F(CardLink, PinCommandsReachTheCardButNotTheLog) {
    auto card = insert<simcards::ScriptedCard>();
    card->on(fromHex("00 20 00 80"), fromHex("90 00"));
    card->on(fromHex("00 24 00 80"), fromHex("90 00"));
    card->on(fromHex("00 B2 01 0C"), fromHex("70 00 90 00"));
    u8 atr[SDK_ICC_ATR_MAX];
    s32 atrLen = 0;
    ASSERT_EQ(sdkIccReset(0, &atrLen, atr), 0);
    const char* kPinBlock = "24 12 34 FF FF FF FF FF";
    for (const char* head : {"00 20 00 80 08 ", "00 24 00 80 08 "}) {
        // Cleared in each round, so that what is found in the log can only come from this exchange
        // and not from the previous command.
        log.clear();
        const Bytes apdu = fromHex(std::string(head) + kPinBlock);
        u8 rsp[SDK_ICC_RSP_MAX];
        s32 len = 0;
        ASSERT_EQ(sdkIccExchangeAPDU(0, apdu.data(), static_cast<u32>(apdu.size()), rsp, &len), 0);
        EXPECT_EQ(toHex(card->received.back()), toHex(apdu)) << "the card gets the PIN block";
        EXPECT_FALSE(log.contains("12 34 FF")) << head;
        EXPECT_TRUE(log.contains("**")) << head;
        // The send buffer must be all zero once the call returns; otherwise the PIN block would
        // stay in memory after the exchange.
        const sp::Buffer frame = sp::spSendFrame();
        EXPECT_TRUE(std::all_of(frame.data, frame.data + frame.size, [](u8 b) { return b == 0; })) << head;
    }
    // Other commands are still dumped as they are.
    log.clear();
    // The counterpart to the loop above: masking must depend on the command, or ordinary traffic
    // would vanish from the log as well.
    const Bytes read = fromHex("00 B2 01 0C 00");
    u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    ASSERT_EQ(sdkIccExchangeAPDU(0, read.data(), static_cast<u32>(read.size()), rsp, &len), 0);
    EXPECT_TRUE(log.contains("00 B2 01 0C"));
}

TEST_F(CardLink, ExchangeOnAnUnpoweredCardIsTheSpsAnswer) {
    // The card is inserted but neither reset nor powered on, so the refusal comes back as an SP
    // status and not from a check in the library.
    insert<simcards::ScriptedCard>();
    const u8 apdu[] = {0x00, 0x84, 0x00, 0x00, 0x08};
    u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    EXPECT_EQ(sdkIccExchangeAPDU(0, apdu, sizeof apdu, rsp, &len), SDK_ICCERR_BASE - simcards::kStNotPowered);
}

TEST_F(CardLink, StatusThreeIsReturnedAfterTheDataWasCopied) {
    auto card = insert<simcards::ScriptedCard>();
    // An empty key matches whatever command is sent, so the test need not repeat the APDU header.
    card->on(Bytes{}, fromHex("01 02 03 90 00"));
    ASSERT_EQ(sdkIccPowerOn(0), 0);
    // Queued after the power on, so that the exchange is the command that meets it.
    slots().forcedStatus.push_back(3);
    const u8 apdu[] = {0x00, 0xB2, 0x01, 0x0C, 0x00};
    u8 rsp[SDK_ICC_RSP_MAX] = {};
    s32 len = 0;
    // Status 3 maps to -1200 - 3 = -1203, yet length and data are filled in. A negative result in
    // this range therefore does not mean that the outputs are untouched.
    EXPECT_EQ(sdkIccExchangeAPDU(0, apdu, sizeof apdu, rsp, &len), -1203);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(toHex(rsp, 5), "01 02 03 90 00");
}

// Responses whose length field the SP states; the body can hold 3085 response bytes at most.
struct RspCase {
    const char* name;
    std::size_t declared;
    std::size_t sent;
    s32 result;
};
// With the status byte and two length bytes in front, 3085 response bytes make a body of 3088. The
// second row declares exactly that total, so a bound that forgot the three leading bytes would let
// it through.
const RspCase kRsp[] = {
    {"largestTheBodyHoldsIsCopied", 3085, 3085, 0},
    {"lengthOf3088BeyondTheDataIsRefused", 3088, 3085, SDK_RECVERR},
    {"lengthOf3089IsRefused", 3089, 3085, SDK_RECVERR},
};

class IccResponse : public CardLink, public ::testing::WithParamInterface<RspCase> {};

TEST_P(IccResponse, LengthIsStoredAndBoundedBeforeAnyCopy) {
    const RspCase& c = GetParam();
    // The handler builds the body itself, so no card has to be inserted or powered. For 3085 the
    // length bytes are 0C 0D.
    sim.on(0x01, 0x54, [c](spsim::Sim&, const spsim::Command&, spsim::Bytes& body) {
        body = {0x00, static_cast<u8>(c.declared >> 8), static_cast<u8>(c.declared)};
        for (std::size_t i = 0; i < c.sent; ++i) body.push_back(static_cast<u8>(i));
    });
    const u8 apdu[] = {0x00, 0xB0, 0x00, 0x00, 0x00};
    static u8 rsp[SDK_ICC_RSP_MAX + 1];
    // The buffer is static and keeps its contents between cases run in one process, so it is
    // refilled each time.
    std::memset(rsp, kCanary, sizeof rsp);
    s32 len = 0;
    EXPECT_EQ(sdkIccExchangeAPDU(0, apdu, sizeof apdu, rsp, &len), c.result);
    // The declared length is stored even when it is refused, so len may exceed what was received;
    // only a result of 0 makes it usable.
    EXPECT_EQ(len, static_cast<s32>(c.declared));
    if (c.result == 0) {
        // The last byte sent is the low byte of its index: for 3085 bytes that is 3084, or 0x0C.
        // The byte after it must be untouched.
        EXPECT_EQ(rsp[c.sent - 1], static_cast<u8>(c.sent - 1));
        EXPECT_EQ(rsp[c.sent], kCanary);
    } else {
        EXPECT_EQ(rsp[0], kCanary);
    }
    EXPECT_EQ(rsp[SDK_ICC_RSP_MAX], kCanary);
}

INSTANTIATE_TEST_SUITE_P(Icc, IccResponse, ::testing::ValuesIn(kRsp),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(CardLink, ApduLongerThanTheRequestBufferIsRefusedUnsent) {
    static u8 apdu[SDK_ICC_APDU_MAX + 1];
    u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    EXPECT_EQ(sdkIccExchangeAPDU(0, apdu, sizeof apdu, rsp, &len), SDK_PARAMERR);
    EXPECT_EQ(sdkIccExchangeAPDUT(0, apdu, sizeof apdu, rsp, &len), SDK_PARAMERR);
    // Both refusals happen before anything is sent, and for the T variant that includes the
    // command that would switch the routing.
    EXPECT_EQ(sim.requestCount(), 0u);
    // The largest one goes out whole.
    insert<simcards::ScriptedCard>()->on(Bytes{}, fromHex("90 00"));
    ASSERT_EQ(sdkIccPowerOn(0), 0);
    EXPECT_EQ(sdkIccExchangeAPDU(0, apdu, SDK_ICC_APDU_MAX, rsp, &len), 0);
    EXPECT_EQ(len, 2);
}

// How long the library waits for an answer that never comes, on the test clock.
struct WaitCase {
    const char* name;
    const char* apdu;
    u32 waitMs;
};
// The third byte decides: FF C2 01 gets the long wait, FF C2 02 does not. The two-byte row has no
// third byte, so it must fall back to the short wait.
const WaitCase kWait[] = {
    {"ffc201GetsSixtySeconds", "FF C2 01 00 00", 60000},
    {"ffc202GetsFive", "FF C2 02 00 00", 5000},
    {"selectGetsFive", "00 A4 04 00 00", 5000},
    {"twoBytesGetFive", "FF C2", 5000},
};

class IccWait : public CardLink, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(IccWait, ReceiveTimeoutFollowsTheApdu) {
    // Switched on before the first timer reading, so that both readings come from the same clock.
    platform::testclock::enable(true);
    sim.faults().drop = 1;
    const Bytes apdu = fromHex(GetParam().apdu);
    u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    u32 start = sdkSysGetTimer();
    EXPECT_EQ(sdkIccExchangeAPDU(0, apdu.data(), static_cast<u32>(apdu.size()), rsp, &len), SDK_TIMEOUT);
    // Unsigned subtraction gives the right span even if the timer wraps between the readings.
    u32 waited = sdkSysGetTimer() - start;
    EXPECT_GE(waited, GetParam().waitMs);
    // The margin of one second also rules out a second full wait: a 5000 ms row accepts 5000 to
    // 5999.
    EXPECT_LT(waited, GetParam().waitMs + 1000);
}

INSTANTIATE_TEST_SUITE_P(Icc, IccWait, ::testing::ValuesIn(kWait),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- T variants: through the external port ------------------------------------------------

class IccTunnel : public CardLink {
protected:
    void SetUp() override {
        // The base fixture is set up first; the test clock then applies to each tunnel test,
        // including the one that runs into a timeout.
        CardLink::SetUp();
        platform::testclock::enable(true);
    }
    // The far reader's answer, polled after the enable's drain.
    void farAnswer(const Bytes& body) {
        auto& port = sim.state<spsim::ExternalPort>();
        // The drain takes the empty first entry. Without it the drain would swallow the answer and
        // the call would find nothing to read. Assigning the list also drops entries left from an
        // earlier round.
        port.polls = {Bytes{}, spsim::responseFrame(body)};
    }
    // The request frames the far reader was sent.
    std::vector<Bytes> tunnelled() {
        std::vector<Bytes> out;
        for (const Bytes& p : sim.state<spsim::ExternalPort>().sink.packages) out.push_back(p);
        return out;
    }
    // Codes of the SP commands sent, in order.
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        // In a raw request the code is at offsets 3 and 4 and the data starts at 5. For the
        // routing command 0C 34 two data bytes are added, so that switching on, "0C 34 01 00", can
        // be told from switching back, "0C 34 00 00".
        for (const Bytes& r : sim.requests())
            out.push_back(toHex(r.data() + 3, 2) + (r[3] == 0x0C && r[4] == 0x34 ? " " + toHex(r.data() + 5, 2) : ""));
        return out;
    }
};

TEST_F(IccTunnel, ExtendedResetSends0111AndRoutesBack) {
    // Status 00, then a one-byte length of 4, then the ATR itself.
    farAnswer(fromHex("00 04 3B 02 14 50"));
    u8 atr[SDK_ICC_ATR_EXT_MAX];
    s32 len = 0;
    EXPECT_EQ(sdkIccResetExtT(0, 0x01, 0x02, &len, atr), 0);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(toHex(atr, 4), "3B 02 14 50");
    auto frames = tunnelled();
    ASSERT_EQ(frames.size(), 1u);
    // The tunnelled code is 01 11, not the 01 08 that the direct extended reset sends; slot and
    // options follow in the same order.
    EXPECT_EQ(toHex(frames[0]), toHex(spsim::requestFrame(0x01, 0x11, {0x00, 0x01, 0x02})));
    auto c = codes();
    ASSERT_GE(c.size(), 2u);
    // Routing must be switched on before anything else and restored last, or later commands would
    // still go to the far reader.
    EXPECT_EQ(c.front(), "0C 34 01 00");
    EXPECT_EQ(c.back(), "0C 34 00 00");
    EXPECT_TRUE(log.contains("sdkSetExternalPort(1,0) = 0"));
}

TEST_F(IccTunnel, EachVariantSendsItsCodeAndMapsTheStatus) {
    struct Variant {
        const char* name;
        u8 code;
        // A plain function pointer is enough because the lambdas capture nothing; each one fixes
        // slot 3 itself.
        s32 (*run)();
    };
    static const Variant kVariants[] = {
        {"status", 0x05, [] { return sdkIccGetStatusT(3); }},
        {"powerDown", 0x02, [] { return sdkIccPowerDownT(3); }},
        {"reset", 0x01,
         [] {
             u8 atr[SDK_ICC_ATR_EXT_MAX];
             s32 len = 0;
             return sdkIccResetT(3, &len, atr);
         }},
    };
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        // The sink keeps packages from earlier rounds, so it is emptied for the count of one frame
        // below to hold.
        sim.state<spsim::ExternalPort>().sink.packages.clear();
        // Status 05 must come out as -1200 - 5 = -1205 from all three variants, the same mapping
        // as on the direct path.
        farAnswer(fromHex("05 00"));
        EXPECT_EQ(v.run(), -1205);
        auto frames = tunnelled();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(toHex(frames[0]), toHex(spsim::requestFrame(0x01, v.code, {0x03})));
        EXPECT_EQ(codes().back(), "0C 34 00 00");
    }
}

TEST_F(IccTunnel, ExchangeThroughThePortCopiesAndLogs) {
    // Status 00, a two-byte length of 3, then the response bytes.
    farAnswer(fromHex("00 00 03 AA 90 00"));
    const u8 apdu[] = {0x00, 0xCA, 0x9F, 0x36, 0x00};
    u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    EXPECT_EQ(sdkIccExchangeAPDUT(0, apdu, sizeof apdu, rsp, &len), 0);
    EXPECT_EQ(toHex(rsp, static_cast<std::size_t>(len)), "AA 90 00");
    EXPECT_EQ(toHex(tunnelled()[0]), toHex(spsim::requestFrame(0x01, 0x54, fromHex("00 00 05 00 CA 9F 36 00"))));
    EXPECT_TRUE(log.contains("pucRecv"));
}

TEST_F(IccTunnel, PinCommandsThroughThePortReachTheFarReaderButNotTheLog) {
    const Bytes apdu = fromHex("00 20 00 80 08 24 12 34 FF FF FF FF FF");
    farAnswer(fromHex("00 00 02 90 00"));
    u8 rsp[SDK_ICC_RSP_MAX];
    s32 len = 0;
    EXPECT_EQ(sdkIccExchangeAPDUT(0, apdu.data(), static_cast<u32>(apdu.size()), rsp, &len), 0);
    EXPECT_EQ(toHex(rsp, static_cast<std::size_t>(len)), "90 00");
    ASSERT_EQ(tunnelled().size(), 1u);
    // The APDU is 13 bytes, five of header and eight of PIN block, hence the length 00 0D after
    // the slot.
    EXPECT_EQ(toHex(tunnelled()[0]), toHex(spsim::requestFrame(0x01, 0x54, fromHex("00 00 0D " + toHex(apdu)))));
    // Neither the tunnelled frame nor the package carrying it shows a PIN digit.
    for (const char* digits : {"24 12", "12 34", "34 FF"}) EXPECT_FALSE(log.contains(digits)) << digits;
    EXPECT_TRUE(log.contains("**"));
    EXPECT_EQ(codes().back(), "0C 34 00 00");
    // Nor does either send frame keep it: the port's own, and the SP's that carried it.
    const Bytes pin = fromHex("24 12 34 FF");
    // std::search returns the end of the buffer when the sequence does not occur, so equality with
    // the end means the PIN bytes are gone.
    for (const sp::Buffer b : {sp::portSendFrame(), sp::spSendFrame()})
        EXPECT_EQ(std::search(b.data, b.data + b.size, pin.begin(), pin.end()), b.data + b.size);
}

TEST_F(IccTunnel, RefusedRoutingIsReturnedAfterTheRestore) {
    // Only the command that switches routing on, with a first data byte of 1, is refused with
    // status 7; the restore still succeeds.
    sim.on(0x0C, 0x34, [](spsim::Sim&, const spsim::Command& c, spsim::Bytes& body) {
        body = {static_cast<u8>(c.data.at(0) == 1 ? 0x07 : 0x00)};
    });
    // A routing failure is returned as the plain negated status, -7, without the card base of
    // -1200, so callers can tell the two apart.
    EXPECT_EQ(sdkIccGetStatusT(0), -7);
    EXPECT_TRUE(tunnelled().empty());
    // The restore is sent even though switching on was refused, and its success does not replace
    // the earlier error.
    EXPECT_EQ(codes().back(), "0C 34 00 00");
}

TEST_F(IccTunnel, SilentFarReaderTimesOutAndRoutesBack) {
    // No far answer is queued, so the wait runs out; the routing must be restored on this path as
    // well.
    EXPECT_EQ(sdkIccGetStatusT(0), SDK_TIMEOUT);
    EXPECT_EQ(codes().back(), "0C 34 00 00");
}

}  // namespace
}  // namespace cardtest
