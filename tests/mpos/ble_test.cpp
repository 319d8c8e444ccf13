// BLE pay module over a real pty against the virtual module: request bodies, the card
// information it captures, bounded answers, and its card information kept out of the log.
#include <gtest/gtest.h>

#include <functional>

#include "pinpad/pad_fixture.h"
#include "spsim/mpos.h"
#include "tarvix/mpos.h"

namespace padtest {
namespace {

// Sends the BLE pay commands to the virtual module and checks request bytes, return codes and
// output buffers. The module keeps state between calls: card information can be fetched only after
// an open and a pay request, and before that the answer is a bare status. The bounds test replaces
// the module's answer with a scripted one to get a length that the output cannot express.
TEST_F(PadLink, BleRowsSendTheirBodies) {
    Bytes data(300, 0x42);
    u8 info[SDK_BLE_INFO_MAX], len = 0;
    u8 out[SDK_BLE_CONTROL_MAX];
    u16 outLen = 0;
    struct Case {
        std::function<s32()> call;
        const char* request;
    } cases[] = {
        {sdkBlePayOpen, "28 01"},    {sdkBlePayClose, "28 02"},
        {sdkBlePayCancel, "28 03"},  {sdkBlePayReset, "28 04"},
        {sdkBlePayRequest, "28 05"}, {[&] { return blePayGetCardInfo(info, &len); }, "28 06"},
        {sdkBlePayDFU, "28 09"},     {[&] { return blePayControl(data.data(), 2, out, &outLen); }, "28 0A 00 02 42 42"},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Cleared for each row so that request(0) is the frame of that row's call.
        sim.clearRequests();
        cases[i].call();
        EXPECT_EQ(request(0), cases[i].request) << i;
    }
    sim.clearRequests();
    ASSERT_EQ(blePayTransmitData(data.data(), 300), 0);
    auto frame = sim.requests().at(0);
    EXPECT_EQ(toHex(frame.data() + 3, 4), "28 08 01 2C");
    // The 6 covers the start byte, two length bytes, two command bytes and the LRC.
    EXPECT_EQ(frame.size() - 6, 302u) << "two length bytes and the data";
}

TEST_F(PadLink, BleCardInformationAfterAPayRequest) {
    u8 info[SDK_BLE_INFO_MAX], len = 0xAA;
    EXPECT_EQ(blePayGetCardInfo(info, &len), -2) << "no request yet: -s";
    EXPECT_EQ(len, 0) << "a status-only answer reports length 0";
    ASSERT_EQ(sdkBlePayOpen(), 0);
    ASSERT_EQ(sdkBlePayRequest(), 0);
    ASSERT_EQ(blePayGetCardInfo(info, &len), 0);
    const std::string name = "TARVIX-BLE";
    // Layout: one name length byte, the name, six address bytes, then text. With a ten-character
    // name the text starts at index 17, so len must exceed 17.
    ASSERT_GT(len, 1 + name.size() + 6);
    EXPECT_EQ(std::string(info + 1, info + 1 + info[0]), name);
    EXPECT_EQ(toHex(info + 1 + name.size(), 6), "00 1A 7D DA 71 13");
    EXPECT_EQ(std::string(info + 7 + name.size(), info + len), "PAN=6225881234567890;EXP=4912");
    EXPECT_FALSE(logShowsText("6225881234567890")) << "card information is not dumped";
    u8 out[8];
    u16 outLen = 0;
    ASSERT_EQ(blePayControl(reinterpret_cast<const u8*>("ping"), 4, out, &outLen), 0);
    EXPECT_EQ(std::string(out, out + outLen), "ping");
}

TEST_F(PadLink, BleBoundsOnDataAndAnswers) {
    Bytes big(SDK_BLE_DATA_MAX + 1, 1);
    u8 out[SDK_BLE_CONTROL_MAX];
    u16 outLen = 0;
    EXPECT_EQ(blePayTransmitData(big.data(), SDK_BLE_DATA_MAX + 1), SDK_PARAMERR);
    EXPECT_EQ(blePayControl(big.data(), SDK_BLE_DATA_MAX + 1, out, &outLen), SDK_PARAMERR);
    // Oversized data is refused before any frame goes out.
    EXPECT_EQ(sent(), 0u);
    // One status byte and 256 data bytes: 256 in a u8 would wrap to 0, so the answer must be
    // refused with both outputs untouched.
    Bytes answerBody(1 + 256, 0x31);
    answerBody[0] = 0;
    answer(0x28, 0x06, answerBody);
    Bytes info = canaried(SDK_BLE_INFO_MAX + 1);
    u8 len = 0xAA;
    EXPECT_EQ(blePayGetCardInfo(info.data(), &len), SDK_RECVERR) << "more than the one-byte length counts";
    EXPECT_EQ(info, canaried(SDK_BLE_INFO_MAX + 1));
    EXPECT_EQ(len, 0xAA);
}

}  // namespace
}  // namespace padtest
