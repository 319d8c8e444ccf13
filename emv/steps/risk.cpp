// Terminal risk management (EMV Book 3, 10.6): exception file, floor limit, random selection for online
// processing and velocity checking. A step of its own so that the contactless kernels can call it.
#include <cstring>

#include "data/dict.h"
#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/decide.h"

namespace {
using decide::bcdAmount;
using decide::u64;

u32 be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
u16 be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

// 1..99 from four random bytes; 100 (never selected) when the random source fails.
u32 drawPercent() {
    u8 r[4] = {};
    if (_gtEmvCallback.EmvCbGetRand(r, 4) != 0) return 100;
    const u32 v = be32(r) % 100;
    return v == 0 ? 1 : v;
}

void randomSelection(u64 amount, u64 floor) {
    const u64 threshold = _gtEmvAppListSelected.uiThreshold;
    const u32 p = _gtEmvAppListSelected.ucTargetPer;
    u32 m = _gtEmvAppListSelected.ucMaxTargetPer;
    // Keeps the maximum at or above the target, since m - p below is unsigned and would wrap.
    if (m < p) m = p;
    if (amount < threshold) {
        if (drawPercent() <= p) emv::setTvr(emv::TVR_RANDOMLY_SELECTED_ONLINE);
    } else if (amount < floor) {
        const u32 r = drawPercent();
        // Here threshold <= amount < floor, so the divisor cannot be zero. The chance rises in a
        // straight line from p to m: with threshold 1000, floor 5000, p 20 and m 60, an amount of
        // 3000 gives share 0.5 and target 40.
        const float share = static_cast<float>(amount - threshold) / static_cast<float>(floor - threshold);
        const u32 target = static_cast<u32>(static_cast<float>(p) + static_cast<float>(m - p) * share);
        if (r <= target) emv::setTvr(emv::TVR_RANDOMLY_SELECTED_ONLINE);
    }
}

// Sets the TSI bit as well, because a false from getCounter makes the caller return before its own
// setTsi.
void velocityMissing() {
    emv::setTvr(emv::TVR_ICC_DATA_MISSING);
    emv::setTvr(emv::TVR_LCOL_EXCEEDED);
    emv::setTvr(emv::TVR_UCOL_EXCEEDED);
    emv::setTsi(emv::TSI_TERM_RISK_MGMT_PERFORMED);
}

// GET DATA of a counter: false ends risk management (the exchange failed or the card refused the command);
// "not found" answers leave the counter absent and go on.
bool getCounter(u8 p2) {
    u8 sw[2] = {};
    const s32 r = EmvGetData(0x9F, p2, nullptr, nullptr, sw);
    if (r == 0) return true;
    // Every failure is marked in the TVR, including those after which the step goes on.
    velocityMissing();
    if (r == EMV_EXCHANGE_ERR) return false;
    if (r == EMV_SW_REFUSED) {
        const u16 s = static_cast<u16>((sw[0] << 8) | sw[1]);
        // These two status words let the step continue without the counter; any other refusal,
        // such as 6985, ends it.
        return s == 0x6A88 || s == 0x6A81;
    }
    return true;
}
}  // namespace

extern "C" {
s32 _TerminalRiskManagement(void) {
    const bool ec = _gtEmvTransParam.ucEcTerminalSupportIndicator != 0;
    const bool pan = dict::present(PAN_5A);
    const u8 panLen = pan ? static_cast<u8>(_gtDataDict[PAN_5A].len) : 0;
    // The search needs both the PAN and its sequence number; a callback result of 0 means the card
    // is listed.
    if (pan && dict::present(PAN_SEQ_5F34) &&
        _gtEmvCallback.EmvCbSearchExceptionList(dict::value(PAN_5A), panLen, dict::value(PAN_SEQ_5F34)[0]) == 0) {
        emv::setTvr(emv::TVR_CARD_ON_EXCEPTION_FILE);
        // In this mode a listed card ends the step with Z1. Otherwise the hit is only a TVR bit
        // and the remaining checks still run.
        if (ec) {
            decide::setArc("Z1");
            return EMV_EXCEPTION_FILE;
        }
    }
    // This mode skips the floor limit, random selection and velocity checks, and leaves the TSI
    // bit unset.
    if (ec) return 0;

    u64 floor = 0;
    if (dict::present(FLOOR_LIMIT_9F1B)) {
        floor = be32(dict::value(FLOOR_LIMIT_9F1B));
        u32 logged = 0;
        if (pan) _gtEmvCallback.EmvCbGetSumLogByPAN(dict::value(PAN_5A), panLen, &logged);
        // Earlier logged amounts for the same PAN count too, and reaching the limit is enough:
        // with floor 5000, a total of 3000 plus 2000 logged sets the bit.
        if (decide::transactionTotal() + logged >= floor) emv::setTvr(emv::TVR_EXCEEDS_FLOOR_LIMIT);
    }
    // Uses the authorised amount alone, without the logged sum. When 9F1B is absent the floor is
    // 0, so only amounts below the threshold can be drawn.
    randomSelection(bcdAmount(_gtEmvTransParam.ucAmountAuth), floor);

    // Velocity checking needs both limits; with either one missing the whole block is skipped.
    if (dict::present(LCOL_9F14) && dict::present(UCOL_9F23)) {
        // P2 36 asks for the ATC and 13 for the last online ATC. If the first call returns false,
        // the second is not sent.
        if (!getCounter(0x36) || !getCounter(0x13)) return EMV_EXCHANGE_ERR;
        if (dict::present(LAST_ONLINE_ATC_9F13) && be16(dict::value(LAST_ONLINE_ATC_9F13)) == 0)
            emv::setTvr(emv::TVR_NEW_CARD);
        if (!dict::present(ATC_9F36) || !dict::present(LAST_ONLINE_ATC_9F13)) {
            velocityMissing();
        } else {
            // Signed arithmetic lets the difference go negative. An ATC of 18 and a last online
            // ATC of 15 give 3, which with limits 2 and 5 sets only the lower limit bit.
            const s32 d = s32(be16(dict::value(ATC_9F36))) - s32(be16(dict::value(LAST_ONLINE_ATC_9F13)));
            // An ATC not ahead of the last online one is implausible, so both bits are set
            // although d exceeds neither limit.
            if (d < 1) {
                emv::setTvr(emv::TVR_LCOL_EXCEEDED);
                emv::setTvr(emv::TVR_UCOL_EXCEEDED);
            }
            if (d > dict::value(LCOL_9F14)[0]) emv::setTvr(emv::TVR_LCOL_EXCEEDED);
            if (d > dict::value(UCOL_9F23)[0]) emv::setTvr(emv::TVR_UCOL_EXCEEDED);
        }
    }
    emv::setTsi(emv::TSI_TERM_RISK_MGMT_PERFORMED);
    return 0;
}

s32 sdkEmvTerminalRiskManagement(void) { return _TerminalRiskManagement(); }

s32 PaypassTerminalRiskManagement(void) {
    // Only an amount strictly above this limit sets the bit, unlike the floor check in
    // _TerminalRiskManagement, where equality is enough.
    if (bcdAmount(_gtEmvTransParam.ucAmountAuth) > bcdAmount(_gtEmvAppListSelected.ucRFFLmt))
        emv::setTvr(emv::TVR_EXCEEDS_FLOOR_LIMIT);
    emv::setTsi(emv::TSI_TERM_RISK_MGMT_PERFORMED);
    return 0;
}
}
