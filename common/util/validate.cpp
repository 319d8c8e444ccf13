// Date, time and IPv4 address checks of both libraries: 1 valid, 0 invalid.
#include "common/util/convert.h"
#include "tarvix/util.h"

namespace {
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kIpGroups = 4;
constexpr int kMaxGroupDigits = 3;
constexpr int kMaxOctet = 255;
constexpr int kMinIpText = 7;

// 2000 is a leap year by the 400 rule, while 2100 is not.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Value of count decimal digits at text, stopping (false) at the first non-digit, a NUL included.
bool digitsValue(const u8* text, int count, int* value) {
    // The sum is built locally, so *value keeps its old content when a non-digit stops the loop.
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (!util::isDigit(text[i])) return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}
}  // namespace

extern "C" {

s32 sdkJudgeDateValid(s32 siYear, s32 siMonth, s32 siDay) {
    // The month must be checked before it indexes kMonthDays. The year has no range here;
    // sdkJudgeYYYYMMDDVaild adds its own.
    if (siMonth < 1 || siMonth > 12 || siDay < 1) return 0;
    int days = kMonthDays[siMonth - 1] + ((siMonth == 2 && isLeap(siYear)) ? 1 : 0);
    return siDay <= days ? 1 : 0;
}

s32 sdkJudgeYYYYMMDDVaild(const u8* pucDate) {
    int year = 0, month = 0, day = 0;
    // The fields are tested left to right and the chain stops at the first failure, so a short
    // text ends at its NUL and nothing behind it is read. Characters after the eighth are not
    // looked at.
    if (pucDate == nullptr || !digitsValue(pucDate, 4, &year) || !digitsValue(pucDate + 4, 2, &month) ||
        !digitsValue(pucDate + 6, 2, &day)) {
        return 0;
    }
    if (year < 2000 || year > 2099) return 0;
    return sdkJudgeDateValid(year, month, day);
}

s32 sdkJudgehhmmssValid(const u8* pucTime) {
    int h = 0, m = 0, s = 0;
    if (pucTime == nullptr || !digitsValue(pucTime, 2, &h) || !digitsValue(pucTime + 2, 2, &m) ||
        !digitsValue(pucTime + 4, 2, &s)) {
        return 0;
    }
    // digitsValue cannot give a negative number, so upper bounds suffice; 235959 passes and 240000
    // does not.
    return (h < 24 && m < 60 && s < 60) ? 1 : 0;
}

s32 sdkJudgeIPAddrValid(const u8* pucAddr) {
    if (pucAddr == nullptr) return 0;
    int groups = 0, digits = 0, value = 0, len = 0;
    for (;; ++len) {
        u8 c = pucAddr[len];
        if (util::isDigit(c)) {
            // Stopping at the fourth digit also keeps value at 999 or less, so it cannot overflow
            // on a long run of digits.
            if (++digits > kMaxGroupDigits) return 0;
            value = value * 10 + (c - '0');
            continue;
        }
        if (c != '.' && c != 0) return 0;
        // A group ends: 1-3 digits, the first group 1-255, the others 0-255.
        if (digits == 0 || value > kMaxOctet || (groups == 0 && value == 0)) return 0;
        if (++groups > kIpGroups) return 0;
        digits = value = 0;
        if (c == 0) break;
    }
    return (groups == kIpGroups && len >= kMinIpText) ? 1 : 0;
}

}  // extern "C"
