// SCP03: AES-CMAC against NIST SP 800-38B and OpenSSL, command wrapping and response unwrapping
// checked by the virtual SP's independent OpenSSL side, and a whole session over the pty.
#include "spsim/scp03.h"

#include <gtest/gtest.h>

#include <cstring>

#include "device/link/channel/channel.h"
#include "link/exchange.h"
#include "link/link_fixture.h"
#include "tarvix/load.h"
#include "tarvix/scp03.h"

namespace scp03test {
namespace {

using linktest::UartLink;
using spsim::Bytes;
using testsupport::fromHex;
using testsupport::toHex;

const char* kNistKey = "2B7E151628AED2A6ABF7158809CF4F3C";
// 64 bytes in all; the shorter examples each take a prefix of it.
const char* kNistMessage =
    "6BC1BEE22E409F96E93D7E117393172A AE2D8A571E03AC9C9EB76FAC45AF8E51"
    "30C81C46A35CE411E5FBC1191A0A52EF F69F2445DF4F9B17AD2B417BE66C3710";

struct Vector {
    std::size_t length;
    const char* tag;
};
// CMAC treats a complete last block differently from a padded one. Lengths 16 and 64 end on a full
// block, while 0 and 40 need padding, so both subkeys are exercised.
const Vector kNist[] = {
    {0, "BB1D6929E95937287FA37D129B756746"},
    {16, "070A16B46B4D4144F79BDD9DD04A287C"},
    {40, "DFA66747DE9AE63030CA32611497C827"},
    {64, "51F0BEBF7E3B9D92FC49741779363CFE"},
};

TEST(Cmac, ReproducesTheNistExamples) {
    const Bytes key = fromHex(kNistKey);
    const Bytes msg = fromHex(kNistMessage);
    for (const Vector& v : kNist) {
        u8 tag[16];
        ASSERT_EQ(CMAC(msg.data(), static_cast<u32>(v.length), key.data(), 0, tag), 0);
        // The expected tag passes through fromHex and toHex so that both sides are spaced alike.
        EXPECT_EQ(toHex(tag, 16), toHex(fromHex(v.tag))) << v.length << " bytes";
    }
}

TEST(Cmac, AgreesWithOpenSslAtEveryLengthAroundTheBlockEdges) {
    const Bytes key = fromHex("000102030405060708090A0B0C0D0E0F");
    Bytes msg(300);
    // The factor 31 is odd, so the pattern repeats only after 256 bytes and neighbouring blocks
    // differ; a skipped or swapped block then changes the tag.
    for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (std::size_t n = 0; n <= msg.size(); ++n) {
        u8 tag[16];
        ASSERT_EQ(CMAC(msg.data(), static_cast<u32>(n), key.data(), 0, tag), 0);
        ASSERT_EQ(toHex(tag, 16), toHex(spsim::ossl::aesCmac(key, Bytes(msg.begin(), msg.begin() + n)))) << n;
    }
}

const Bytes kEnc = fromHex("11223344556677889900AABBCCDDEEFF");
const Bytes kMac = fromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");

// A channel opened over the pty with the SP holding the same static keys.
class Channel : public UartLink {
protected:
    // The SP must hold the keys before sdkSetSCP03Key runs, since that call performs the whole
    // handshake over the link and fails if the two sides differ.
    void SetUp() override {
        UartLink::SetUp();
        sp().setStaticKeys(kEnc, kMac);
        ASSERT_EQ(sdkSetSCP03Key(kEnc.data(), kMac.data()), 0);
        ASSERT_EQ(getScp03Status(), 1);
        ASSERT_TRUE(sp().open());
    }
    void TearDown() override {
        // The session belongs to the process, not to the fixture, so an open channel would carry
        // over into the next test.
        channel::reset();
        UartLink::TearDown();
    }
    spsim::Scp03Sp& sp() { return spsim::scp03(sim); }

    // Each successful wrap advances the session counter, so a test that goes on to use the SP has
    // to give it every wrapped command, in order.
    Bytes wrap(const Bytes& apdu) {
        u8 out[300];
        u32 len = 0;
        EXPECT_EQ(WrapAPDU(apdu.data(), static_cast<u32>(apdu.size()), out, &len), 0);
        return Bytes(out, out + len);
    }
    // Unwraps what the SP sent (data || SW).
    s32 unwrap(const Bytes& answer, Bytes& plain) {
        u8 out[300];
        u32 len = 0;
        // The status word is passed apart from the data, so the answer needs at least its two
        // bytes or this subtraction wraps around.
        const std::size_t n = answer.size() - 2;
        s32 ret = UnwrapResp(answer.data(), static_cast<u32>(n), answer[n], answer[n + 1], out, &len);
        // Done on failure as well: a refused response that leaves len at 0 empties whatever the
        // caller had in plain.
        plain.assign(out, out + len);
        return ret;
    }
};

TEST_F(Channel, OpeningHidesTheExchangesAndStartsTheCounterAtOne) {
    EXPECT_EQ(channel::session().count, 1u);
    EXPECT_TRUE(log.contains("**"));
    EXPECT_FALSE(log.contains("0C 56"));
}

TEST(Kdf, IsTheCounterModeDerivationDeriveKeysUses) {
    const Bytes host = fromHex("0102030405060708");
    const Bytes card = fromHex("A1A2A3A4A5A6A7A8");
    // Runs without a link or an SP: the session keys are derived straight from two fixed
    // challenges, and the test resets the session itself at the end.
    ASSERT_EQ(DeriveKeys(kEnc.data(), kMac.data(), host.data(), card.data()), 0);
    Bytes context = host;
    context.insert(context.end(), card.begin(), card.end());
    u8 out[32];
    // The context is the host challenge followed by the card's, 8 + 8 = 16 bytes. Constant 06
    // under the MAC key must give smac, and 04 under the encryption key senc.
    ASSERT_EQ(KDF(kMac.data(), 0x06, 128, context.data(), 16, out), 0);
    EXPECT_EQ(toHex(out, 16), toHex(channel::session().smac, 16));
    ASSERT_EQ(KDF(kEnc.data(), 0x04, 128, context.data(), 16, out), 0);
    EXPECT_EQ(toHex(out, 16), toHex(channel::session().senc, 16));
    // 256 bits: two blocks, counters 1 and 2, L = 0100.
    ASSERT_EQ(KDF(kMac.data(), 0x07, 256, context.data(), 16, out), 0);
    for (std::uint8_t counter : {1, 2}) {
        // Eleven zero bytes, the constant, a zero separator and the length in bits, then the
        // counter and the context: 11 + 1 + 1 + 2 + 1 + 16 = 32 bytes. Counter 1 yields the first
        // half of out and counter 2 the second.
        Bytes input = fromHex("0000000000000000000000 07 00 0100");
        input.push_back(counter);
        input.insert(input.end(), context.begin(), context.end());
        EXPECT_EQ(toHex(out + 16 * (counter - 1), 16), toHex(spsim::ossl::aesCmac(kMac, input)));
    }
    // 264 bits would be 33 bytes, one more than the two blocks out can hold.
    EXPECT_EQ(KDF(kMac.data(), 0x06, 264, context.data(), 16, out), 2);
    EXPECT_EQ(KDF(kMac.data(), 0x06, 0, context.data(), 16, out), 2);
    channel::reset();
}

struct Shape {
    const char* name;
    const char* apdu;
    // Four header bytes, Lc, the ciphertext, an 8-byte MAC and Le if there is one. Padding always
    // adds at least one byte: 15 data bytes become 16, so Lc is 16 + 8 = 24 (0x18) and the total
    // 29, but 16 become 32, giving 0x28 and 45. Without data there is no ciphertext, only the MAC.
    std::size_t wrappedLength;
    std::uint8_t lc;
    int le;  // -1: none
};
const Shape kShapes[] = {
    {"headerOnly", "80 CA 9F 7F", 13, 0x08, -1},
    {"headerAndLe", "80 CA 9F 7F 00", 14, 0x08, 0x00},
    {"fifteenDataBytes", "00 A4 04 00 0F 0102030405060708090A0B0C0D0E0F", 29, 0x18, -1},
    {"sixteenDataBytes", "00 A4 04 00 10 0102030405060708090A0B0C0D0E0F10", 45, 0x28, -1},
    {"sixteenDataBytesAndLe", "00 A4 04 00 10 0102030405060708090A0B0C0D0E0F10 00", 46, 0x28, 0x00},
};

class Wrapping : public Channel, public ::testing::WithParamInterface<Shape> {};

TEST_P(Wrapping, LengthsFollowThePaddingAndTheSpRecoversTheApdu) {
    const Shape& s = GetParam();
    const Bytes apdu = fromHex(s.apdu);
    const u32 before = channel::session().count;
    const Bytes w = wrap(apdu);
    ASSERT_EQ(w.size(), s.wrappedLength);
    EXPECT_EQ(toHex(w.data(), 4), toHex(apdu.data(), 4));
    EXPECT_EQ(w[4], s.lc);
    // Without an Le the last byte belongs to the MAC, so there is nothing fixed to compare.
    if (s.le >= 0) {
        EXPECT_EQ(w.back(), s.le);
    }
    EXPECT_EQ(channel::session().count, before + 1);
    Bytes plain;
    ASSERT_TRUE(sp().unwrapCommand(w, plain));
    EXPECT_EQ(toHex(plain), toHex(apdu));
}

INSTANTIATE_TEST_SUITE_P(Shapes, Wrapping, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Channel, MalformedApdusAreRefused) {
    u8 out[300];
    u32 len = 0;
    const Bytes big(5 + 240, 0x11);
    Bytes bigApdu = big;
    // Lc matches the data, so only the size can be the reason for refusal: 240 bytes pad to 256,
    // and with the MAC that makes 264, too much for a one-byte Lc.
    bigApdu[4] = 240;
    struct {
        Bytes apdu;
    } cases[] = {{fromHex("00 A4 04")}, {fromHex("00 A4 04 00 05 01 02")}, {bigApdu}};
    for (const auto& c : cases) {
        EXPECT_EQ(WrapAPDU(c.apdu.data(), static_cast<u32>(c.apdu.size()), out, &len), 2) << toHex(c.apdu);
    }
}

TEST_F(Channel, ResponsesOfEveryLengthUnwrapToTheirData) {
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 200u}) {
        Bytes data(n);
        // Padding starts with 0x80 too. For n = 1 the plain block is 80 80 00 and so on, and only
        // the second 80 may be stripped.
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(0x80 + i);  // 0x80 bytes inside
        Bytes plain;
        // A response MAC covers the chaining value of the command before it, so every response
        // needs a fresh command that both sides have processed.
        ASSERT_TRUE(sp().unwrapCommand(wrap(fromHex("80 CA 00 FE 00")), plain));
        Bytes answer = sp().wrapResponse(data, 0x90, 0x00);
        ASSERT_EQ(unwrap(answer, plain), 0) << n;
        EXPECT_EQ(toHex(plain), toHex(data)) << n;
    }
}

TEST_F(Channel, AlteredRmacGivesThree) {
    Bytes plain;
    ASSERT_TRUE(sp().unwrapCommand(wrap(fromHex("80 CA 00 FE 00")), plain));
    Bytes answer = sp().wrapResponse(fromHex("01 02 03"), 0x90, 0x00);
    // Three data bytes encipher to 16, so the answer is 16 + 8 + 2 = 26 bytes and index 23 ends
    // the MAC.
    answer[answer.size() - 3] ^= 0x01;  // last R-MAC byte
    EXPECT_EQ(unwrap(answer, plain), 3);
    EXPECT_TRUE(plain.empty());
}

TEST_F(Channel, ErrorStatusCarriesNoMacAndIsNotChecked) {
    // Starts non-empty so that the check below proves the four stray bytes were dropped and the
    // old content cleared.
    Bytes plain{1};
    EXPECT_EQ(unwrap(fromHex("DE AD BE EF 6A 82"), plain), 0);
    EXPECT_TRUE(plain.empty());
    EXPECT_EQ(toHex(sp().wrapResponse(fromHex("01"), 0x6A, 0x82)), "6A 82");
}

TEST_F(Channel, ShortOrMisalignedResponsesAreRefused) {
    Bytes plain;
    // Three bytes before the status word can't hold an 8-byte MAC.
    EXPECT_EQ(unwrap(fromHex("01 02 03 90 00"), plain), 2);
    // Ten "enciphered" bytes under a valid R-MAC: the MAC passes, the length does not.
    Bytes data(10, 0x42);
    // Builds the MAC input by hand: chaining value, data, status word. With a valid MAC, result 4
    // can only come from ten bytes not being whole cipher blocks; a MAC failure would give 3.
    Bytes macInput(channel::session().chain, channel::session().chain + 16);
    macInput.insert(macInput.end(), data.begin(), data.end());
    macInput.push_back(0x90);
    macInput.push_back(0x00);
    u8 tag[16];
    ASSERT_EQ(CMAC(macInput.data(), static_cast<u32>(macInput.size()), channel::session().srmac, 0, tag), 0);
    data.insert(data.end(), tag, tag + 8);
    data.push_back(0x90);
    data.push_back(0x00);
    EXPECT_EQ(unwrap(data, plain), 4);
}

// The contact-card family's use of the SP side: 01 54 carries a wrapped APDU; the virtual card
// answers its plain form with its data and 90 00 (or 6A 82 for an unknown file).
TEST_F(Channel, WholeSessionOverTheLinkKeepsCountersAndChainingInStep) {
    sim.on(0x01, 0x54, [](spsim::Sim& s, const spsim::Command& c, Bytes& body) {
        Bytes plain;
        if (!spsim::scp03(s).unwrapCommand(c.data, plain)) {
            body = {0x0B};
            return;
        }
        // Instruction B0 stands for the unknown file, so one of the five commands takes the error
        // path in the middle of the session.
        const bool known = plain[1] != 0xB0;
        Bytes data(plain.begin(), plain.end());  // the card echoes the plain command
        body = {0x00};
        Bytes answer =
            known ? spsim::scp03(s).wrapResponse(data, 0x90, 0x00) : spsim::scp03(s).wrapResponse({}, 0x6A, 0x82);
        body.insert(body.end(), answer.begin(), answer.end());
    });
    const char* apdus[] = {"00 A4 04 00 07 A0000000031010 00", "80 CA 9F 7F 00", "00 B2 01 0C 00", "00 B0 00 00 10",
                           "80 A8 00 00 02 8300 00"};
    for (const char* text : apdus) {
        const Bytes apdu = fromHex(text);
        const Bytes w = wrap(apdu);
        sp::Response rsp;
        ASSERT_GT(sp::exchange(sp::Cmd{0x01, 0x54}, sp::req(sp::bytes(w.data(), w.size())), sp::kDefaultTimeout, rsp),
                  0);
        ASSERT_EQ(rsp.status(), 0) << text;
        // The first byte is the SP's own status; the card's data and status word follow it.
        Bytes answer(rsp.raw() + 1, rsp.raw() + rsp.length());
        Bytes plain;
        ASSERT_EQ(unwrap(answer, plain), 0) << text;
        if (apdu[1] == 0xB0) {
            EXPECT_EQ(toHex(answer), "6A 82");
            EXPECT_TRUE(plain.empty());
        } else {
            EXPECT_EQ(toHex(plain), toHex(apdu)) << text;
        }
    }
    EXPECT_EQ(sp().commandsUnwrapped(), 5);
    // Opening leaves the counter at 1 and five wraps bring it to 6; the command answered with 6A
    // 82 counts like the others.
    EXPECT_EQ(channel::session().count, 6u);
}

// Built on UartLink because the Channel fixture insists on a successful opening.
TEST_F(UartLink, WrongStaticKeysFailOnTheCardCryptogramAndLeaveTheChannelClosed) {
    spsim::scp03(sim).setStaticKeys(kEnc, kMac);
    Bytes wrongMac = kMac;
    // A single flipped bit in the MAC key is enough to make the cryptograms disagree.
    wrongMac[0] ^= 1;
    EXPECT_EQ(sdkSetSCP03Key(kEnc.data(), wrongMac.data()), 16);
    EXPECT_EQ(getScp03Status(), 0);
    EXPECT_EQ(sdkSetSCP03Key(nullptr, kMac.data()), 2);
}

TEST_F(UartLink, SpRefusingExternalAuthenticateLeavesTheChannelClosed) {
    spsim::scp03(sim).setStaticKeys(kEnc, kMac);
    // Replaces the SP's answer to 0C 57 with status 02, which comes back to the caller as -2.
    sim.on(0x0C, 0x57, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = {0x02}; });
    EXPECT_EQ(sdkSetSCP03Key(kEnc.data(), kMac.data()), -2);
    EXPECT_EQ(getScp03Status(), 0);
    EXPECT_EQ(channel::session().count, 0u);
}

}  // namespace
}  // namespace scp03test
