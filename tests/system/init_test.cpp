// Initialisation end to end: the transport-key handshake over the pty against the virtual SP
// (proof checked both ways, retries and their count), connect mode by platform tag, the tag table.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "printer/printer.h"
#include "system_fixture.h"

namespace systest {
namespace {

using testsupport::fromHex;

constexpr std::uint8_t kSys = 0x0C;
constexpr std::uint8_t kHandshake = 0x30;

class Init : public SysLink {
protected:
    void SetUp() override {
        SysLink::SetUp();
        sysInitFlag = 0;
        _gConnect_mode = sp::kModeSpi;
    }

    // The result of every attempt, from the library's "SysInitialize iRet=%d" lines. Attempts are
    // counted on the library's side: each UART open flushes the pty, so a frame the simulator had
    // not read when a timed-out attempt reopened the port never reaches it.
    std::vector<int> attemptResults() const {
        std::vector<int> results;
        const std::string title = "SysInitialize iRet=";
        for (const auto& line : log.lines()) {
            if (line.rfind(title, 0) == 0) results.push_back(std::atoi(line.c_str() + title.size()));
        }
        return results;
    }

    // On the real clock an answer can miss its 100 ms on a loaded machine; such an attempt is a
    // timeout, never another result. At least one attempt must show the expected result.
    void expectEveryAttempt(int expected, std::size_t attempts) const {
        auto results = attemptResults();
        EXPECT_EQ(results.size(), attempts);
        std::size_t seen = 0;
        for (int r : results) {
            EXPECT_TRUE(r == expected || r == SDK_TIMEOUT) << r;
            seen += r == expected;
        }
        EXPECT_GE(seen, 1u);
    }
};

TEST_F(Init, HandshakeProvesBothSidesAndMarksTheDeviceInitialised) {
    sdkShowLog(2);  // frame dumps on
    ASSERT_EQ(sdkSysInitialize(sp::kModeUart), 0);
    EXPECT_EQ(checkDevice(), 1);
    EXPECT_EQ(sysInitFlag, 1);
    EXPECT_EQ(_gConnect_mode, sp::kModeUart);
    EXPECT_TRUE(spState().hostProven);
    EXPECT_TRUE(spState().authenticated);
    // One handshake, or more where an answer missed its 100 ms on a loaded (or emulated) machine.
    auto reqs = requestsOf(kSys, kHandshake);
    ASSERT_GE(reqs.size(), 1u);
    expectEveryAttempt(0, reqs.size());
    for (const auto& req : reqs) {
        EXPECT_EQ(fromHex(req).size(), 2u + 16u);  // R || E
        // The challenge and the SP's proof are pairs under the transport key: dumped as "**" only.
        const std::string challenge = req.substr(6, 8 * 3 - 1);
        EXPECT_FALSE(log.contains(challenge)) << challenge;
    }
    EXPECT_TRUE(log.contains("**"));
    EXPECT_TRUE(log.contains("Tarvix SDK Versin :V4.1.6_R260721,Compiled on "));
    EXPECT_TRUE(log.contains("cnt=" + std::to_string(26 - reqs.size()) + ",iRet=0"));
}

TEST_F(Init, EachHandshakeDrawsAFreshChallenge) {
    ASSERT_EQ(sdkSysInitialize(sp::kModeUart), 0);
    ASSERT_EQ(sdkSysInitialize(sp::kModeUart), 0);
    // Two handshakes, or more where an answer missed its deadline: no challenge comes twice.
    auto reqs = requestsOf(kSys, kHandshake);
    ASSERT_GE(reqs.size(), 2u);
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        for (std::size_t j = i + 1; j < reqs.size(); ++j) EXPECT_NE(reqs[i], reqs[j]);
    }
}

TEST_F(Init, WrongProofFailsEveryAttemptWithSdkErr) {
    spState().wrongY = true;
    s32 ret = sdkSysInitialize(sp::kModeUart);
    EXPECT_TRUE(ret == SDK_ERR || ret == SDK_TIMEOUT) << ret;
    EXPECT_EQ(checkDevice(), 0);
    expectEveryAttempt(SDK_ERR, 26);
    EXPECT_TRUE(log.contains("cnt=255,iRet=" + std::to_string(ret)));
    // sysInitFlag stays set: the exchange layer no longer refuses, only the proof failed.
    EXPECT_EQ(sysInitFlag, 1);
}

// A re-initialised link starts its print streams afresh, whether or not the SP then proves itself.
TEST_F(Init, StartsThePrinterStreamsAfreshBeforeTheHandshake) {
    for (bool proven : {true, false}) {
        SCOPED_TRACE(proven ? "proven" : "wrong proof");
        static u8 data[100];
        const u32 before = prIn;
        sdkBluePri(sizeof data, data);  // counted whatever the printer answers
        ASSERT_EQ(prIn, before + 1);
        preLen = 52;
        spState().wrongY = !proven;
        platform::testclock::enable(!proven);  // 26 failed attempts, no real waits
        s32 ret = sdkSysInitialize(sp::kModeUart);
        platform::testclock::enable(false);
        EXPECT_EQ(ret == 0, proven) << ret;
        EXPECT_EQ(prIn, 0u);
        EXPECT_EQ(preLen, 0u);
    }
}

TEST_F(Init, SilentSpUses26AttemptsOnUart) {
    // Every attempt times out, so the test clock cannot make an answer look late.
    platform::testclock::enable(true);
    spState().silent = true;
    EXPECT_EQ(sdkSysInitialize(sp::kModeUart), SDK_TIMEOUT);
    EXPECT_EQ(attemptResults(), std::vector<int>(26, SDK_TIMEOUT));
    EXPECT_GE(spState().handshakes, 1);
    EXPECT_TRUE(log.contains("cnt=255,iRet=-1003"));
}

TEST_F(Init, SilentSpUses7AttemptsOnTheHostChannel) {
    spsim::HostChannel channel(sim);
    const SDK_CALLBACK_FUNC calls{spsim::HostChannel::send, spsim::HostChannel::recv};
    sdkSetCallBackFunc(&calls);
    spState().silent = true;
    EXPECT_EQ(sdkSysInitialize(sp::kModeBluetooth), SDK_TIMEOUT);
    EXPECT_EQ(spState().handshakes, 7);
    EXPECT_TRUE(log.contains("cnt=255,iRet=-1003"));
    spState().silent = false;
    EXPECT_EQ(sdkSysInitialize(sp::kModeBluetooth), 0);
    const SDK_CALLBACK_FUNC none{nullptr, nullptr};
    sdkSetCallBackFunc(&none);
}

TEST_F(Init, RecoversWhenALaterAttemptSucceeds) {
    spState().unanswered = 3;
    EXPECT_EQ(sdkSysInitialize(sp::kModeUart), 0);
    EXPECT_EQ(checkDevice(), 1);
    // Three unanswered attempts, then success; a frame lost to the pty flush costs one more.
    auto results = attemptResults();
    ASSERT_GE(results.size(), 4u);
    EXPECT_EQ(results.back(), 0);
    for (std::size_t i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], SDK_TIMEOUT);
    EXPECT_TRUE(log.contains("cnt=" + std::to_string(26 - results.size()) + ",iRet=0"));
}

TEST_F(Init, SpStatusWithAValidProofIsNegated) {
    sim.on(kSys, kHandshake, [](spsim::Sim& s, const spsim::Command&, Bytes& body) {
        std::uint8_t x[8] = {1, 2, 3, 4, 5, 6, 7, 8}, y[8];
        spsim::spTdes(s.state<spsim::SystemState>().transportKey, x, y, true);
        body = {0x05};
        body.insert(body.end(), x, x + 8);
        body.insert(body.end(), y, y + 8);
    });
    s32 ret = sdkSysInitialize(sp::kModeUart);
    EXPECT_TRUE(ret == -5 || ret == SDK_TIMEOUT) << ret;
    expectEveryAttempt(-5, 26);
    EXPECT_EQ(checkDevice(), 0);
}

TEST_F(Init, ShortAnswerIsNoProof) {
    sim.on(kSys, kHandshake, [](spsim::Sim&, const spsim::Command&, Bytes& body) { body = {0x00, 0x11, 0x22}; });
    EXPECT_EQ(sdkSysInitialize(sp::kModeUart), SDK_ERR);
}

TEST_F(Init, TheSpRefusesAHostWithAnotherKey) {
    spState().transportKey[15] ^= 0x80;
    EXPECT_NE(sdkSysInitialize(sp::kModeUart), 0);
    EXPECT_FALSE(spState().hostProven);
}

TEST_F(Init, UnknownConnectModeIsRefusedWithoutTouchingState) {
    EXPECT_EQ(sdkSysInitialize(6), SDK_PARAMERR);
    EXPECT_EQ(sysInitFlag, 0);
    EXPECT_EQ(sim.requestCount(), 0u);
}

TEST(InitHooks, ThreadHooksDoNothing) {
    EXPECT_EQ(proThreadInit(), 0);
    proThreadLock();
    proThreaduLock();
}

// sdkSysInit: the tag chooses the connect mode and the UART settings.
struct TagCase {
    const char* property;
    const char* node;  // where the SP's pty must sit; nullptr: not reached by UART
    s32 result;
    u8 mode;
    const char* rateSet;  // bit rate the tag sets before the handshake, nullptr: none
    s32 rateAfter;        // on UART the boot-loader probe leaves 460800 behind
};
const TagCase kTagCases[] = {
    {"qmrpt002", "/dev/ttyMT1", 0, sp::kModeUart, "460800", 460800},
    {"qmrpt015", "/dev/ttyMT1", 0, sp::kModeUart, "921600", 460800},
    {"qmrpt013", "/dev/ttyS1", 0, sp::kModeUart, "460800", 460800},
    {"", "/dev/ttyS1", 0, sp::kModeUart, "460800", 460800},  // absent property: tag 19
    {"qmrpt023", nullptr, -1, sp::kModeSpi, nullptr, 115200},
};

class SysInitByTag : public Init, public ::testing::WithParamInterface<TagCase> {};

TEST_P(SysInitByTag, ChoosesModeAndUart) {
    const TagCase& c = GetParam();
    if (c.property[0] != '\0') root.setProperty("ro.qmr.platform.tag", c.property);
    if (c.node != nullptr && std::strcmp(c.node, kDefaultSpNode) != 0) {
        stopSp();
        ASSERT_TRUE(startSp(c.node));
    }
    EXPECT_EQ(sdkSysInit(), c.result);
    EXPECT_EQ(_gConnect_mode, c.mode);
    EXPECT_EQ(SDK_COM_SPEED_115200, c.rateAfter);
    if (c.rateSet != nullptr) {
        EXPECT_TRUE(log.contains(std::string("sdkSetUartSpeed  =") + c.rateSet));
    } else {
        EXPECT_FALSE(log.contains("sdkSetUartSpeed"));
    }
    if (c.result == 0) {
        EXPECT_EQ(checkDevice(), 1);
    } else {
        EXPECT_EQ(sysInitFlag, 0);
        EXPECT_EQ(sim.requestCount(), 0u);
    }
    sdkUartClose(sp::kSpPort);
}

INSTANTIATE_TEST_SUITE_P(Tags, SysInitByTag, ::testing::ValuesIn(kTagCases), [](const auto& info) {
    return info.param.property[0] != '\0' ? std::string(info.param.property) : std::string("absent");
});

struct TagValue {
    const char* value;
    s32 tag;
};
const TagValue kTagValues[] = {
    {"qmrpt000", 0},   {"qmrpt001", 1},  {"qmrpt002", 2},  {"qmrpt003", 3},  {"qmrpt004", 4},  {"qmrpt005", 19},
    {"qmrpt007", 19},  {"qmrpt008", 19}, {"qmrpt009", 9},  {"qmrpt010", 10}, {"qmrpt016", 16}, {"qmrpt018", 18},
    {"qmrpt020", 20},  {"qmrpt022", 22}, {"qmrpt023", 23}, {"qmrpt024", 19}, {"qmrpt01", 19},  {"qmrpt0100", 19},
    {"xqmrpt001", 19}, {"QMRPT001", 19}, {"", 19},
};

TEST(PlatformTag, PropertyValues) {
    hosts::Sysroot root;
    testsupport::LogCapture log;
    sdkShowLog(1);
    EXPECT_EQ(getDeviceplatformTag(), 19) << "no build.prop at all";
    for (const auto& c : kTagValues) {
        root.setProperty("ro.qmr.platform.tag", c.value);  // the last line wins
        EXPECT_EQ(getDeviceplatformTag(), c.tag) << '"' << c.value << '"';
        EXPECT_EQ(getgdevicePlatform(), c.tag);
    }
    EXPECT_TRUE(log.contains("getDeviceplatformTag=19"));
    sdkShowLog(0);
    sp::setPlatformTag(0);
}

}  // namespace
}  // namespace systest
