// Amount text formatting, PAN extraction and check, and BCD arithmetic of both libraries.
#include <cstdint>
#include <cstring>

#include "common/lib_copy.h"
#include "common/util/convert.h"
#include "tarvix/util.h"

namespace {
constexpr std::size_t kMaxAmountText = 80;
constexpr int kAmountBcdBytes = 6;
constexpr int kMinPan = 13;
constexpr int kMaxPan = 19;
constexpr int kMaxBcdArith = 5;

// Decimal digits of a NUL-terminated text without leading zeros into out (not terminated);
// -1 for a text longer than kMaxAmountText.
int significantDigits(const u8* text, u8* out) {
    std::size_t len = std::strlen(reinterpret_cast<const char*>(text));
    if (len > kMaxAmountText) return -1;
    int n = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (!util::isDigit(text[i])) continue;
        if (n == 0 && text[i] == '0') continue;
        out[n++] = text[i];
    }
    return n;
}

struct TrackLayout {
    int panStart;
    u8 separator;
    int minSeparator;  // the separator's offset in the text ranges over min..min + 6
};

TrackLayout layoutOf(const u8* track) {
    if (track[0] == '9' && track[1] == '9') return {2, '=', 15};
    if (track[0] == 'B') return {1, '^', 14};
    return {0, '=', 13};
}

s32 bcdOperands(const u8* a, const u8* b, s32 len, std::uint64_t* va, std::uint64_t* vb) {
    if (a == nullptr || b == nullptr || len < 1 || len > kMaxBcdArith) return common::kArgErr;
    if (!util::bcdValue(a, len, va) || !util::bcdValue(b, len, vb)) return common::kArgErr;
    return 0;
}
}  // namespace

extern "C" {

s32 sdkFormatAmt(const u8* pucDigits, u8* pucOut) {
    if (pucDigits == nullptr || pucOut == nullptr) return common::kArgErr;
    u8 digits[kMaxAmountText];
    int n = significantDigits(pucDigits, digits);
    if (n < 0) return common::kArgErr;
    // Two implied decimals: at least "0.0d", the point before the last two digits.
    int whole = n > 2 ? n - 2 : 0;
    int pos = 0;
    if (whole == 0) {
        pucOut[pos++] = '0';
    } else {
        std::memcpy(pucOut, digits, static_cast<std::size_t>(whole));
        pos = whole;
    }
    pucOut[pos++] = '.';
    for (int i = n - 2; i < n; ++i) pucOut[pos++] = i < 0 ? '0' : digits[i];
    pucOut[pos] = 0;
    return pos;
}

s32 sdkFormatBCDAmt(const u8* pucBcd, u8* pucOut) {
    if (pucBcd == nullptr || pucOut == nullptr) return common::kArgErr;
    u8 text[2 * kAmountBcdBytes + 1];
    sdkBcdToAsc(pucBcd, kAmountBcdBytes, text);
    return sdkFormatAmt(text, pucOut);
}

s32 sdkRevFormatAmt(const u8* pucText, u8* pucOut) {
    if (pucText == nullptr || pucOut == nullptr) return common::kArgErr;
    u8 digits[kMaxAmountText];
    int n = significantDigits(pucText, digits);
    if (n < 0) return common::kArgErr;
    std::memcpy(pucOut, digits, static_cast<std::size_t>(n));
    pucOut[n] = 0;
    return n;
}

s32 sdkGetCarNO(const u8* pucTrack, u8* pucPan, s32* psiPanLen) {
    if (pucTrack == nullptr || pucPan == nullptr || psiPanLen == nullptr) return common::kArgErr;
    if (pucTrack[0] == 0) return common::kGeneralErr;
    TrackLayout t = layoutOf(pucTrack);
    // The first separator after the PAN's start decides; one outside the range is no PAN.
    int sep = t.panStart;
    while (sep <= t.minSeparator + (kMaxPan - kMinPan) && pucTrack[sep] != 0 && pucTrack[sep] != t.separator) ++sep;
    if (pucTrack[sep] != t.separator || sep < t.minSeparator || sep > t.minSeparator + (kMaxPan - kMinPan)) {
        return common::kGeneralErr;
    }
    s32 len = sep - t.panStart;
    std::memcpy(pucPan, pucTrack + t.panStart, static_cast<std::size_t>(len));
    *psiPanLen = len;
    return 0;
}

s32 sdkCardNOVerify(const u8* pucPan) {
    if (pucPan == nullptr) return common::kArgErr;
    int len = 0;
    while (len <= kMaxPan && util::isDigit(pucPan[len])) ++len;
    if (pucPan[len] != 0 || len < kMinPan || len > kMaxPan) return common::kArgErr;
    // Luhn: from the right, every second digit is doubled and its digits summed.
    int sum = 0;
    for (int i = 0; i < len; ++i) {
        int d = pucPan[len - 1 - i] - '0';
        if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0 ? 0 : common::kGeneralErr;
}

s32 sdkBcdAdd(const u8* pucA, u8* pucB, s32 siLen) {
    std::uint64_t a = 0, b = 0;
    if (s32 rc = bcdOperands(pucA, pucB, siLen, &a, &b); rc != 0) return rc;
    // A carry out of the top byte would be lost: refuse it and keep b.
    return util::packBcd(a + b, siLen, pucB) ? 0 : common::kGeneralErr;
}

s32 sdkBcdSub(const u8* pucA, u8* pucB, s32 siLen) {
    std::uint64_t a = 0, b = 0;
    if (s32 rc = bcdOperands(pucA, pucB, siLen, &a, &b); rc != 0) return rc;
    if (a < b) return common::kGeneralErr;
    util::packBcd(a - b, siLen, pucB);
    return 0;
}

}  // extern "C"
