// PayPass mag-stripe: COMPUTE CRYPTOGRAPHIC CHECKSUM with the UDOL, and the CVC3, unpredictable
// number and ATC written into the track's discretionary data where the card's bitmaps say.
#include <cstdio>
#include <cstring>

#include "cmd/apdu.h"
#include "common/util/convert.h"
#include "contactless/cl.h"
#include "data/dict.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/errors.h"

namespace {
// Room for 39 characters of discretionary data and the terminating NUL.
constexpr std::size_t kTextMax = 40;
// Bounds the redraws, so a random source that keeps giving 252 or more ends in a failure and not
// in an endless loop.
constexpr int kDrawsMax = 64;

std::size_t len(u8 row) { return dict::present(row) ? static_cast<std::size_t>(_gtDataDict[row].len) : 0; }
const u8* val(u8 row) { return dict::value(row); }

// Hex digits of a value (the track image), NUL-terminated; out holds 2 * n + 1.
std::size_t hexText(const u8* v, std::size_t n, char* out) {
    util::toHex(v, n, out);
    out[2 * n] = '\0';
    return 2 * n;
}

// Takes only 0-9 and upper-case A-F; the caller must have made sure of that, as no other character
// is refused.
u8 nibble(char c) { return static_cast<u8>(c >= 'A' ? c - 'A' + 10 : c - '0'); }

// Decimal text of a 16-bit big-endian value.
s32 decimal16(u8 row, char* out, std::size_t cap) {
    // A row shorter than two bytes reads as 0. With 01 2C the text is "300", without leading
    // zeros; SetDataReferBitmap fills those in when the bitmap marks more places.
    const unsigned v = len(row) >= 2 ? static_cast<unsigned>((val(row)[0] << 8) | val(row)[1]) : 0;
    return static_cast<s32>(std::snprintf(out, cap, "%u", v));
}

// The number of digit places a bitmap marks, since each set bit stands for one character of
// discretionary data.
s32 bits(u8 row) { return GetDataNoZeroBitNum(val(row), static_cast<s32>(len(row))); }

// One digit 1..9 from the random slot (rejection keeps the digits even); false when it fails.
bool randomDigit(char* out) {
    for (int i = 0; i < kDrawsMax; ++i) {
        u8 b = 0;
        if (_gtEmvCallback.EmvCbGetRand(&b, 1) != 0) return false;
        // 252 is 28 times 9, so each digit has exactly 28 draws behind it: 0 gives '1' and 251
        // gives '9'. Accepting 252 to 255 would favour '1' to '4'.
        if (b < 252) {
            *out = static_cast<char>('1' + b % 9);
            return true;
        }
    }
    return false;
}

// Writes the CVC3, then the unpredictable number, then the ATC over the digits in d, and last the
// count un. A failing step returns failBase, failBase - 1 or failBase - 2, so each track has its
// own codes; d may then be partly written.
s32 buildDiscret(char* d, s32 n, s32 un, u8 cvcRow, u8 pcvcRow, u8 punatcRow, s32 failBase, bool unAlways) {
    if (d == nullptr || n < 1) return -1;
    char cvc[8], atc[8], unText[9];
    const s32 cl = decimal16(cvcRow, cvc, sizeof cvc), al = decimal16(ATC_9F36, atc, sizeof atc);
    hexText(val(UN_NUMERIC_9F6A), 4, unText);
    if (SetDataReferBitmap(0, d, n, val(pcvcRow), static_cast<s32>(len(pcvcRow)), cvc, cl, 0) != 0) return failBase;
    // With un at 0 a mode 1 call writes nothing, as it returns at the first marked bit; unAlways
    // only decides whether its argument checks still run.
    if ((un > 0 || unAlways) &&
        SetDataReferBitmap(1, d, n, val(punatcRow), static_cast<s32>(len(punatcRow)), unText, 8, un) != 0)
        return failBase - 1;
    if (SetDataReferBitmap(2, d, n, val(punatcRow), static_cast<s32>(len(punatcRow)), atc, al, un) != 0)
        return failBase - 2;
    // The last character tells the issuer how many digits of the unpredictable number are in the
    // track. It is written last so that it wins over a bitmap that marks this place, and it stays
    // one digit because PaypassMagStripeTrans limits the count to 8.
    d[n - 1] = static_cast<char>('0' + un);
    return 0;
}

// Turns the positive step codes of PaypassMagStripeTrans into the errors given to callers. Other
// positive values, such as a TLV result, become EMV_DATA_ERR, and the remaining codes pass
// unchanged.
s32 mapCcc(s32 r) {
    switch (r) {
        case EMV_MS_CCC_SW:
            return EMV_MS_CCC_SW_ERR;
        case EMV_MS_NOT_77:
            return EMV_MS_NOT_77_ERR;
        case EMV_MS_NO_CVC3:
            return EMV_MS_NO_CVC3_ERR;
        default:
            return r > 0 ? EMV_DATA_ERR : r;
    }
}
}  // namespace

namespace cl {
s32 paypassMagStripe() {
    const s32 r = PaypassMagStripeTrans();
    if (r != 0) return mapCcc(r);
    // The checksum is for the issuer to verify: the tap goes online with the built track.
    _gucTransResult = 0x80;
    return 0;
}
}  // namespace cl

extern "C" {
s32 GetDataNoZeroBitNum(const u8* pucData, s32 siLen) {
    if (pucData == nullptr || siLen < 0) return -1;
    s32 n = 0;
    for (s32 i = 0; i < siLen; ++i) n += __builtin_popcount(pucData[i]);
    return n;
}

// Bit 0 of the last bitmap byte belongs to the last character, and both walk leftwards. Mode 0
// fills every marked place, mode 1 the rightmost siCount of them, mode 2 those after siCount. For
// 13 characters, bitmap 0x0E and value "12345", mode 0 puts 5, 4 and 3 at indexes 11, 10 and 9.
s32 SetDataReferBitmap(s32 siMode, char* pcDiscret, s32 siLen, const u8* pucBitmap, s32 siBitmapLen,
                       const char* pcValue, s32 siValueLen, s32 siCount) {
    if (pcDiscret == nullptr || pucBitmap == nullptr || pcValue == nullptr || siLen < 1 || siBitmapLen < 1) return -1;
    if (siMode > 2 || siMode < 0) return -2;
    if (siMode != 0 && siCount < 0) return -3;
    s32 pos = siLen - 1, vi = siValueLen - 1, marked = 0;
    for (s32 b = siBitmapLen - 1; b >= 0 && pos >= 0; --b) {
        for (int bit = 0; bit < 8 && pos >= 0; ++bit, --pos) {
            if ((pucBitmap[b] & (1u << bit)) == 0) continue;
            ++marked;
            // Modes 1 and 2 share one bitmap. With five marked places and a count of 2, the two on
            // the right take the unpredictable number and the other three the ATC.
            if (siMode == 1 && marked > siCount) return 0;
            if (siMode == 2 && marked <= siCount) continue;
            // The value is used from its last digit, and places left over get '0': an ATC of "7"
            // over three marked places reads 007.
            pcDiscret[pos] = vi >= 0 ? pcValue[vi--] : '0';
        }
    }
    return 0;
}

s32 GetTrack2ElementData(char* pcPan, char* pcExpiry, char* pcDiscret, s32* psiLen) {
    if (pcPan == nullptr || pcExpiry == nullptr || pcDiscret == nullptr || psiLen == nullptr) return -1;
    char t[2 * 19 + 1];
    // Nineteen bytes give 38 digits, which with the NUL fill t exactly; a longer row is cut to
    // that.
    std::size_t n = hexText(val(TRACK2_DATA_9F6B), len(TRACK2_DATA_9F6B) > 19 ? 19 : len(TRACK2_DATA_9F6B), t);
    // An odd number of digits is padded with F to a whole byte, and that F must not be taken for
    // discretionary data.
    if (n > 0 && t[n - 1] == 'F') t[--n] = '\0';
    const char* d = std::strchr(t, 'D');
    if (d == nullptr) return -3;
    const std::size_t panLen = static_cast<std::size_t>(d - t);
    // Four expiry digits and three service code digits must follow the separator. This also keeps
    // d + 8 inside the text, at worst on its NUL, which gives a discretionary length of 0.
    if (panLen > 19 || std::strlen(d + 1) < 7) return -3;
    std::memcpy(pcPan, t, panLen);
    pcPan[panLen] = '\0';
    std::memcpy(pcExpiry, d + 1, 4);
    pcExpiry[4] = '\0';
    const char* disc = d + 8;
    const std::size_t dl = std::strlen(disc);
    std::memcpy(pcDiscret, disc, dl + 1);
    *psiLen = static_cast<s32>(dl);
    // Stored packed as in the track (an odd count padded with F).
    u8 packed[20] = {};
    // The first digit of each pair goes to the high half of the byte: "123" becomes 12 3F once the
    // odd end is padded below.
    for (std::size_t i = 0; i < dl; ++i) packed[i / 2] |= static_cast<u8>(nibble(disc[i]) << (i % 2 == 0 ? 4 : 0));
    if (dl % 2 != 0) packed[dl / 2] |= 0x0F;
    dict::store(TRACK2_DISCR_9F20, packed, (dl + 1) / 2);
    return 0;
}

s32 GetTrack1ElementData(char* pcPan, char* pcExpiry, char* pcDiscret, s32* psiLen) {
    if (pcPan == nullptr || pcExpiry == nullptr || pcDiscret == nullptr || psiLen == nullptr) return -1;
    char t[80];
    // Cut to 79 characters so that the NUL the string searches need always fits.
    const std::size_t n = len(TRACK1_DATA_56) < sizeof t ? len(TRACK1_DATA_56) : sizeof t - 1;
    std::memcpy(t, val(TRACK1_DATA_56), n);
    t[n] = '\0';
    char* a = std::strchr(t, '^');
    if (a == nullptr) return -1;
    char* b = std::strchr(a + 1, '^');
    if (b == nullptr) return -2;
    // The character before the PAN is the format code and is not counted: with 16 digits the first
    // '^' is at index 17 and panLen is 16.
    const std::size_t panLen = static_cast<std::size_t>(a - t) > 1 ? static_cast<std::size_t>(a - t) - 1 : 0;
    if (panLen > 19 || std::strlen(b + 1) < 7) return -2;
    std::memcpy(pcPan, t + 1, panLen);
    pcPan[panLen] = '\0';
    std::memcpy(pcExpiry, b + 1, 4);
    pcExpiry[4] = '\0';
    const char* disc = b + 8;
    // Cut to 39 characters to fit the caller's buffer of kTextMax, so pcDiscret must have that
    // size.
    const std::size_t dl = std::strlen(disc) < kTextMax ? std::strlen(disc) : kTextMax - 1;
    std::memcpy(pcDiscret, disc, dl);
    pcDiscret[dl] = '\0';
    *psiLen = static_cast<s32>(dl);
    dict::store(TRACK1_DISCR_9F1F, reinterpret_cast<const u8*>(disc), dl);
    return 0;
}

s32 BuildTrack2DiscretData(char* pcDiscret, s32 siLen, s32 siUn) {
    // Failures are -3 for the CVC3, -4 for the unpredictable number and -5 for the ATC; -1 means
    // bad arguments.
    const s32 r =
        buildDiscret(pcDiscret, siLen, siUn, CVC3_TRACK2_9F61, PCVC3_TRACK2_9F65, PUNATC_TRACK2_9F66, -3, false);
    return r == -1 ? -1 : r;
}

s32 BuildTrack1DiscretData(char* pcDiscret, s32 siLen, s32 siUn) {
    // Here the steps fail with -2, -3 and -4, and -1 again means bad arguments.
    return buildDiscret(pcDiscret, siLen, siUn, CVC3_TRACK1_9F60, PCVC3_TRACK1_9F62, PUNATC_TRACK1_9F63, -2, true);
}

s32 BuildMagStripeTrack2Data(const char* pcDiscret, s32 siLen) {
    if (pcDiscret == nullptr || siLen < 1) return -1;
    const std::size_t old = len(TRACK2_DATA_9F6B);
    char t[2 * 19 + 1];
    hexText(val(TRACK2_DATA_9F6B), old > 19 ? 19 : old, t);
    char* d = std::strchr(t, 'D');
    if (d == nullptr) return -2;
    // The separator, four expiry digits and three service code digits make eight characters, so
    // the PAN, expiry and service code stay as the card sent them.
    const std::size_t at = static_cast<std::size_t>(d - t) + 8;
    if (at + static_cast<std::size_t>(siLen) > sizeof t - 1) return -3;
    std::memcpy(t + at, pcDiscret, static_cast<std::size_t>(siLen));
    const std::size_t digits = at + static_cast<std::size_t>(siLen);
    u8 packed[19] = {};
    for (std::size_t i = 0; i < digits; ++i) packed[i / 2] |= static_cast<u8>(nibble(t[i]) << (i % 2 == 0 ? 4 : 0));
    if (digits % 2 != 0) packed[digits / 2] |= 0x0F;
    // The rebuilt track must take as many bytes as the card's own. This refuses discretionary data
    // of another size, and also a row of more than 19 bytes, which was cut above.
    if ((digits + 1) / 2 != old) return -3;
    dict::store(TRACK2_DATA_9F6B, packed, old);
    return 0;
}

s32 BuildMagStripeTrack1Data(void) { return -1; }

// Returns -1 only when the command could not be built or exchanged. The card's status goes out in
// pucSw and is for the caller to judge.
s32 PaypassMagStripeCCC(u32 uiLen, const u8* pucData, u32* puiLen, u8* pucBody, u8* pucSw) {
    cmd::Apdu a(0x80, 0x2A, 0x8E, 0x80);
    if (!a.data(pucData, uiLen)) return -1;
    a.le();
    cmd::Answer r;
    if (!cmd::transceive(a, &r)) return -1;
    cmd::deliver(r, puiLen, pucBody, pucSw);
    return 0;
}

// Checks the card's bitmaps and tracks first, then draws the unpredictable number, asks for the
// checksum and rebuilds track 2. The order matters: the number must be in 9F6A before the UDOL is
// built, and the CVC3 and ATC must have arrived before the discretionary data is written.
s32 PaypassMagStripeTrans(void) {
    const s32 punatc = bits(PUNATC_TRACK2_9F66);
    const s32 natc = len(NATC_TRACK2_9F67) > 0 ? val(NATC_TRACK2_9F67)[0] : 0;
    // The marked places less the ATC digits are the places for the unpredictable number: 5 marked
    // and 3 for the ATC leave 2. More than 8 would not fit the eight-digit number, and the CVC3
    // needs at least three places.
    if (punatc < natc || punatc - natc > 8 || bits(PCVC3_TRACK2_9F65) < 3) return EMV_DATA_ERR;
    const s32 nUn = punatc - natc;
    char pan[20], exp[5], disc[kTextMax];
    s32 dl = 0;
    if (GetTrack2ElementData(pan, exp, disc, &dl) != 0) return EMV_DATA_ERR;
    if (dict::present(TRACK1_DATA_56)) {
        if (!dict::present(PCVC3_TRACK1_9F62) || !dict::present(PUNATC_TRACK1_9F63) || !dict::present(NATC_TRACK1_9F64))
            return EMV_DATA_ERR;
        // One unpredictable number serves both tracks, so track 1 must leave the same count of
        // places for it as track 2.
        if (bits(PUNATC_TRACK1_9F63) - val(NATC_TRACK1_9F64)[0] != nUn || bits(PCVC3_TRACK1_9F62) < 3)
            return EMV_DATA_ERR;
        char pan1[20], exp1[5], disc1[kTextMax];
        s32 dl1 = 0;
        if (GetTrack1ElementData(pan1, exp1, disc1, &dl1) != 0) return EMV_DATA_ERR;
        // Both tracks must name the same card and expiry, or the answer could not belong to both.
        if (std::strcmp(pan, pan1) != 0 || std::strcmp(exp, exp1) != 0) return EMV_DATA_ERR;
    }
    char un[9] = "00000000";
    // Only the last nUn digits are random, the others stay 0: with nUn at 2 the text may be
    // "00000047", stored as 00 00 00 47.
    for (s32 i = 8 - nUn; i < 8; ++i) {
        if (!randomDigit(&un[i])) return EMV_CALLBACK_ERR;
    }
    u8 unPacked[4];
    for (int i = 0; i < 4; ++i) unPacked[i] = static_cast<u8>((nibble(un[2 * i]) << 4) | nibble(un[2 * i + 1]));
    dict::store(UN_NUMERIC_9F6A, unPacked, 4);
    if (!dict::present(UDOL_9F69)) {
        // When the card gives no UDOL, the application's default is used; its first byte is the
        // length of the list that follows, and it must lie within the array.
        const u8 n = _gtEmvAppListSelected.ucUdol[0];
        if (n == 0 || n > sizeof _gtEmvAppListSelected.ucUdol - 1 ||
            !dict::store(UDOL_9F69, _gtEmvAppListSelected.ucUdol + 1, n))
            return EMV_DATA_ERR;
    }
    // A UDOL without 9F6A would give a checksum that does not depend on the number just drawn. The
    // search has to come before buildDOL, because the same row is afterwards sent as the command
    // data.
    if (tlv::findInDol(val(UDOL_9F69), len(UDOL_9F69), 0x9F6A) != tlv::DolSearch::Found) return EMV_DATA_ERR;
    if (buildDOL(0x9F69) != 0) return EMV_DATA_ERR;
    u8 body[EMV_CMD_BODY_MAX];
    u32 bodyLen = 0;
    u8 sw[2] = {};
    if (PaypassMagStripeCCC(static_cast<u32>(len(UDOL_9F69)), val(UDOL_9F69), &bodyLen, body, sw) != 0)
        return EMV_EXCHANGE_ERR;
    if (sw[0] != 0x90 || sw[1] != 0x00) return EMV_MS_CCC_SW;
    if (bodyLen == 0 || body[0] != 0x77) return EMV_MS_NOT_77;
    // Emptied so that values from an earlier step cannot stand in for ones the card left out of
    // this answer.
    _gtDataDict[ATC_9F36].len = 0;
    _gtDataDict[CVC3_TRACK2_9F61].len = 0;
    _gtDataDict[CVC3_TRACK1_9F60].len = 0;
    const u8 p = AllSeparateBER_TLV(body, bodyLen);
    if (p != EMV_TLV_OK) return p;
    if (!dict::present(ATC_9F36) || !dict::present(CVC3_TRACK2_9F61)) return EMV_MS_NO_CVC3;
    // The card must answer with a CVC3 for each track it supplied; only the track 1 one depends on
    // track 1 being there.
    if (dict::present(TRACK1_DATA_56) && !dict::present(CVC3_TRACK1_9F60)) return EMV_MS_NO_CVC3;
    if (BuildTrack2DiscretData(disc, dl, nUn) != 0) return EMV_DATA_ERR;
    if (BuildMagStripeTrack2Data(disc, dl) != 0) return EMV_DATA_ERR;
    return 0;
}
}
