// The cardholder and issuer of the whole-transaction tests.
#include "emv_contact/pay_fixture.h"

#include <algorithm>
#include <cstring>

#include "hosts/pin_block.h"
#include "nalvo/crypto.h"

namespace emvtest {
Payer gPayer;

namespace {
// Fixed padding keeps the enciphered PIN of a run the same in every run.
s32 fixedPadding(u8* out, u32 n) {
    std::memset(out, 0x55, n);
    return 0;
}
// Plays the cardholder from a list, one entry per call. The kind is recorded first, so a bypassed
// or failed entry still counts as a request. Once the list is used up the answer is bypass: with
// the default {"1234"} the first call enters the PIN and a second one bypasses.
s32 inputPin(u8 kind, const u8* challenge, const void* key, u8* out) {
    gPayer.pinKinds.push_back(kind);
    if (gPayer.next >= gPayer.pins.size()) return EMV_PIN_BYPASS;
    const std::string pin = gPayer.pins[gPayer.next++];
    if (pin == "bypass") return EMV_PIN_BYPASS;
    if (pin == "nopad") return EMV_NO_PINPAD;
    if (pin == "fail") return -99;
    return hosts::pinData(kind, pin, challenge, key, fixedPadding, out) ? 0 : -99;
}
// 0 means the card is on the exception list, 1 that it is not.
s32 exceptionList(const u8*, u8, u8) { return gPayer.onException ? 0 : 1; }
s32 sumLog(const u8*, u8, u32* amount) {
    *amount = gPayer.loggedAmount;
    return 0;
}
s32 refer() { return gPayer.referral; }
s32 confirm(const char*) { return 0; }
// Calling an empty std::function would throw, so a test that sets no issuer gets -1, an online
// failure.
s32 online() { return gPayer.online ? gPayer.online() : -1; }
}  // namespace

// The base SetUp installs a complete callback record, so the replacements below must come after it
// or they would be overwritten.
void PayFixture::SetUp() {
    ContactFixture::SetUp();
    gPayer = Payer{};
    gPayer.pins = {"1234"};
    _gtEmvCallback.EmvCbInputPIN = inputPin;
    _gtEmvCallback.EmvCbSearchExceptionList = exceptionList;
    _gtEmvCallback.EmvCbGetSumLogByPAN = sumLog;
    _gtEmvCallback.EmvCbReferProc = refer;
    const EmvTransHost host{confirm, online};
    sdkEmvSetTransHost(&host);
    std::memcpy(_gtEmvTransParam.ucTransTime, "\x12\x00\x00", 3);
}

void PayFixture::addPayApp(const std::function<void(EmvAppListRec&)>& edit) {
    EmvAppListRec r{};
    const Bytes a = fromHex("A0000000031010");
    std::memcpy(r.ucAID, a.data(), a.size());
    r.ucAIDLen = static_cast<u8>(a.size());
    r.bSelectIndicator = 1;
    r.ucDdol[0] = 3;
    std::memcpy(r.ucDdol + 1, "\x9F\x37\x04", 3);
    std::memcpy(r.ucAppVer, "\x00\x8C", 2);
    // Unlike the BCD amounts, the floor limit is binary: 0x000186A0 is 100,000 minor units.
    std::memcpy(r.ucTermFloor, "\x00\x01\x86\xA0", 4);  // 1000.00
    r.ucOnlinePINFlag = 1;
    // The edit comes last before storing, so it can override any default above.
    if (edit) edit(r);
    ASSERT_EQ(SaveAppListRecFile(&r), EMV_STORE_OK);
}

// Both strings must give at least six bytes, that is twelve digits, because six are copied
// whatever their length.
void PayFixture::amount(const char* authorised, const char* other) {
    std::memcpy(_gtEmvTransParam.ucAmountAuth, fromHex(authorised).data(), 6);
    std::memcpy(_gtEmvTransParam.ucAmountOther, fromHex(other).data(), 6);
}

// Keeps only VERIFY (INS 20, shown with P2) and GENERATE AC (INS AE, shown with P1), in the order
// sent. 00 20 00 80 becomes "VERIFY 80". Commands under four bytes are skipped so that P1 and P2
// can be read.
std::string PayFixture::commands() const {
    std::string out;
    for (const auto& a : card->received) {
        if (a.size() < 4) continue;
        char buf[16];
        if (a[1] == 0x20) {
            std::snprintf(buf, sizeof buf, "VERIFY %02X", a[3]);
        } else if (a[1] == 0xAE) {
            std::snprintf(buf, sizeof buf, "GAC %02X", a[2]);
        } else {
            continue;
        }
        if (!out.empty()) out += ", ";
        out += buf;
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
// The result is cast to int because a byte would print as a character.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "{ret " << o.ret << ", result " << int(o.result) << ", 8A " << o.arc << ", TVR " << o.tvr << ", TSI "
        << o.tsi << ", 9F34 " << o.cvr << ", DF31 [" << o.df31 << "], " << o.commands << "}";
}

Outcome PayFixture::collect(s32 ret, u8 result) const {
    Outcome o;
    o.ret = ret;
    o.result = result;
    o.arc = get(0x8A);
    o.tvr = get(0x95);
    o.tsi = get(0x9B);
    o.cvr = get(0x9F34);
    u8 df31[EMV_SCRIPT_RESULT_MAX];
    u32 n = 0;
    sdkEmvGetScriptResult(df31, &n);
    o.df31 = n == 0 ? "" : toHex(df31, n);
    o.commands = commands();
    return o;
}

// Builds the issuer's request from the kernel's dictionary, lets the host decide and hands the
// reply back to the kernel. It must therefore run during the online step, while the first
// cryptogram and its data are still in place.
s32 askIssuer(const simcards::issuer::Host& host, simcards::issuer::Answer* answer) {
    auto value = [](u32 tag) {
        u8 v[EMV_TLV_VALUE_MAX];
        s32 n = 0;
        sdkEmvGetTLVData(tag, v, &n);
        // n starts at 0, so a tag for which no length is set gives empty bytes; the defaults for
        // the sequence number and counter below rely on this.
        return Bytes(v, v + n);
    };
    simcards::issuer::Request r;
    std::string pan = toHex(value(0x5A));
    // The number is stored as hex digits filled up with F. "12 34 5F" loses its spaces here and
    // then the trailing F, leaving "12345".
    pan.erase(std::remove(pan.begin(), pan.end(), ' '), pan.end());
    while (!pan.empty() && pan.back() == 'F') pan.pop_back();
    r.pan = pan;
    const Bytes psn = value(0x5F34);
    r.psn = psn.empty() ? "00" : toHex(psn);
    const Bytes atc = value(0x9F36);
    // Big-endian: 01 02 gives 258. Any length other than two counts as 0.
    r.atc = atc.size() == 2 ? static_cast<std::uint16_t>(atc[0] << 8 | atc[1]) : 0;
    r.arqc = value(0x9F26);
    r.cdol1Data = simcards::issuer::dolData(value(0x8C), value);
    const simcards::issuer::Answer a = host.authorise(r);
    if (answer != nullptr) *answer = a;
    return sdkEmvSeparateOnlineResp(a.code.c_str(), a.tlv.data(), static_cast<u32>(a.tlv.size()));
}

// Runs the transaction step by step, each one only if all before it returned 0. On failure the
// result is taken from _gucTransResult rather than from the last step's output.
s32 runSteps(u8* result) {
    *result = _gucTransResult;
    s32 r = sdkEmvAppSelect(EMV_KERNEL_CONTACT);
    if (r == 0) r = sdkEmvAppInit();
    if (r == 0) r = sdkEmvReadAppData();
    char track2[EMV_TRACK2_TEXT_MAX], pan[EMV_PAN_TEXT_MAX];
    if (r == 0) r = sdkEmvGetTrack2AndPAN(track2, pan);
    if (r == 0) r = sdkEmvOfflineDataAuth();
    if (r == 0) r = sdkEmvProcessRestrictions();
    if (r == 0) r = sdkEmvCardholderVerification();
    if (r == 0) r = sdkEmvTerminalRiskManagement();
    if (r == 0) r = sdkEmvTerminalAndCardActionAnalysis(result);
    // The length is compared first, so only a full eight-byte name matches, not a longer one with
    // the same beginning.
    const bool ecOnly = _gtDataDict[ADF_NAME_4F].len == 8 &&
                        std::memcmp(dict::value(ADF_NAME_4F), "\xA0\x00\x00\x03\x33\x01\x01\x06", 8) == 0;
    if (r == 0 && *result == EMV_TRANS_ONLINE && ecOnly) {
        // The EC application cannot go online; the host ends the transaction as EmvTrans does.
        _gucTransResult = EMV_TRANS_DECLINED;
        *result = EMV_TRANS_DECLINED;
        return _gtEmvTransParam.ucIsForceOnline != 0 ? EMV_EC_FORCED : EMV_EC_ONLINE;
    }
    if (r == 0 && *result == EMV_TRANS_ONLINE) {
        _gtEmvTransParam.ucEcTerminalSupportIndicator = 0;
        r = sdkEmvOnlineProcessing(online(), result);
        // 0x30 covers the two script-failure bits of TVR byte 5, before and after the final
        // GENERATE AC. A byte of 0x10 turns the result into a decline, 0x40 alone does not. The
        // return code stays 0 either way.
        if (r == 0 && (dict::value(TVR_95)[4] & 0x30) != 0) *result = EMV_TRANS_DECLINED;
    }
    *result = r == 0 ? *result : _gucTransResult;
    return r;
}
}  // namespace emvtest
