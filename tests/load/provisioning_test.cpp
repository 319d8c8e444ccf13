// Key provisioning commands against the virtual SP's key store: request layouts, status
// mappings per family, outputs written "whenever a response arrives" or "only on success".
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "link/link_fixture.h"
#include "spsim/load.h"
#include "system/keys.h"
#include "tarvix/load.h"

namespace loadtest {
namespace {

using linktest::UartLink;
using spsim::Bytes;
using testsupport::toHex;

// Checks the key provisioning commands against the simulator's Provisioning state, which records
// what it received and answers with any status queued in its failures. The Mapping table runs each
// command through the same success and failure statuses, using gBuf and gLen as shared arguments,
// and the single tests after it check request layouts and what happens to the outputs. The last
// test needs no link: it works on the global desKey and has to put it back.
u8 gBuf[3088];
u32 gLen;
const Bytes kKey64(64, 0x00);
const Bytes kOther64(64, 0x5A);

struct Mapping {
    const char* name;
    std::function<s32()> call;
    std::uint8_t cls, num;
    s32 base;  // result for status s is base - s
};
// The base picks the error family. Status 5 becomes SDK_LOADERR_BASE - 5 for DownLoadKey,
// SDK_PADERR_BASE - 5 for ReadPubKey and plain -5 for SetCustomerSn.
const Mapping kMappings[] = {
    {"GetPubEncData", [] { return sdkGetPubEncData(gBuf, 16); }, 0x25, 0x07, SDK_LOADERR_BASE},
    {"DownLoadKey", [] { return sdkDownLoadKey(3, gBuf); }, 0x25, 0x08, SDK_LOADERR_BASE},
    {"RequestUnLock", [] { return sdkRequestUnLock(gBuf); }, 0x25, 0x09, SDK_LOADERR_BASE},
    {"UnLock", [] { return sdkUnLock(3, gBuf); }, 0x25, 0x0A, SDK_LOADERR_BASE},
    {"UpdataDevKey", [] { return sdkUpdataDevKey(16, gBuf); }, 0x25, 0x0B, SDK_LOADERR_BASE},
    {"DownLoadPubKey", [] { return sdkDownLoadPubKey(3, gBuf); }, 0x25, 0x0C, SDK_PADERR_BASE},
    {"ReadPubKey", [] { return sdkReadPubKey(&gLen, gBuf); }, 0x25, 0x0D, SDK_PADERR_BASE},
    {"SetCustomerSn", [] { return sdkSysSetCustomerSn("CUST01"); }, 0x23, 0x05, 0},
    {"DonwLoadSn", [] { return sdkSysDonwLoadSn(gBuf, 4); }, 0x23, 0x07, 0},
    {"GetPukKeyStatus", [] { return sdkGetPukKeyStatus(gBuf); }, 0x0C, 0x33, 0},
    {"VerifyCustomerKey", [] { return sdkVerifyCustomerKey(kKey64.data()); }, 0x0C, 0x54, 0},
    {"ModifyCustomerKey", [] { return sdkModifyCustomerKey(kKey64.data(), kKey64.data()); }, 0x0C, 0x55, 0},
};

class Provision : public UartLink, public ::testing::WithParamInterface<Mapping> {};

TEST_P(Provision, StatusMapsByFamilyAndTheCommandCodeIsTheTables) {
    const Mapping& m = GetParam();
    EXPECT_EQ(m.call(), 0);
    auto& store = sim.state<spsim::Provisioning>();
    for (std::uint8_t s : {0x01, 0x05, 0x63}) {
        // One queued status is consumed by one call, so each loop pass sees its own.
        store.failures.push_back(s);
        EXPECT_EQ(m.call(), m.base - s) << "status " << int(s);
    }
    // Covers the successful call and the three failed ones; the code sits at bytes 3 and 4, after
    // the start byte and the two length bytes.
    for (const Bytes& f : sim.requests()) {
        EXPECT_EQ(f[3], m.cls);
        EXPECT_EQ(f[4], m.num);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Provision, ::testing::ValuesIn(kMappings),
                         [](const auto& info) { return std::string(info.param.name); });

// Strips the five bytes up to the command code and the trailing LRC from the latest request. At
// least one request must have been recorded, or back() has nothing to return.
Bytes sentData(const spsim::Sim& sim) {
    const Bytes f = sim.requests().back();
    return Bytes(f.begin() + 5, f.end() - 1);
}

TEST_F(UartLink, KeyDataIsLengthPrefixedAndItsDumpsHidden) {
    Bytes key(300);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(sdkDownLoadKey(300, key.data()), 0);
    const Bytes sent = sentData(sim);
    // 300 is 0x012C, so the prefix is 01 2C and the key's own bytes 00 01 follow; the total is 2 +
    // 300 = 302.
    EXPECT_EQ(toHex(sent.data(), 4), "01 2C 00 01");
    EXPECT_EQ(sent.size(), 302u);
    EXPECT_EQ(sim.state<spsim::Provisioning>().keyBlocks.back(), key);
    EXPECT_TRUE(log.contains("**"));
    EXPECT_FALSE(log.contains("01 2C 00 01 02 03"));
}

TEST_F(UartLink, ShortDeviceKeyIsZeroFilledToSixteenBytes) {
    const u8 key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(sdkUpdataDevKey(8, key), 0);
    EXPECT_EQ(toHex(sim.state<spsim::Provisioning>().devKey), "01 02 03 04 05 06 07 08 00 00 00 00 00 00 00 00");
}

TEST_F(UartLink, CountsSentInOneByteAreTakenModulo256) {
    Bytes sn(260, 0x31);
    // 260 modulo 256 is 4, so the SP stores four characters and the call still returns 0.
    ASSERT_EQ(sdkSysDonwLoadSn(sn.data(), 260), 0);
    EXPECT_EQ(sim.state<spsim::Provisioning>().serial.size(), 4u);
    u8 buf[264] = {1, 2, 3};
    ASSERT_EQ(sdkGetPubEncData(buf, 259), 0);
    EXPECT_EQ(toHex(sim.state<spsim::Provisioning>().lastPubEncRequest), "01 02 03");
    EXPECT_EQ(buf[0], 3);  // the answer replaced the request in the caller's buffer
    // The answer reaches index 263 although only three request bytes were sent, so the buffer must
    // be sized for the answer, not for the count. The expected value is 266 cut to eight bits,
    // 0x0A.
    EXPECT_EQ(buf[263], static_cast<u8>(263 + 3));
}

TEST_F(UartLink, PublicKeyRoundTripsAndAStatusOnlyAnswerGivesLengthZero) {
    const u8 pub[5] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    ASSERT_EQ(sdkDownLoadPubKey(5, pub), 0);
    EXPECT_EQ(toHex(sentData(sim)), "00 05 A0 A1 A2 A3 A4");
    u8 out[3088];
    u32 len = 99;
    ASSERT_EQ(sdkReadPubKey(&len, out), 0);
    EXPECT_EQ(toHex(out, len), "A0 A1 A2 A3 A4");
    sim.state<spsim::Provisioning>().failures.push_back(0x02);
    EXPECT_EQ(sdkReadPubKey(&len, out), SDK_PADERR_BASE - 2);
    // The length is written on failure too, replacing the 5 left by the previous read.
    EXPECT_EQ(len, 0u);
}

// Answers of a fixed size that arrive short: the buffer holds what arrived and zeros after it, never
// the request it held before, and a success short of the whole answer is no answer.
TEST_F(UartLink, FixedAnswersThatArriveShortAreNoSuccess) {
    auto answer = [this](std::uint8_t num, const Bytes& body) {
        sim.on(0x25, num, [body](spsim::Sim&, const spsim::Command&, Bytes& out) { out = body; });
    };
    struct Case {
        const char* what;
        std::uint8_t status;
        std::size_t arrived;
        s32 result;
    } pubEnc[] = {
        {"whole answer", 0x00, 264, 0},
        {"short success", 0x00, 10, SDK_RECVERR},
        {"short failure", 0x05, 10, SDK_LOADERR_BASE - 5},
        {"status alone", 0x00, 0, SDK_RECVERR},
    };
    for (const Case& c : pubEnc) {
        Bytes body = {c.status};
        for (std::size_t i = 0; i < c.arrived; ++i) body.push_back(static_cast<std::uint8_t>(0xA0 + i));
        answer(0x07, body);
        u8 buf[300];
        std::memset(buf, 0x11, sizeof buf);  // the request's bytes, and beyond the 264
        EXPECT_EQ(sdkGetPubEncData(buf, 16), c.result) << c.what;
        for (std::size_t i = 0; i < sizeof buf; ++i) {
            const u8 want = i < c.arrived ? static_cast<u8>(0xA0 + i) : i < 264 ? 0x00 : 0x11;
            ASSERT_EQ(buf[i], want) << c.what << ", byte " << i;
        }
    }

    // The unlock challenge is written on success only: short, nothing is written.
    answer(0x09, testsupport::fromHex("00 0102030405060708090A"));
    u8 out[256];
    std::memset(out, 0x11, sizeof out);
    EXPECT_EQ(sdkRequestUnLock(out), SDK_RECVERR);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[255], 0x11);
    Bytes whole(1 + 256, 0xC3);
    whole[0] = 0x00;
    answer(0x09, whole);
    EXPECT_EQ(sdkRequestUnLock(out), 0);
    EXPECT_EQ(out[0], 0xC3);
    EXPECT_EQ(out[255], 0xC3);
}

TEST_F(UartLink, PukStatusIsCopiedOnlyOnSuccess) {
    u8 out[5] = {9, 9, 9, 9, 9};
    // Queued first so that the nines prove a failed call leaves the buffer alone, unlike
    // sdkReadPubKey, which still sets its length.
    sim.state<spsim::Provisioning>().failures.push_back(0x04);
    EXPECT_EQ(sdkGetPukKeyStatus(out), -4);
    EXPECT_EQ(toHex(out, 5), "09 09 09 09 09");
    ASSERT_EQ(sdkGetPukKeyStatus(out), 0);
    EXPECT_EQ(toHex(out, 5), "00 00 00 01 01");
}

TEST_F(UartLink, CustomerKeyIsVerifiedAndReplacedOnlyWithTheOldOne) {
    EXPECT_EQ(sdkVerifyCustomerKey(kKey64.data()), 0);
    // The wrong old key is refused with -2 and the stored key stays, which the next call proves by
    // succeeding with the right one.
    EXPECT_EQ(sdkModifyCustomerKey(kOther64.data(), kOther64.data()), -2);
    EXPECT_EQ(sdkModifyCustomerKey(kKey64.data(), kOther64.data()), 0);
    EXPECT_EQ(sdkVerifyCustomerKey(kKey64.data()), -2);
    EXPECT_EQ(sdkVerifyCustomerKey(kOther64.data()), 0);
    EXPECT_FALSE(log.contains("5A 5A 5A"));
}

TEST(TransportKey, AtMostSixteenBytesAreTakenAndAShortKeyIsZeroFilled) {
    u8 saved[16];
    std::memcpy(saved, desKey, sizeof saved);
    u8 key[20];
    for (u8 i = 0; i < 20; ++i) key[i] = static_cast<u8>(0xC0 + i);
    ASSERT_EQ(sdkUpdataSdkKey(20, key), 0);
    EXPECT_EQ(toHex(desKey, 16), toHex(key, 16));
    // Only eight bytes are given, so the tail C8 to CF left by the previous key must be cleared,
    // not kept.
    ASSERT_EQ(sdkUpdataSdkKey(8, key + 4), 0);
    EXPECT_EQ(toHex(desKey, 16), "C4 C5 C6 C7 C8 C9 CA CB 00 00 00 00 00 00 00 00");
    EXPECT_EQ(sdkUpdataSdkKey(16, nullptr), SDK_PARAMERR);
    std::memcpy(desKey, saved, sizeof saved);
}

}  // namespace
}  // namespace loadtest
