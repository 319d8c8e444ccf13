// Initiate application processing (EMV Book 3, 10.1) and read application data (10.2): the EC
// decision, GET PROCESSING OPTIONS with the PDOL data, the AFL walk and the static data.
#include "contact/init.h"

#include <cstring>
#include <initializer_list>

#include "cmd/commands.h"
#include "common/util/convert.h"
#include "data/dict.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/afl.h"
#include "steps/ec.h"
#include "steps/gpo.h"
#include "steps/select.h"
#include "steps/static_data.h"

namespace {
constexpr u16 kSwNotSatisfied = 0x6985;
constexpr u8 kCashback = 0x09;
constexpr u8 kTermCapaSda = 0x80, kTermCapaDda = 0x40;

// 12-digit BCD amounts compare byte by byte like their values.
bool bcdBelow(const u8* a, const u8* b) { return std::memcmp(a, b, 6) < 0; }

u32 be32(const u8* p) { return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3]; }

// Adds six BCD bytes from the last to the first, in place. For 95 + 07 the low digits give 12, so
// 2 with a carry, and the high digits 9 + 0 + 1 give 0 with a carry: 02, and 1 for the next byte.
// A carry out of acc[0] is dropped.
void addBcd(u8* acc, const u8* add) {
    int carry = 0;
    for (int i = 5; i >= 0; --i) {
        int lo = (acc[i] & 0x0F) + (add[i] & 0x0F) + carry;
        carry = lo > 9;
        if (carry) lo -= 10;
        int hi = (acc[i] >> 4) + (add[i] >> 4) + carry;
        carry = hi > 9;
        if (carry) hi -= 10;
        acc[i] = static_cast<u8>((hi << 4) | lo);
    }
}

// Each byte adds two decimal digits: 01 23 45 at the end gives 1, 123, then 12345. Twelve digits
// need the 64-bit accumulator; the return keeps its low 32 bits.
u32 bcdToBinary(const u8* bcd) {
    unsigned long long v = 0;
    for (int i = 0; i < 6; ++i) v = v * 100 + (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
    return static_cast<u32>(v);
}

void ecDecision() {
    u8& ind = _gtEmvTransParam.ucEcTerminalSupportIndicator;
    ind = ec::onlyApp(DF_NAME_84) ? 1 : 0;
    // Without the support indicator, the answer of onlyApp stands and no amount is compared.
    if (IsExistEcSupportIndicator() == 0 || ind != 1) return;
    if (dict::present(EC_TERM_TRANS_LIMIT_9F7B)) {
        // The amount has to be strictly below the limit; an equal amount clears the indicator.
        ind = bcdBelow(_gtEmvTransParam.ucAmountAuth, dict::value(EC_TERM_TRANS_LIMIT_9F7B)) ? 1 : 0;
    } else {
        // With no limit present, the binary amount is held against the floor limit instead, so tag
        // 81 must already match the BCD amount.
        ind = be32(dict::value(AMOUNT_AUTH_BIN_81)) < be32(dict::value(FLOOR_LIMIT_9F1B)) ? 1 : 0;
    }
}

// The payment account reference is all that is taken from SFI 11-30.
s32 takePar(const u8* rec, u32 len) {
    const u8* v = rec;
    u32 n = len;
    tlv::Header h{};
    // A template 70 that fits the record is opened; otherwise the bytes are searched as they are.
    // Finding no 9F24 is not an error and returns 0.
    if (len > 0 && rec[0] == 0x70 && tlv::decodeHeader(rec, len, &h) && h.len <= len - h.headLen) {
        v = rec + h.headLen;
        n = h.len;
    }
    s32 r = 0;
    tlv::walk(v, n, [&](const tlv::Header& o, const u8* val) {
        if (o.tag != 0x9F24) return true;
        r = sdkEmvSetTLVData(0x9F24, val, static_cast<s32>(o.len)) == 0 ? 0 : EMV_DATA_ERR;
        return false;
    });
    return r;
}

s32 readOne(u8 sfiByte, u8 record, bool forAuth, bool lastOfAll) {
    // The SFI sits in the upper five bits of the AFL byte: 0x0C gives 1.
    const u8 sfi = sfiByte >> 3;
    u8 rec[EMV_CMD_BODY_MAX];
    u32 len = 0;
    const s32 r = afl::readRecord(sfiByte, record, lastOfAll, rec, &len);
    if (r != 0) return r;
    if (sfi <= 10) {
        tlv::Header h{};
        // The record must be exactly one TLV object; bytes behind it are an error.
        if (!tlv::decodeHeader(rec, len, &h) || h.headLen + h.len != len) return EMV_DATA_ERR;
        _gtDataDict[RECORD_TEMPLATE_70].len = 0;
        if (AllSeparateBER_TLV(rec, len) != EMV_TLV_OK) return EMV_DATA_ERR;
        // For SFI 1 to 10 the template's tag and length stay out of the authenticated data; for
        // the higher SFIs below, the whole record goes in. Mixing these up breaks the issuer's
        // signature check.
        if (forAuth) oda::appendStatic(rec + h.headLen, h.len);
    } else {
        const s32 p = takePar(rec, len);
        if (p != 0) return p;
        if (forAuth) {
            if (len > 0 && rec[0] == 0x70) {
                oda::appendStatic(rec, len);
            } else {
                // EMV Book 3, 10.3: such a record fails offline data authentication.
                emv::setTsi(emv::TSI_ODA_PERFORMED);
                oda::markStaticDataUnusable();
            }
        }
    }
    return 0;
}

void adjustCapabilities() {
    u8& capa = _gtEmvTermParam.ucTermCapa[2];
    const u8 type = _gtEmvTermParam.ucTermType;
    // Must run before the bits are added below. A value under 0x40 has neither the SDA nor the DDA
    // bit: type 0x25 with 0x08 sets the TVR bit here, and only then becomes 0x88.
    if ((type == 0x11 || type == 0x21 || (type & 0x04) != 0) && capa < 0x40) emv::setTvr(emv::TVR_ODA_NOT_PERFORMED);
    // DDA brings SDA with it, so 0x48 becomes 0xC8. The change is made in _gtEmvTermParam itself
    // and outlives this call.
    if ((capa & kTermCapaDda) != 0) capa |= kTermCapaSda;
    const u8 low = type & 0x0F;
    if (low == 2 || low == 3 || low == 5 || low == 6) capa |= kTermCapaSda;
}

void cashback() {
    if (_gtEmvTransParam.ucTransType != kCashback || _gtDataDict[AUC_9F07].len < 2) return;
    // Above 0x3F means that at least one of the two top bits, which allow domestic and
    // international cashback, is set.
    if (dict::value(AUC_9F07)[1] <= 0x3F) return;
    // The authorised amount is overwritten with the sum, so a second call in the same transaction
    // would add the cashback again.
    addBcd(_gtEmvTransParam.ucAmountAuth, _gtEmvTransParam.ucAmountOther);
    const u32 v = bcdToBinary(_gtEmvTransParam.ucAmountAuth);
    // Tag 81 is the same amount in binary, big-endian, and has to follow the BCD change.
    u8* b = _gtDataDict[AMOUNT_AUTH_BIN_81].pContent;
    b[0] = static_cast<u8>(v >> 24);
    b[1] = static_cast<u8>(v >> 16);
    b[2] = static_cast<u8>(v >> 8);
    b[3] = static_cast<u8>(v);
}

// Hex digits of a BCD-like value, trailing F removed (never the first), into out of 2 * len + 1.
void digits(const u8* v, std::size_t len, char* out) {
    util::toHex(v, len, out);
    std::size_t n = 2 * len;
    while (n > 1 && out[n - 1] == 'F') --n;
    out[n] = '\0';
}
}  // namespace

extern "C" {
s32 _AppInit(void) {
    // TVR and TSI start from zero here, so bits set before this call are lost.
    std::memset(_gtDataDict[TVR_95].pContent, 0, 5);
    std::memset(_gtDataDict[TSI_9B].pContent, 0, 2);
    _gucLanguageSelected = 0;
    ecDecision();
    // The PDOL may ask for 9F37, so the random number and its length have to be in place before
    // buildDOL.
    if (_gtEmvCallback.EmvCbGetRand(_gtDataDict[UN_9F37].pContent, 4) != 0) return EMV_CALLBACK_ERR;
    _gtDataDict[UN_9F37].len = 4;
    if (buildDOL(0x9F38) != 0) return EMV_DATA_ERR;
    u8 data[gpo::kDataMax];
    std::size_t at = 0;
    if (!gpo::pdolData(data, &at)) return EMV_DATA_ERR;
    u8 s[2] = {};
    const u8 r = EMVGetProcessingOptions(data, static_cast<u32>(at), nullptr, nullptr, s);
    if (r == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
    if (r == EMV_CMD_SW) return EMV_SW_REFUSED;
    if (r != EMV_CMD_OK) return EMV_DATA_ERR;
    // This status word arrives with EMV_CMD_OK and is told apart by s alone. The application
    // leaves the candidate list, and the return value asks the caller to select again.
    if (((s[0] << 8) | s[1]) == kSwNotSatisfied) {
        sel::showHint(sel::kTryAgain);
        DeleteFromtSortAppList(_gucSelectApp);
        return init::kRetryFinalSelect;
    }
    return 0;
}

s32 _ReadAppData(void) {
    if (!dict::present(AFL_94)) return EMV_DATA_ERR;
    // Records are read in AFL order, which is also the order in which readOne appends static data.
    // The first failure ends the walk.
    const s32 read = afl::eachRecord(dict::value(AFL_94), static_cast<std::size_t>(_gtDataDict[AFL_94].len), readOne);
    if (read != 0) return read;
    // An EC transaction goes on only if the records brought 9F74; then both GET DATA reads must
    // succeed. Without 9F74 the indicator is cleared and the transaction continues as an ordinary
    // one.
    if (_gtEmvTransParam.ucTransKernalType == 0 && _gtEmvTransParam.ucEcTerminalSupportIndicator == 1) {
        if (dict::present(EC_ISSUER_AUTH_CODE_9F74)) {
            s32 r = EmvGetData(0x9F, 0x79, nullptr, nullptr, nullptr);
            if (r != 0) return r;
            r = EmvGetData(0x9F, 0x6D, nullptr, nullptr, nullptr);
            if (r != 0) return r;
        } else {
            _gtEmvTransParam.ucEcTerminalSupportIndicator = 0;
        }
    }
    // The AIP belongs behind the last record in the static data, so this has to follow the AFL
    // walk.
    if (dict::present(SDA_TAG_LIST_9F4A) && dict::present(AIP_82)) oda::appendStatic(dict::value(AIP_82), 2);
    if (_gtEmvTransParam.ucTransKernalType == 0) {
        // These four must have come from the card when ucTransKernalType is 0; other values skip
        // the check.
        for (u8 row : {PAN_5A, EXP_DATE_5F24, CDOL1_8C, CDOL2_8D}) {
            if (!dict::present(row)) return EMV_DATA_ERR;
        }
    }
    TruncatePad(PAN_5A);
    adjustCapabilities();
    // Runs after the records are read because it depends on 9F07, which they supply.
    cashback();
    return 0;
}

// Returns 0 for a match and 1 for a mismatch or a null pointer. Comparing the lengths too keeps a
// PAN that merely begins like the track from matching: "6222=25" matches "6222" but not "62221".
u8 MatchTrack2AndPan(const char* pcTrack2, const char* pcPan) {
    if (pcTrack2 == nullptr || pcPan == nullptr) return 1;
    std::size_t n = 0;
    while (pcTrack2[n] != '\0' && pcTrack2[n] != '=' && n < 19) ++n;
    return std::strlen(pcPan) == n && std::strncmp(pcTrack2, pcPan, n) == 0 ? 0 : 1;
}

// With both tags present the two numbers must agree; with 5A alone the track stays empty; with 57
// alone the PAN is cut out of the track. With neither, it returns 0 and two empty strings.
s32 sdkEmvGetTrack2AndPAN(char* pcTrack2, char* pcPan) {
    if (pcTrack2 == nullptr || pcPan == nullptr) return EMV_DATA_ERR;
    pcTrack2[0] = '\0';
    pcPan[0] = '\0';
    const bool t2 = dict::present(TRACK2_EQU_57), pan = dict::present(PAN_5A);
    if (t2) {
        digits(dict::value(TRACK2_EQU_57), static_cast<std::size_t>(_gtDataDict[TRACK2_EQU_57].len), pcTrack2);
        // Only the first D is the separator, and it becomes the '=' that the comparison and the
        // cut below look for.
        char* d = std::strchr(pcTrack2, 'D');
        if (d != nullptr) *d = '=';
    }
    if (pan) digits(dict::value(PAN_5A), static_cast<std::size_t>(_gtDataDict[PAN_5A].len), pcPan);
    if (t2 && pan) return MatchTrack2AndPan(pcTrack2, pcPan) == 0 ? 0 : EMV_PAN_TRACK2;
    if (!t2) return 0;
    if (pan) return 0;
    std::size_t n = 0;
    while (n < 20 && pcTrack2[n] != '\0' && pcTrack2[n] != '=') ++n;
    // Accepts 13 to 19 digits closed by '='. Counting up to 20 lets a number that is too long show
    // itself instead of being cut to 19.
    if (pcTrack2[0] == '=' || n >= 20 || pcTrack2[n] != '=' || n < 13 || n > 19) return EMV_DATA_ERR;
    // n is at most 19 here, so pcPan needs room for 20 characters with the terminator.
    std::memcpy(pcPan, pcTrack2, n);
    pcPan[n] = '\0';
    return 0;
}
}
