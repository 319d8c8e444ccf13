/*
 * Turns the contact test terminal into a contactless one and runs single taps on it. SetUp writes
 * the limit flags, the TTQ and a default amount into the kernel's global parameters; tests then
 * add applications, adjust those globals and call tap, which gathers what skdEmvQTrans returns and
 * writes. The re-presentation hook and its counter are static because the free function in the
 * kernel's callback slot has to reach them, so they outlive a test and are reset for each one.
 */
#include "emv_contactless/cl_fixture.h"

#include <cstring>

namespace emvtest {
std::function<s32()> ClFixture::reswipe;
int ClFixture::reswipes = 0;

namespace {
s32 onReswipe() {
    ++ClFixture::reswipes;
    return ClFixture::reswipe ? ClFixture::reswipe() : 0;
}
}  // namespace

std::string bcd6(unsigned long long v) {
    char d[13];
    // Twelve digits with leading zeros, two per byte once fromHex packs them: 1000 becomes 00 00
    // 00 00 10 00. A value of more than twelve digits is cut at the end by the buffer size.
    std::snprintf(d, sizeof d, "%012llu", v);
    return d;
}

void ClFixture::SetUp() {
    ContactFixture::SetUp();
    reswipe = nullptr;
    reswipes = 0;
    EmvTermParam& t = _gtEmvTermParam;
    t.ucTermType = 0x22;
    t.ucRFTxnLmtFlg = 1;
    t.ucRFFLmtFlg = 1;
    t.ucRFCVMLmtFlg = 1;
    std::memcpy(_gtEmvTransParam.ucReaderTTQ, "\x26\x00\x00\x80", 4);
    _gtEmvTransParam.ucTransKernalType = 1;
    setAmount(1000);
    _gtEmvCallback.EmvCbReSwipeCard = onReswipe;
}

void ClFixture::TearDown() {
    // The hook may capture locals of the test that has just ended.
    reswipe = nullptr;
    ContactFixture::TearDown();
}

void ClFixture::addClApp(const std::string& aid, const ClLimits& l, const std::function<void(EmvAppListRec&)>& mutate) {
    EmvAppListRec r{};
    const Bytes a = fromHex(aid);
    std::memcpy(r.ucAID, a.data(), a.size());
    r.ucAIDLen = static_cast<u8>(a.size());
    r.bSelectIndicator = 1;
    auto put = [](u8* to, unsigned long long v) {
        const Bytes b = fromHex(bcd6(v));
        std::memcpy(to, b.data(), 6);
    };
    put(r.ucRFTxnLmt, l.txn);
    put(r.ucRFFLmt, l.floor);
    put(r.ucRFCVMLmt, l.cvm);
    // A binary number, C3 50 = 50000, unlike the limits above, which are six bytes of BCD.
    std::memcpy(r.ucTermFloor, "\x00\x00\xC3\x50", 4);
    // Runs after the defaults and before the save, so a test can override any field.
    if (mutate) mutate(r);
    ASSERT_EQ(SaveAppListRecFile(&r), EMV_STORE_OK);
}

void ClFixture::setAmount(unsigned long long minor) {
    const Bytes b = fromHex(bcd6(minor));
    std::memcpy(_gtEmvTransParam.ucAmountAuth, b.data(), 6);
}

ClOutcome ClFixture::tap() {
    ClOutcome o;
    u8 bal[6] = {};
    // Set again for each tap: the kernel accepts only 1 on entry and selection replaces it with
    // the kernel it found.
    _gtEmvTransParam.ucTransKernalType = 1;
    o.ret = skdEmvQTrans(bal, &o.result, &o.cvm);
    o.balance = toHex(bal, 6);
    return o;
}
}  // namespace emvtest
