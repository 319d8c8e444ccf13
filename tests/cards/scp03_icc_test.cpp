// sdkIccExchangeAPDU inside the SCP03 channel, against the virtual SP's own side of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "cards/commands.h"
#include "cards_fixture.h"
#include "device/link/channel/channel.h"
#include "spsim/scp03.h"
#include "tarvix/icc.h"
#include "tarvix/load.h"
#include "tarvix/scp03.h"

namespace cardtest {
namespace {

class SecureIcc : public CardLink {
protected:
    void SetUp() override {
        CardLink::SetUp();
        spsim::scp03(sim).setStaticKeys(kEnc, kMac);
        ASSERT_EQ(sdkSetSCP03Key(kEnc.data(), kMac.data()), 0);
        ASSERT_EQ(getScp03Status(), 1);
        card = insert<simcards::ScriptedCard>();
        card->on(fromHex("80 CA 9F 36"), fromHex("9F 36 02 00 2A 90 00"));
        card->on(fromHex("00 A4"), simcards::sw(simcards::kSwNotFound));
        ASSERT_EQ(sdkIccPowerOn(0), 0);
        sim.clearRequests();
    }
    void TearDown() override {
        channel::reset();  // the channel is process-wide; later tests run in the clear
        CardLink::TearDown();
    }
    s32 exchange(const Bytes& apdu) {
        len = 0;
        return sdkIccExchangeAPDU(0, apdu.data(), static_cast<u32>(apdu.size()), rsp, &len);
    }

    const Bytes kEnc = fromHex("40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F");
    const Bytes kMac = fromHex("50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F");
    std::shared_ptr<simcards::ScriptedCard> card;
    u8 rsp[SDK_ICC_RSP_MAX] = {};
    s32 len = 0;
};

TEST_F(SecureIcc, CommandTravelsWrappedAndTheAnswerComesBackPlain) {
    const Bytes apdu = fromHex("80 CA 9F 36 00");
    ASSERT_EQ(exchange(apdu), 0);
    EXPECT_EQ(toHex(rsp, static_cast<std::size_t>(len)), "9F 36 02 00 2A 90 00");
    ASSERT_EQ(card->received.size(), 1u);
    EXPECT_EQ(toHex(card->received[0]), toHex(apdu));
    // On the wire: header, Lc 08, the C-MAC and Le, never the plain command.
    const Bytes frame = sim.requests().at(0);
    EXPECT_EQ(toHex(frame.data() + 3, 5), "01 54 00 00 0E");
    EXPECT_EQ(spsim::scp03(sim).commandsUnwrapped(), 1);
    // The plain answer is the caller's alone once it has been copied out.
    const sp::Buffer plain = channel::unwrappedAnswer();
    EXPECT_TRUE(std::all_of(plain.data, plain.data + plain.size, [](u8 b) { return b == 0; }));
    // The chaining carries on: a second command checks on the SP side too.
    ASSERT_EQ(exchange(apdu), 0);
    EXPECT_EQ(spsim::scp03(sim).commandsUnwrapped(), 2);
}

TEST_F(SecureIcc, StatusWithoutMacIsReturnedAsItCame) {
    ASSERT_EQ(exchange(fromHex("00 A4 04 00 02 A0 00 00")), 0);
    EXPECT_EQ(toHex(rsp, static_cast<std::size_t>(len)), "6A 82");
}

TEST_F(SecureIcc, CommandTooLongToWrapIsRefusedUnsent) {
    Bytes apdu = fromHex("80 E2 00 00 F0");
    apdu.resize(5 + 0xF0, 0x11);
    EXPECT_EQ(exchange(apdu), 2);
    EXPECT_TRUE(log.contains("WrapAPDU ERROR"));
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(SecureIcc, AlteredResponseMacIsCaught) {
    sim.on(0x01, 0x54, [this](spsim::Sim& s, const spsim::Command& c, spsim::Bytes& body) {
        Bytes plain;
        ASSERT_TRUE(spsim::scp03(s).unwrapCommand(Bytes(c.data.begin() + 3, c.data.end()), plain));
        Bytes r = spsim::scp03(s).wrapResponse(fromHex("01 02"), 0x90, 0x00);
        r[r.size() - 3] ^= 0x01;  // last R-MAC byte
        body = {0x00, static_cast<u8>(r.size() >> 8), static_cast<u8>(r.size())};
        body.insert(body.end(), r.begin(), r.end());
        (void)card;
    });
    EXPECT_EQ(exchange(fromHex("80 CA 9F 36 00")), 3);
    EXPECT_TRUE(log.contains("UnwrapResp ERROR"));
}

}  // namespace
}  // namespace cardtest
