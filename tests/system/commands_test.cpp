// System commands over the pty against the virtual SP: request bodies, the output rules
// (written only on status 0, or whatever the status), bounds of the copies, the link test,
// the tag-2 LEDs and the local functions.
#include <array>
#include <cstring>
#include <functional>

#include "system_fixture.h"

namespace systest {
namespace {

using testsupport::fromHex;
using testsupport::toHex;

// Fills output buffers before a call, so a byte that still holds it counts as not written.
// Expected output must therefore avoid this value.
constexpr std::uint8_t kCanary = 0xCC;
constexpr std::size_t kOutBuf = 3200;

// ---- request bodies ------------------------------------------------------------------------
struct RequestCase {
    const char* name;
    std::function<s32()> call;
    const char* request;  // command code and data as the SP receives them
};

const u8 kThree[] = {0xA1, 0xA2, 0xA3};
// The literal has a closing zero after its 14 digits; the request below carries the digits only.
const u8 kRtc[] = "20250721093000";

// Numbers go out with the high byte first: 2700 is 0x0A8C and is sent as 00 00 0A 8C. The last
// case passes index 0x10007, of which only the low 16 bits, 00 07, reach the SP. The name's length
// takes one byte, while the two info records have two-byte lengths.
const RequestCase kRequests[] = {
    {"beepTwoBe32", [] { return sdkSysBeep(0x01020304, 0x0A0B0C0D); }, "0C 31 01 02 03 04 0A 0B 0C 0D"},
    {"beepOn", [] { return sdkSysBeepOn(3); }, "0C 52 03"},
    {"beepFrequency", [] { return sdkSysBeepFrequence(2700); }, "0C 53 00 00 0A 8C"},
    {"btName", [] { return sdkChangeBtName(3, kThree); }, "0C 06 03 A1 A2 A3"},
    {"baudRate", [] { return sdkSetDeviceBaudRate(4); }, "0C 07 04"},
    {"firstRun", [] { return sdkFirstRun(); }, "0C 23"},
    {"rtcSet", [] { return sdkSetRtcDateTime(kRtc); }, "0C 38 32 30 32 35 30 37 32 31 30 39 33 30 30 30"},
    {"deviceInfoSet", [] { return sdkSetDeviceInfo(kThree, 3); }, "0C 40 00 03 A1 A2 A3"},
    {"userInfoSetLow16", [] { return sdkSetUserDeviceInfo(0x10007, kThree, 3); }, "0C 50 00 07 00 03 A1 A2 A3"},
};

class Requests : public SysLink, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, BodyAsTheSpReadsIt) {
    EXPECT_EQ(GetParam().call(), 0);
    // An ASSERT, because the next line needs the first request to exist.
    ASSERT_EQ(sim.requestCount(), 1u);
    Bytes f = sim.requests()[0];
    // Leaves out the three bytes before the command code and the one byte after the data.
    EXPECT_EQ(toHex(f.data() + 3, f.size() - 4), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(System, Requests, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysLink, StatusIsNegated) {
    // The key joins the two command bytes, so 0x0C31 is the beep command 0C 31.
    spState().statusFor[0x0C31] = 0x07;
    EXPECT_EQ(sdkSysBeep(1, 2), -7);
    spState().statusFor[0x0C31] = 0xFF;
    // The status counts as unsigned before it is negated: 0xFF gives -255, not 1.
    EXPECT_EQ(sdkSysBeep(1, 2), -255);
}

TEST_F(SysLink, ARequestTooLargeForTheBufferIsRefused) {
    static u8 big[3087] = {};
    EXPECT_EQ(sdkSetDeviceInfo(big, 3086), 0);  // 2 + 3086 bytes fill the request exactly
    EXPECT_EQ(sdkSetDeviceInfo(big, 3087), SDK_PARAMERR);
    // The count is still 1 from the call that fitted, so the refused one never reached the SP.
    EXPECT_EQ(sim.requestCount(), 1u);
}

// ---- output rules ------------------------------------------------------------------------
struct OutputCase {
    const char* name;
    // The two command bytes as one number, used as the key into statusFor.
    std::uint16_t code;
    std::function<s32(u8*)> call;
    std::function<std::string(spsim::SystemState&)> expected;  // output written on status 0
    // True where the output is written even though the SP reports an error.
    bool whateverStatus;
};

std::string hexOf(const Bytes& b) { return toHex(b); }
std::string text(const std::string& s) { return toHex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// The firmware version and the serial number are text and end with a zero byte, hence the added "
// 00". The other outputs are compared without a terminator. The user record has three bytes
// although the caller offers 16.
const OutputCase kOutputs[] = {
    {"firmwareVersion", 0x0C01, [](u8* o) { return sdkSysFirmwareVer(o); },
     [](spsim::SystemState& s) { return text(s.firmwareVersion) + " 00"; }, false},
    {"spStatus", 0x0C32, [](u8* o) { return sdkGetSpStatus(o); },
     [](spsim::SystemState& s) { return hexOf(s.spStatus); }, true},
    {"rtc", 0x0C37, [](u8* o) { return sdkGetRtcDateTime(o); }, [](spsim::SystemState& s) { return text(rtcText(s)); },
     true},
    {"customerSn", 0x2306, [](u8* o) { return sdkSysGetCustomerSn(o); },
     [](spsim::SystemState& s) { return hexOf(s.customerSn); }, false},
    {"serialNumber", 0x2308, [](u8* o) { return sdkSysGetSn(o); },
     [](spsim::SystemState&) { return text("20250721000012345678") + " 00"; }, false},
    {"userInfo", 0x0C51, [](u8* o) { return sdkGetUserDeviceInfo(5, o, 16); },
     [](spsim::SystemState&) { return std::string("11 22 33"); }, false},
};

class Outputs : public SysLink, public ::testing::WithParamInterface<OutputCase> {
protected:
    // The clock is held at a fixed text because the expected value is worked out after the call,
    // and a running clock could have moved on by then. Record 5 is the one the userInfo case asks
    // for.
    void SetUp() override {
        SysLink::SetUp();
        spState().userInfo[5] = {0x11, 0x22, 0x33};
        spState().rtcStopped = "20250721093000";
        std::memset(out.data(), kCanary, out.size());
    }
    // The bytes written before the first canary byte.
    std::string written() const {
        // Stops at the first canary byte, so an untouched buffer gives an empty string.
        std::size_t n = 0;
        while (n < out.size() && out[n] != kCanary) ++n;
        return toHex(out.data(), n);
    }
    std::array<u8, kOutBuf> out{};
};

TEST_P(Outputs, WrittenOnSuccess) {
    const OutputCase& c = GetParam();
    EXPECT_EQ(c.call(out.data()), 0);
    EXPECT_EQ(written(), c.expected(spState()));
}

TEST_P(Outputs, OnFailureWrittenOnlyWhereTheRuleSaysSo) {
    const OutputCase& c = GetParam();
    // Status 9 must come back as -9 from each command in the table. The written bytes then depend
    // only on whateverStatus: the full output or nothing.
    spState().statusFor[c.code] = 0x09;
    EXPECT_EQ(c.call(out.data()), -9);
    EXPECT_EQ(written(), c.whateverStatus ? c.expected(spState()) : std::string());
}

INSTANTIATE_TEST_SUITE_P(System, Outputs, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysLink, DeviceRandomOnlyOnSuccess) {
    u8 a[8], b[8];
    std::memset(a, kCanary, 8);
    ASSERT_EQ(sdkGetDeviceRand(a), 0);
    ASSERT_EQ(sdkGetDeviceRand(b), 0);
    // Two equal 8-byte draws are too unlikely to disturb the test.
    EXPECT_NE(toHex(a, 8), toHex(b, 8));
    spState().statusFor[0x0C20] = 0x02;
    std::memset(a, kCanary, 8);
    EXPECT_EQ(sdkGetDeviceRand(a), -2);
    EXPECT_EQ(toHex(a, 8), "CC CC CC CC CC CC CC CC");
}

// Serial numbers: the first 12 BCD bytes at most, as hexadecimal text.
struct SnCase {
    std::size_t bodyLen;  // status byte included
    std::size_t chars;
};
class SerialNumber : public SysLink, public ::testing::WithParamInterface<SnCase> {};

TEST_P(SerialNumber, TextLength) {
    // One byte less than the body, whose first byte is the status.
    spState().serialBcd.assign(GetParam().bodyLen - 1, 0x59);
    u8 sn[40];
    std::memset(sn, kCanary, sizeof sn);
    ASSERT_EQ(sdkSysGetSn(sn), 0);
    std::size_t n = GetParam().chars;
    std::string expected;
    for (std::size_t i = 0; i < n / 2; ++i) expected += "59";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sn), n), expected);
    // The closing zero comes right after the text, and the byte behind it must be left alone.
    EXPECT_EQ(sn[n], 0);
    EXPECT_EQ(sn[n + 1], kCanary);
}

// The text has two characters for each BCD byte, up to 12 bytes. A body of 20 holds 19 bytes and
// is cut to 12, giving 24 characters; a body of 7 holds 6 and gives 12. A body of 1 is the status
// alone and gives an empty text.
INSTANTIATE_TEST_SUITE_P(System, SerialNumber,
                         ::testing::Values(SnCase{20, 24}, SnCase{13, 24}, SnCase{7, 12}, SnCase{1, 0}),
                         [](const auto& info) { return "body" + std::to_string(info.param.bodyLen); });

// Device information: the length field decides, within the 3087 bytes of the caller.
struct InfoCase {
    const char* name;
    // The value put into the answer's length field, which need not match the number of record
    // bytes that follow.
    std::size_t announced;
    std::size_t sent;
    s32 result;
    bool copied;
};
// In the second case the status, two length bytes and 3085 record bytes add up to 3088. An
// announced 3088 is above the caller's 3087, so nothing is copied, yet the result is 0. That case
// sends only 10 bytes, so the bound is tested before the arrived length; announcing 40 and sending
// 10 passes the bound and then gives SDK_RECVERR.
const InfoCase kInfo[] = {
    {"smallRecord", 5, 5, 0, true},
    {"largestThatArrives", 3085, 3085, 0, true},
    {"announcedAboveTheBoundNotCopied", 3088, 10, 0, false},
    {"announcedMoreThanArrived", 40, 10, SDK_RECVERR, false},
};

class DeviceInfo : public SysLink, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(DeviceInfo, LengthAndCopy) {
    const InfoCase& c = GetParam();
    sim.on(0x0C, 0x39, [c](spsim::Sim&, const spsim::Command&, Bytes& body) {
        body = {0x00, static_cast<std::uint8_t>(c.announced >> 8), static_cast<std::uint8_t>(c.announced)};
        // The remainder stays below 200, so no record byte can equal the canary, 204.
        for (std::size_t i = 0; i < c.sent; ++i) body.push_back(static_cast<std::uint8_t>(i % 200));
    });
    // Eight bytes more than the largest record, so a write just past its end is seen.
    std::vector<u8> out(3087 + 8, kCanary);
    u8 len[3] = {kCanary, kCanary, kCanary};
    EXPECT_EQ(sdkGetDeviceInfo(out.data(), len), c.result);
    // The length is reported in all four cases, high byte first, even when the record is not
    // copied. The third byte of len shows that only two are written.
    EXPECT_EQ(len[0] << 8 | len[1], static_cast<int>(c.announced));
    EXPECT_EQ(len[2], kCanary);
    if (c.copied) {
        // The last record byte has arrived and the one after it is untouched. For 3085 the last
        // index is 3084, and the value is 3084 % 200 = 84.
        EXPECT_EQ(out[c.announced - 1], static_cast<u8>((c.announced - 1) % 200));
        EXPECT_EQ(out[c.announced], kCanary);
    } else {
        EXPECT_EQ(out[0], kCanary);
    }
}

INSTANTIATE_TEST_SUITE_P(System, DeviceInfo, ::testing::ValuesIn(kInfo),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysLink, DeviceInfoRoundTripAndFailureLeavesOutputs) {
    const u8 rec[] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(sdkSetDeviceInfo(rec, sizeof rec), 0);
    u8 out[3087];
    u8 len[2] = {};
    ASSERT_EQ(sdkGetDeviceInfo(out, len), 0);
    EXPECT_EQ(toHex(len, 2), "00 04");
    EXPECT_EQ(toHex(out, 4), "61 62 63 64");
    spState().statusFor[0x0C39] = 0x04;
    // A status other than 0 must leave the length alone too, unlike the SDK_RECVERR case above,
    // where it is filled in.
    len[0] = len[1] = kCanary;
    EXPECT_EQ(sdkGetDeviceInfo(out, len), -4);
    EXPECT_EQ(toHex(len, 2), "CC CC");
}

TEST_F(SysLink, UserInfoLongerThanTheCallerAskedIsRefused) {
    // An SP that ignores the size the library sent.
    sim.on(0x0C, 0x51, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = Bytes(1 + 20, 0x00); });
    u8 out[24];
    std::memset(out, kCanary, sizeof out);
    // Twenty bytes arrive for a caller with room for 16. The call is refused as a whole, with no
    // shortened copy.
    EXPECT_EQ(sdkGetUserDeviceInfo(1, out, 16), SDK_PARAMERR);
    EXPECT_EQ(out[0], kCanary);
    EXPECT_EQ(sdkGetUserDeviceInfo(1, out, 20), 0);
    Bytes f = sim.requests().back();
    // Index 1 and then the caller's size, 20 = 0x14, both as two bytes. The SP is told the size,
    // but the library still checks what comes back.
    EXPECT_EQ(toHex(f.data() + 3, f.size() - 4), "0C 51 00 01 00 14");
}

TEST_F(SysLink, UserInfoRecordsKeptByIndex) {
    const u8 a[] = {1, 2}, b[] = {9};
    ASSERT_EQ(sdkSetUserDeviceInfo(1, a, 2), 0);
    ASSERT_EQ(sdkSetUserDeviceInfo(2, b, 1), 0);
    u8 out[8] = {};
    ASSERT_EQ(sdkGetUserDeviceInfo(1, out, sizeof out), 0);
    EXPECT_EQ(toHex(out, 2), "01 02");
    // The SP's own status 3, negated; index 3 was never stored.
    EXPECT_EQ(sdkGetUserDeviceInfo(3, out, sizeof out), -3);  // the SP has no such record
}

TEST_F(SysLink, RtcSetThenGet) {
    const u8 when[] = "20300102030405";
    ASSERT_EQ(sdkSetRtcDateTime(when), 0);
    u8 now[14];
    ASSERT_EQ(sdkGetRtcDateTime(now), 0);
    // The answer is 14 digits with no closing zero, so the length is given here. The two seconds
    // digits are left out because the clock may tick between the two calls.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(now), 12), "203001020304");
    const u8 bad[] = "2030010203040x";
    EXPECT_EQ(sdkSetRtcDateTime(bad), -2);
}

TEST_F(SysLink, NullOutputsAreRefusedWithoutAnExchange) {
    EXPECT_EQ(sdkSysFirmwareVer(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkGetDeviceRand(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkGetSpStatus(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkGetRtcDateTime(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkSetRtcDateTime(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkGetDeviceInfo(nullptr, nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkGetUserDeviceInfo(0, nullptr, 1), SDK_PARAMERR);
    EXPECT_EQ(sdkSysGetSn(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkSysGetCustomerSn(nullptr), SDK_PARAMERR);
    EXPECT_EQ(sdkGetDevName(nullptr), SDK_PARAMERR);
    // Every call above must have been refused before anything was sent.
    EXPECT_EQ(sim.requestCount(), 0u);
}

// ---- boot loader's device name ------------------------------------------------------------------
struct NameCase {
    const char* body;
    // Twelve name bytes and a closing zero.
    const char* name;  // 13 bytes written
};
class DevName : public SysLink, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DevName, FirstTwelveBodyBytes) {
    Bytes body = fromHex(GetParam().body);
    sim.on(0x44, 0x49, [body](spsim::Sim&, const spsim::Command&, Bytes& b) { b = body; });
    u8 out[14];
    std::memset(out, kCanary, sizeof out);
    // This answer has no status byte: the second case starts with 07, and still the call returns 0
    // and 07 is copied as part of the name.
    EXPECT_EQ(sdkGetDevName(out), 0);
    EXPECT_EQ(toHex(out, 13), GetParam().name);
    EXPECT_EQ(out[13], kCanary);
}

// The long answer is cut after 5B, its twelfth byte. The short one has three bytes, and the
// remaining places up to the thirteenth are set to zero.
INSTANTIATE_TEST_SUITE_P(System, DevName,
                         ::testing::Values(NameCase{"00 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E",
                                                    "00 51 52 53 54 55 56 57 58 59 5A 5B 00"},
                                           NameCase{"07 41 42", "07 41 42 00 00 00 00 00 00 00 00 00 00"}),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "LongAnswerCutAtTwelve" : "ShortAnswerZeroFilled");
                         });

// ---- link test -------------------------------------------------------------------------------------
TEST_F(SysLink, LinkTestEchoAndStatus) {
    EXPECT_EQ(sdkSpiTest(), 0);
    EXPECT_TRUE(log.contains("Succeed"));
    EXPECT_TRUE(log.contains("Send Time ********* "));
    Bytes f = sim.requests()[0];
    // Four framing bytes, two command bytes and 1024 bytes of test data.
    ASSERT_EQ(f.size(), 4u + 2u + 1024u);
    // The test data starts at offset 5, after three framing bytes and the command code. Each byte
    // is the low part of its index, so index 255 holds FF and index 256 starts again at 00.
    EXPECT_EQ(f[5 + 255], 0xFF);
    EXPECT_EQ(f[5 + 256], 0x00);
    spState().linkTestStatus = 3;
    // Here the SP's status is returned as it is, not negated as in the other commands.
    EXPECT_EQ(sdkSpiTest(), 3);
}

TEST_F(SysLink, LinkTestFirstDifference) {
    spState().linkTestFlipAt = 700;
    EXPECT_EQ(sdkSpiTest(), -100);
    // The log counts from the start of the answer, where the status byte comes first, so data byte
    // 700 appears as index 701. Its value 0xBC with all bits inverted is 0x43.
    EXPECT_TRUE(log.contains("ucRecvParam[701] = 43"));  // 700 & 0xFF = 0xBC, flipped
    EXPECT_FALSE(log.contains("Succeed"));
    // A short echo differs where it ends.
    sim.on(0x00, 0x00, [](spsim::Sim&, const spsim::Command&, Bytes& b) { b = {0x00, 0x00, 0x01}; });
    // The two data bytes that arrive are right, so the difference found is the missing third one.
    EXPECT_EQ(sdkSpiTest(), -100);
}

// ---- LEDs -----------------------------------------------------------------------------------------
constexpr char kLedPower[] = "/sys/bus/platform/drivers/test_led/led_pwr_en";
// Listed in the order of the mask bits, which is not the order of the file names: bit 2 belongs to
// led4 and bit 3 to led3.
constexpr const char* kLeds[] = {"/sys/bus/platform/drivers/test_led/led1", "/sys/bus/platform/drivers/test_led/led2",
                                 "/sys/bus/platform/drivers/test_led/led4", "/sys/bus/platform/drivers/test_led/led3"};

TEST_F(SysLink, LedsOnTag2AreFiles) {
    root.setProperty("ro.qmr.platform.tag", "qmrpt002");
    EXPECT_EQ(sdkSysSetLed(0x0F, 0), 0);
    // Power is enabled even when the call turns the LEDs off.
    EXPECT_EQ(root.read(kLedPower), "1");
    for (const char* led : kLeds) EXPECT_EQ(root.read(led), "0") << led;
    // Mask 0x05 selects bits 0 and 2. The value 2 writes "1", so on this tag anything but 0 that
    // is tried here lights the LED.
    EXPECT_EQ(sdkSysSetLed(0x05, 2), 0);
    EXPECT_EQ(root.read(kLeds[0]), "1");
    EXPECT_EQ(root.read(kLeds[1]), "0");
    EXPECT_EQ(root.read(kLeds[2]), "1");
    EXPECT_EQ(root.read(kLeds[3]), "0");
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST_F(SysLink, LedPowerEnableFailureStopsThere) {
    root.setProperty("ro.qmr.platform.tag", "qmrpt002");
    // A directory in the file's place makes opening it for writing fail, whatever rights the test
    // runs with.
    std::filesystem::create_directories(root.at(kLedPower));  // cannot be written
    EXPECT_EQ(sdkSysSetLed(0x0F, 1), -1);
    // The LED files do not exist at all, which shows that nothing was written after the power step
    // failed.
    for (const char* led : kLeds) EXPECT_FALSE(std::filesystem::exists(root.at(led))) << led;
}

TEST_F(SysLink, LastLedWriteDecides) {
    root.setProperty("ro.qmr.platform.tag", "qmrpt002");
    std::filesystem::create_directories(root.at(kLeds[3]));  // the bit 3 LED cannot be written
    // Bit 3 is written last, so its failure becomes the result although the LED of bit 0 has
    // already been set.
    EXPECT_EQ(sdkSysSetLed(0x0F, 1), -1);
    EXPECT_EQ(root.read(kLeds[0]), "1");
    // The same directory is still in place, but bit 3 is not selected, so its LED is not touched
    // and the call succeeds.
    EXPECT_EQ(sdkSysSetLed(0x01, 1), 0);
    EXPECT_EQ(sdkSysSetLed(0x00, 1), 0);  // power enable only
}

// A platform tag, the result it must give and the request it must cause.
struct LedTag {
    const char* property;
    s32 result;
    const char* request;  // nullptr: nothing sent
};
class LedByTag : public SysLink, public ::testing::WithParamInterface<LedTag> {};

TEST_P(LedByTag, CommandOrNotSupported) {
    root.setProperty("ro.qmr.platform.tag", GetParam().property);
    EXPECT_EQ(sdkSysSetLed(0x03, 1), GetParam().result);
    if (GetParam().request == nullptr) {
        // An unsupported tag is turned down before anything reaches the SP.
        EXPECT_EQ(sim.requestCount(), 0u);
    } else {
        ASSERT_EQ(sim.requestCount(), 1u);
        Bytes f = sim.requests()[0];
        EXPECT_EQ(toHex(f.data() + 3, f.size() - 4), GetParam().request);
        EXPECT_EQ(spState().ledsLit, 0x03);
    }
}

// Five of the tags send the mask 03 and the on byte 01 to the SP; for the other two the call
// returns SDK_NOTSUPPORT.
INSTANTIATE_TEST_SUITE_P(System, LedByTag,
                         ::testing::Values(LedTag{"qmrpt000", 0, "0C 05 03 01"}, LedTag{"qmrpt001", 0, "0C 05 03 01"},
                                           LedTag{"qmrpt010", 0, "0C 05 03 01"}, LedTag{"qmrpt016", 0, "0C 05 03 01"},
                                           LedTag{"qmrpt018", 0, "0C 05 03 01"},
                                           LedTag{"qmrpt009", SDK_NOTSUPPORT, nullptr},
                                           LedTag{"qmrpt019", SDK_NOTSUPPORT, nullptr}),
                         [](const auto& info) { return std::string(info.param.property); });

TEST_F(SysLink, LedCommandSendsOneOnlyForOnEqualToOne) {
    root.setProperty("ro.qmr.platform.tag", "qmrpt000");
    ASSERT_EQ(sdkSysSetLed(0x01, 2), 0);
    Bytes f = sim.requests()[0];
    // The value 2 goes out as 00 here, while on tag 2 the same value lights the LED.
    EXPECT_EQ(toHex(f.data() + 3, f.size() - 4), "0C 05 01 00");
}

// ---- local functions --------------------------------------------------------------------------
TEST(SysLocal, RandomCountIsASignedByte) {
    struct Case {
        s32 count;
        std::size_t written;
    };
    // Only the low byte of the count is used, read as signed: 128 becomes -128 and 200 becomes
    // -56, so nothing is written, and 0x105 becomes 5. The result is 0 in each case.
    const Case cases[] = {{8, 8}, {127, 127}, {128, 0}, {200, 0}, {0, 0}, {-1, 0}, {0x105, 5}};
    for (const auto& c : cases) {
        std::vector<u8> buf(300, kCanary);
        // A run of 8+ canary bytes from the generator is too unlikely to matter.
        ASSERT_EQ(sdkSysRandom(buf.data(), c.count), 0) << c.count;
        EXPECT_EQ(buf[c.written], kCanary) << c.count;
        // Below 8 bytes a draw made only of canary values is less unlikely, so the check that
        // something was written is left to the longer ones.
        if (c.written >= 8) {
            std::size_t same = 0;
            for (std::size_t i = 0; i < c.written; ++i) same += buf[i] == kCanary ? 1 : 0;
            EXPECT_LT(same, c.written) << c.count;
        }
        // Everything after the requested bytes must be untouched, up to the end of the 300.
        for (std::size_t i = c.written + 1; i < buf.size(); ++i) ASSERT_EQ(buf[i], kCanary) << c.count;
    }
    EXPECT_EQ(sdkSysRandom(nullptr, 4), SDK_PARAMERR);
}

TEST(SysLocal, TwoDrawsDiffer) {
    u8 a[16], b[16];
    ASSERT_EQ(sdkSysRandom(a, 16), 0);
    ASSERT_EQ(sdkSysRandom(b, 16), 0);
    EXPECT_NE(toHex(a, 16), toHex(b, 16));
}

TEST(SysLocal, LibraryVersion) {
    u8 v[20];
    std::memset(v, kCanary, sizeof v);
    ASSERT_EQ(sdkSysReadBaseSDKVer(v), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(v), "V4.1.6_R260721");
    // The text has 14 characters and its closing zero sits at index 14, so index 15 is the first
    // byte that must stay.
    EXPECT_EQ(v[15], kCanary);
    EXPECT_EQ(sdkSysReadBaseSDKVer(nullptr), SDK_PARAMERR);
}

TEST(SysLocal, SetTimeMovesOnlyThisProcessesClockAMinute) {
    testsupport::LogCapture log;
    sdkShowLog(1);
    // Switched on before the first reading, so both readings and the call in between use the test
    // clock.
    platform::testclock::enable(true);
    std::int64_t before = platform::wallSeconds();
    EXPECT_EQ(sdkSysSetTime(), 0);
    EXPECT_EQ(platform::wallSeconds() - before, 60);
    EXPECT_TRUE(log.contains("time before"));
    EXPECT_TRUE(log.contains("time after"));
    // Takes the added minute off again while the test clock is still on, and then switches the
    // clock and the log off for the tests that follow.
    struct timeval back {};
    platform::wallClock(&back);
    back.tv_sec -= 60;
    platform::setWallClock(&back);
    platform::testclock::enable(false);
    sdkShowLog(0);
}

TEST(SysLocal, DelayUsesTheClock) {
    platform::testclock::enable(true);
    u32 start = sdkSysGetTimer();
    sdkSysDelayMs(250);
    // Demands exactly 250, not at least 250, which relies on the test clock set above. The
    // unsigned difference stays right even if the timer wraps between the two readings.
    EXPECT_EQ(sdkSysGetTimer() - start, 250u);
    platform::testclock::enable(false);
}

}  // namespace
}  // namespace systest
