// Processing restrictions (EMV Book 3, 10.4): application version, usage control and dates, into TVR
// byte 2; and the small helpers the decision steps share.
#include <cstring>

#include "data/dict.h"
#include "data/params.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/decide.h"

namespace {
constexpr u8 kCashback = 0x09, kCash = 0x01, kGoods = 0x00;
// Bits of AUC byte 1: valid at ATMs, and valid at terminals other than ATMs.
constexpr u8 kAucAtm = 0x02, kAucOther = 0x01;

u8 bcd(u8 b) { return static_cast<u8>((b >> 4) * 10 + (b & 0x0F)); }
bool bcdByte(u8 b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// YYYYMMDD of a card date: years 00-49 are 20YY, 50-99 19YY.
u32 cardDate(const u8* d) {
    const u32 y = bcd(d[0]);
    return ((y < 50 ? 2000 : 1900) + y) * 10000 + bcd(d[1]) * 100u + bcd(d[2]);
}

bool aucAllows() {
    const u8* auc = dict::value(AUC_9F07);
    // The terminal type is BCD, so this bit is the 1 in the tens digit: 14 counts as an ATM, 22
    // does not.
    const bool atm = (_gtEmvTermParam.ucTermType & 0x10) != 0;
    const bool base = (auc[0] & (atm ? kAucAtm : kAucOther)) != 0;
    // Without the issuer country, domestic and international use cannot be told apart, so only the
    // terminal kind decides.
    if (!dict::present(ISSUER_COUNTRY_5F28)) return base;
    const bool domestic = std::memcmp(_gtEmvTermParam.ucTerminalCountry, dict::value(ISSUER_COUNTRY_5F28), 2) == 0;
    switch (_gtEmvTransParam.ucTransType) {
        case kGoods:
            // Each mask joins the goods and services bits (0x20 and 0x08 domestic, 0x10 and 0x04
            // international), so either one is enough.
            if ((auc[0] & (domestic ? 0x28 : 0x14)) == 0) return false;
            break;
        case kCashback:
            if ((auc[1] & (domestic ? 0x80 : 0x40)) == 0) return false;
            break;
        case kCash:
            if ((auc[0] & (domestic ? 0x80 : 0x40)) == 0) return false;
            break;
        default:
            break;
    }
    return base;
}
}  // namespace

namespace decide {
// Reads exactly six bytes, twelve digits, which need more than 32 bits. A nibble above 9 counts as
// 0. Bytes 00 00 00 01 23 45 give 12345.
u64 bcdAmount(const u8* v) {
    u64 n = 0;
    for (int i = 0; i < 6; ++i) {
        const u8 hi = v[i] >> 4, lo = v[i] & 0x0F;
        n = n * 100 + (hi <= 9 ? hi : 0) * 10 + (lo <= 9 ? lo : 0);
    }
    return n;
}

u64 transactionTotal() {
    const u64 auth = bcdAmount(_gtEmvTransParam.ucAmountAuth);
    // Initiation adds the cashback into 9F02 when the card allows cashback (AUC byte 2 above 3F).
    const bool folded =
        _gtEmvTransParam.ucTransType == kCashback && _gtDataDict[AUC_9F07].len >= 2 && dict::value(AUC_9F07)[1] > 0x3F;
    // A folded cashback must not be counted twice: with 9F02 at 12000, of which 2000 is cashback,
    // the total stays 12000.
    return folded ? auth : auth + bcdAmount(_gtEmvTransParam.ucAmountOther);
}

void setArc(const char* two) { dict::store(ARC_8A, reinterpret_cast<const u8*>(two), 2); }

// True when both sides support CDA: bit 0x01 of AIP byte 1 for the card, bit 0x08 of the third
// capability byte for the terminal.
bool cdaBoth() {
    return dict::present(AIP_82) && (dict::value(AIP_82)[0] & 0x01) != 0 && (_gtEmvTermParam.ucTermCapa[2] & 0x08) != 0;
}

u8* cvmResults() { return _gtDataDict[CVR_9F34].pContent; }
}  // namespace decide

extern "C" {
// Takes a three-byte BCD YYMMDD date. The result names the first bad part: 1 for the year or a
// null pointer, 2 for the month, 3 for the day.
s32 sdkEmvCheckDate(const u8* pucDate) {
    if (pucDate == nullptr || !bcdByte(pucDate[0])) return 1;
    if (!bcdByte(pucDate[1]) || bcd(pucDate[1]) < 1 || bcd(pucDate[1]) > 12) return 2;
    if (!bcdByte(pucDate[2])) return 3;
    const u32 y = bcd(pucDate[0]), m = bcd(pucDate[1]), d = bcd(pucDate[2]);
    const u32 year = (y < 50 ? 2000 : 1900) + y;
    const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
    static const u8 kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month was checked above, which keeps m - 1 inside the table. 24 02 29 passes because
    // 2024 is a leap year; 23 02 29 returns 3.
    if (d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1u : 0u)) return 3;
    return 0;
}

// Findings go to the TVR and do not stop the step; only a malformed card date does, and bits set
// before it remain.
s32 _ProcessRestrictions(void) {
    if (dict::present(APP_VER_ICC_9F08) &&
        std::memcmp(dict::value(APP_VER_ICC_9F08), dict::value(APP_VER_TERM_9F09), 2) != 0)
        emv::setTvr(emv::TVR_DIFFERENT_APP_VERSIONS);
    if (dict::present(AUC_9F07) && !aucAllows()) emv::setTvr(emv::TVR_SERVICE_NOT_ALLOWED);
    // The terminal's date is taken as 20YY, in the same YYYYMMDD form as cardDate, so plain
    // integer comparison orders them: 25 07 31 becomes 20250731.
    const u32 today = 20000000u + bcd(_gtEmvTransParam.ucTransDate[0]) * 10000u +
                      bcd(_gtEmvTransParam.ucTransDate[1]) * 100u + bcd(_gtEmvTransParam.ucTransDate[2]);
    if (dict::present(EFF_DATE_5F25)) {
        if (sdkEmvCheckDate(dict::value(EFF_DATE_5F25)) != 0) return EMV_DATE_ERR;
        // Both date comparisons are strict, so the card is usable on its effective date and still
        // on its expiry date.
        if (cardDate(dict::value(EFF_DATE_5F25)) > today) emv::setTvr(emv::TVR_APP_NOT_YET_EFFECTIVE);
    }
    if (dict::present(EXP_DATE_5F24)) {
        if (sdkEmvCheckDate(dict::value(EXP_DATE_5F24)) != 0) return EMV_DATE_ERR;
        if (cardDate(dict::value(EXP_DATE_5F24)) < today) emv::setTvr(emv::TVR_EXPIRED_APP);
    }
    return 0;
}

s32 sdkEmvProcessRestrictions(void) { return _ProcessRestrictions(); }
}
