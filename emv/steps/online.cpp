// Online processing and completion (EMV Book 3, 10.9 and 10.11): the issuer response kept, issuer
// authentication, the scripts around the second GENERATE AC and the final decision.
#include <cstring>

#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/decide.h"
#include "steps/oda.h"

namespace {
using namespace decide;
// This limit counts whole templates, header bytes included, over all the ones joined in a row.
constexpr u32 kScriptRowMax = 255;
// Replaces an absent 9F0D, so every bit of the issuer's default action code then counts as set.
const u8 kOnes[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const u8 kPlaceholder72[3] = {0x72, 0x00, 0x00};

u8 cid() { return dict::firstByte(CID_9F27); }

// Appends a script template to its row; false when the row would pass its 255 bytes.
bool appendScript(u8 row, const u8* obj, u32 n) {
    DataDictEntry& r = _gtDataDict[row];
    // A zero or negative length means an empty row, so the first template lands at the start of
    // the content.
    const u32 have = r.len > 0 ? static_cast<u32>(r.len) : 0;
    // Subtracting from the limit avoids a sum that could overflow on a huge n. With 200 bytes
    // held, 55 more fit and 56 are refused with the row unchanged. The row length must not already
    // be above 255, or the subtraction would wrap.
    if (n > kScriptRowMax - have) return false;
    std::memcpy(r.pContent + have, obj, n);
    r.len = static_cast<s32>(have + n);
    return true;
}

// A template that found no room: recorded as a script not performed, under its identifier when it has one.
void scriptDropped(const u8* obj, u32 n, u32 headLen) {
    emv::setTvr(obj[0] == 0x71 ? emv::TVR_SCRIPT_FAILED_BEFORE_GAC : emv::TVR_SCRIPT_FAILED_AFTER_GAC);
    const u8* v = obj + headLen;
    // The identifier is recognised only as the first object of the template: two tag bytes, a
    // length of 4 and four value bytes, hence the 7. The size test comes first so that v is not
    // read past the template.
    const bool id = n >= headLen + 7 && v[0] == 0x9F && v[1] == 0x18 && v[2] == 0x04;
    GenIssuerResult(0, 0, id ? v + 3 : nullptr);
}

// The length test comes first, so an absent or odd-sized code matches nothing.
bool arcIs(const char* two) { return _gtDataDict[ARC_8A].len == 2 && std::memcmp(dict::value(ARC_8A), two, 2) == 0; }
}  // namespace

extern "C" {
// Succeeds only if a response code arrives, through pcCode or as tag 8A in the response. Both go
// through the same setter, so the 8A is handed over after pcCode. Objects handled before an error
// are not rolled back.
s32 sdkEmvSeparateOnlineResp(const char* pcCode, const u8* pucResp, u32 uiLen) {
    bool code = false;
    if (pcCode != nullptr && pcCode[0] != '\0') {
        if (std::strlen(pcCode) != 2 || sdkEmvSetTLVData(0x8A, reinterpret_cast<const u8*>(pcCode), 2) != 0)
            return EMV_ONLINE_RESP_ERR;
        code = true;
    }
    // A null response counts as empty, and the result then depends on pcCode alone.
    if (pucResp == nullptr) uiLen = 0;
    u32 at = 0;
    while (at < uiLen) {
        // The header decoder reads up to 7 bytes: give it a copy padded past the response's end.
        u8 head[8] = {};
        const u32 left = uiLen - at;
        std::memcpy(head, pucResp + at, left < sizeof head ? left : sizeof head);
        u32 tag = 0, vlen = 0;
        const u8* v = sdkEmvSeparateTLV(head, &tag, &vlen);
        if (v == nullptr) return EMV_ONLINE_RESP_ERR;
        const u32 hl = static_cast<u32>(v - head);
        // A header completed only by the zero padding is longer than what is left and is refused
        // here. Testing hl first keeps left - hl from wrapping in the second test.
        if (hl > left || vlen > left - hl) return EMV_ONLINE_RESP_ERR;
        const u8* obj = pucResp + at;
        const u32 n = hl + vlen;
        const bool last = at + n == uiLen;
        switch (tag) {
            case 0x71:
                if (!appendScript(ISSUER_SCRIPT1_71, obj, n)) scriptDropped(obj, n, hl);
                break;
            case 0x72:
                // In test mode, 72 templates accumulate in the row. Otherwise each 72 rewrites it:
                // one that ends the response is stored whole, any other leaves an empty 72 00 00.
                // Two templates in a row thus end with just the second one stored.
                if (_gtEmvTermParam.ucEmvTest != 0) {
                    if (!appendScript(ISSUER_SCRIPT2_72, obj, n)) scriptDropped(obj, n, hl);
                } else if (last) {
                    _gtDataDict[ISSUER_SCRIPT2_72].len = 0;
                    if (!appendScript(ISSUER_SCRIPT2_72, obj, n)) scriptDropped(obj, n, hl);
                } else {
                    _gtDataDict[ISSUER_SCRIPT2_72].len = 0;
                    appendScript(ISSUER_SCRIPT2_72, kPlaceholder72, sizeof kPlaceholder72);
                }
                break;
            case 0x89:
            case 0x8A:
            case 0x91:
                if (sdkEmvSetTLVData(tag, obj + hl, static_cast<s32>(vlen)) != 0) return EMV_ONLINE_RESP_ERR;
                if (tag == 0x8A) code = true;
                break;
            default:
                break;
        }
        at += n;
    }
    return code ? 0 : EMV_ONLINE_RESP_ERR;
}

// Chooses the cryptogram to request, runs the second GENERATE AC, then decides from the card's
// answer. The return value reports the flow and _gucTransResult the outcome, so an ordinary
// decline still returns 0.
s32 _OnlineProcessing(s32 siHostResult) {
    const bool done = siHostResult == 0 || siHostResult == EMV_ONLINE_DONE;
    u8 requested = kAac;
    if (!done) {
        // Bit 0x08 of the CID is the card's request for an advice. With host type 0 it ends
        // processing here, before any second GENERATE AC.
        if (_gtEmvTermParam.ucHostType == 0 && (cid() & 0x08) != 0) {
            _gucTransResult = EMV_TRANS_DECLINED;
            return EMV_FLOW_ERR;
        }
        const u8* iacDefault = dict::present(IAC_DEFAULT_9F0D) ? dict::value(IAC_DEFAULT_9F0D) : kOnes;
        // Both action codes must give a nonzero result for the offline approval Y3; a zero from
        // either one means Z3 and a request for an AAC.
        if (check_value(iacDefault) == 0 || check_value(_gtEmvAppListSelected.ucTACDefault) == 0) {
            setArc("Z3");
        } else {
            setArc("Y3");
            // This approval is provisional: each path below sets the result again.
            _gucTransResult = EMV_TRANS_APPROVED;
            requested = kTc;
        }
    } else {
        // AIP byte 1 bit 0x04 says the card supports issuer authentication. A failed command only
        // marks the TVR and the flow goes on; the TSI bit records that the step ran, whatever its
        // result.
        if (dict::present(AIP_82) && (dict::value(AIP_82)[0] & 0x04) != 0 && dict::present(ISSUER_AUTH_DATA_91)) {
            if (EMVExternalAuthenticate(dict::value(ISSUER_AUTH_DATA_91),
                                        static_cast<u32>(_gtDataDict[ISSUER_AUTH_DATA_91].len), nullptr) != 0)
                emv::setTvr(emv::TVR_ISSUER_AUTH_FAILED);
            emv::setTsi(emv::TSI_ISSUER_AUTH_PERFORMED);
        }
        IssuertoCardScriptProcessing(1);
        // Any code not listed here or below, such as 05, keeps the AAC chosen at the start.
        if (arcIs("00") || arcIs("10") || arcIs("11")) {
            requested = kTc;
        } else if (arcIs("01") || arcIs("02")) {
            requested = _gtEmvCallback.EmvCbReferProc() == 64 ? kTc : kAac;
        }
    }
    // Fixed before the second GENERATE AC, so TVR changes made after this point do not alter
    // whether the signature is checked.
    const bool cda = cdaBoth() && requested != kAac && _gucCombineRequ == 1 && !emv::testTvr(emv::TVR_CDA_FAILED);
    const s32 g = secondGenerateAc(requested, false);
    if (g != 0) {
        _gucTransResult = EMV_TRANS_DECLINED;
        return g;
    }
    IssuertoCardScriptProcessing(2);
    const u8 c = cid();
    if (ProcReasonAdvice(c) != 0) {
        _gucTransResult = EMV_TRANS_DECLINED;
        return EMV_SERVICE_DENIED;
    }
    // The top two bits hold the cryptogram type. The card may answer a TC request with an AAC, and
    // its answer overrides the host's approval.
    if ((c & 0xC0) != kTc) {
        _gucTransResult = EMV_TRANS_DECLINED;
        return 0;
    }
    if (cda) {
        if (offlineCombineDSV(2, nullptr) != 0) {
            emv::setTvr(emv::TVR_CDA_FAILED);
            _gucTransResult = EMV_TRANS_DECLINED;
            return 0;
        }
    }
    // Even without a signature check in this round, a CDA failure already in the TVR turns the TC
    // into a decline once _gucCombineHaveRun is set.
    _gucTransResult =
        _gucCombineHaveRun != 0 && emv::testTvr(emv::TVR_CDA_FAILED) ? EMV_TRANS_DECLINED : EMV_TRANS_APPROVED;
    return 0;
}

s32 sdkEmvOnlineProcessing(s32 siHostResult, u8* pucTransResult) {
    const s32 r = _OnlineProcessing(siHostResult);
    // The advice callback runs only for a failed flow whose CID has the advice bit; a decline that
    // returned 0 does not reach it.
    if (r != 0 && r != EMV_FLOW_ERR && (cid() & 0x08) != 0) _gtEmvCallback.EmvCbAdviceProc();
    if (pucTransResult != nullptr) *pucTransResult = _gucTransResult;
    return r;
}
}
