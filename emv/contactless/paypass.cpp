// PayPass M/Chip (one GENERATE AC judged here, SDA or CDA) and the AmEx-like EMV mode on the contact
// decision steps.
#include <cstring>

#include "contactless/cl.h"
#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "nalvo/debug.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/errors.h"
#include "steps/decide.h"
#include "steps/oda.h"

// The authentication method of this tap, set by PaypassSelODAMethod and reset to none for a
// refund. PaypassProcGenAC reads it to choose the check after the card's answer.
u8 gPaypassODAFlag;

namespace {
constexpr u8 kOdaNone = 0, kOdaSda = 1, kOdaCda = 2;
constexpr u8 kRefund = 0x20;
// One AFL entry: file 1 (0x08 shifted right by 3), records 1 to 1, none of them in the signed
// data. paypassPrepare uses it to tell the mag-stripe record from the rest.
constexpr u8 kAflFirst[] = {0x08, 0x01, 0x01, 0x00};

bool aip(u8 bit) { return dict::firstByte(AIP_82) & bit; }
bool cap(u8 bit) { return (_gtEmvTermParam.ucTermCapa[2] & bit) != 0; }
// Both sides must support CDA: the card in AIP byte 1, the reader in byte 3 of its capabilities.
bool cdaSupport() { return aip(0x01) && cap(0x08); }

// Leaves response code Z1 and result 0x00. Results are 0x00 declined, 0x40 approved and 0x80
// online.
void decline() {
    cl::setArc('Z', '1');
    _gucTransResult = 0x00;
}
void online() {
    cl::setArc(0x00, 0x00);
    _gucTransResult = 0x80;
}

// CDA over the answer: 0 verified, 1 failed (declined or, for a signed ARQC, online), or the ICC key
// step's failure.
s32 verifyCda() {
    const s32 o = _OfflineDataAuth();
    if (o != 0) return o;
    u8 signedCid = 0;
    // If the CDA bit is already set, the signature is not checked again. signedCid then stays 0,
    // so the outcome is a decline.
    const u8 r = emv::testTvr(emv::TVR_CDA_FAILED) ? 2 : offlineCombineDSV(1, &signedCid);
    if (r == 0) return 0;
    emv::setTvr(emv::TVR_CDA_FAILED);
    // The clear CID did not match, but the signed one asks for an ARQC, so the issuer is left to
    // decide.
    if (r == oda::kCidMismatch && signedCid == 0x80) {
        online();
    } else {
        decline();
    }
    return 1;
}

// SDA after the answer: 1 when it failed (declined), 0 when it passed, or _OfflineDataAuth's failure.
s32 sdaDeclines() {
    const s32 o = _OfflineDataAuth();
    if (o != 0) return o;
    if (!emv::testTvr(emv::TVR_SDA_FAILED)) return 0;
    decline();
    return 1;
}

bool aflStartsWithFirst() {
    return _gtDataDict[AFL_94].len >= 4 && std::memcmp(dict::value(AFL_94), kAflFirst, 4) == 0;
}
}  // namespace

namespace cl {
s32 paypassPrepare(bool emvMode) {
    if (emvMode) {
        // With AFL 08 01 01 00 10 01 02 01, EMV mode keeps 10 01 02 01 and mag-stripe mode keeps
        // 08 01 01 00. An AFL that starts otherwise is left whole in both modes.
        if (aflStartsWithFirst()) {
            u8 afl[252];
            const std::size_t n = static_cast<std::size_t>(_gtDataDict[AFL_94].len) - 4;
            // Copied aside first because the source lies in the very row that is stored to.
            std::memcpy(afl, dict::value(AFL_94) + 4, n);
            dict::store(AFL_94, afl, n);
        }
        return 0;
    }
    if (aflStartsWithFirst()) _gtDataDict[AFL_94].len = 4;
    if (_gtEmvAppListSelected.MagStripeInd != 1) {
        sdkPrintfDebug("Mag/Stripe Mode _gtEmvAppListSelected.MagStripeInd==0\n");
        return EMV_DATA_ERR;
    }
    dict::store(MAG_APP_VER_READER_9F6D, _gtEmvAppListSelected.ucMagStripeVer, 2);
    return 0;
}

// Only presence is tested, and the first missing row ends the check with EMV_DATA_ERR.
s32 paypassCheckRead(bool emvMode) {
    const u8 emvRows[] = {EXP_DATE_5F24, PAN_5A, CDOL1_8C, SDA_TAG_LIST_9F4A};
    const u8 msRows[] = {TRACK2_DATA_9F6B, PUNATC_TRACK2_9F66, PCVC3_TRACK2_9F65, NATC_TRACK2_9F67};
    const u8* rows = emvMode ? emvRows : msRows;
    for (int i = 0; i < 4; ++i) {
        if (!dict::present(rows[i])) {
            if (emvMode) sdkPrintfDebug("M/Chip sdkEmvReadAppData_Check iRet=%d\n", EMV_DATA_ERR);
            return EMV_DATA_ERR;
        }
    }
    return 0;
}

s32 paypassMChip() {
    // The request stays AAC for a refund; other transactions replace it with what TerminalAction
    // decides.
    u8 action = decide::kAac;
    if (_gtEmvTransParam.ucTransType == kRefund) {
        gPaypassODAFlag = kOdaNone;
        const u8 saved = _gtEmvTransParam.ucOption;
        // The option bit is set only for this cardholder verification and then put back, so that
        // it does not reach later steps. The verification's result is not used here.
        _gtEmvTransParam.ucOption |= 0x01;
        _CardholderVerification();
        _gtEmvTransParam.ucOption = saved;
        u8* tvr = _gtDataDict[TVR_95].pContent;
        // Clears the bits for authentication not performed, SDA failed and CDA failed, then sets
        // not performed, as a refund does no authentication: 0x4C becomes 0x88, with the DDA
        // failed bit kept.
        tvr[0] = static_cast<u8>((tvr[0] & 0x3B) | 0x80);
    } else {
        s32 r = _ProcessRestrictions();
        if (r != 0) return r;
        PaypassTerminalRiskManagement();
        r = _CardholderVerification();
        if (r != 0) return r;
        action = TerminalAction();
    }
    return PaypassProcGenAC(action);
}

s32 amexEmvMode() {
    s32 r = _ProcessRestrictions();
    if (r != 0) return r;
    r = _TerminalRiskManagement();
    if (r != 0) return r;
    r = _TerminalAndCardActionAnalysis();
    if (r == 0 && _gucTransResult == 0x80) return FirstGACCdaFailProess();
    // Advice is sent only for a failure other than EMV_FLOW_ERR that is not going online, and only
    // if the card set the advice bit 0x08 in its CID.
    if (r != 0 && r != EMV_FLOW_ERR && _gucTransResult != 0x80 && (dict::firstByte(CID_9F27) & 0x08) != 0)
        _gtEmvCallback.EmvCbAdviceProc();
    return r;
}
}  // namespace cl

extern "C" {
s32 PaypassSelODAMethod(void) {
    // CDA is preferred over SDA. When neither is common to card and reader, the TVR records that
    // no authentication was done.
    if (cdaSupport()) {
        gPaypassODAFlag = kOdaCda;
    } else if (aip(0x40) && cap(0x80)) {
        gPaypassODAFlag = kOdaSda;
    } else {
        gPaypassODAFlag = kOdaNone;
        emv::setTvr(emv::TVR_ODA_NOT_PERFORMED);
    }
    return 0;
}
s32 sdkPaypassSelODAMethod(void) { return PaypassSelODAMethod(); }

s32 sdkPaypassTerminalRiskManagement(void) { return PaypassTerminalRiskManagement(); }

// Builds the CDOL1 data, asks for the cryptogram and sorts the answer by the top bits of the CID:
// 0x80 ARQC, 0x40 TC, below that AAC. A return of 0 means a decision was reached, even a decline;
// it is in _gucTransResult.
s32 PaypassProcGenAC(u8 ucAction) {
    if ((Buildcdol1() & dol::kUnusable) != 0) return EMV_DATA_ERR;
    if (ucAction == decide::kArqc && gPaypassODAFlag == kOdaCda) {
        // No CDA is asked for with an ARQC.
        emv::setTvr(emv::TVR_ODA_NOT_PERFORMED);
        _gucCombineRequ = 0;
    }
    const u8 g = EMVGenerateAC(ucAction, dict::value(CDOL1_8C), static_cast<u32>(_gtDataDict[CDOL1_8C].len), nullptr,
                               nullptr, nullptr, 1);
    if (g == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
    // A higher cryptogram than asked (9F27 as the card sent it): a broken request rule, or an RFU type.
    if (g == EMV_CMD_FCI_RECORD)
        return dict::firstByte(CID_9F27) >= 0xC0 && ucAction != decide::kAac ? EMV_DATA_ERR : EMV_FLOW_ERR;
    if (g == EMV_CMD_SW) return EMV_SW_REFUSED;
    if (g != EMV_CMD_OK) return EMV_GAC_ERR;
    const u8 cid = dict::firstByte(CID_9F27);
    const bool cdaChosen = gPaypassODAFlag == kOdaCda && cdaSupport() && !emv::testTvr(emv::TVR_CDA_FAILED);
    if (cid >= 0xC0) return ucAction == decide::kAac ? EMV_FLOW_ERR : EMV_DATA_ERR;
    if (cid >= 0x80) {
        sdkPrintfDebug("ONLINE_M\n");
        // The card may answer with the cryptogram asked for or a lower one. An ARQC after an AAC
        // request is higher, so it breaks the flow.
        if (ucAction == decide::kAac) return EMV_FLOW_ERR;
        if (gPaypassODAFlag == kOdaSda) {
            const s32 o = sdaDeclines();
            // A positive result means sdaDeclines has already set the decline, so the step itself
            // succeeded; a negative one is a real error.
            if (o != 0) return o < 0 ? o : 0;
        } else if (cdaChosen && _gucCombineRequ != 0) {
            const s32 v = verifyCda();
            if (v != 0) return v == 1 ? 0 : v;
        }
        online();
        return 0;
    }
    if (cid >= 0x40) {
        // A TC is accepted only if one was asked for, and not when the transaction was forced
        // online and the reader can go online.
        if ((_gtEmvTransParam.ucIsForceOnline != 0 && cl::onlineCapable()) || ucAction != decide::kTc)
            return EMV_FLOW_ERR;
        if (gPaypassODAFlag == kOdaSda) {
            const s32 o = sdaDeclines();
            if (o != 0) return o < 0 ? o : 0;
        } else if (cdaChosen) {
            const s32 v = verifyCda();
            if (v != 0) return v == 1 ? 0 : v;
            // A zero from verifyCda is not enough for approval: if the combined step ran and the
            // CDA bit is set, the tap is declined.
            if (emv::testTvr(emv::TVR_CDA_FAILED) && _gucCombineHaveRun != 0) {
                decline();
                return 0;
            }
        }
        cl::setArc('Y', '1');
        _gucTransResult = 0x40;
        return 0;
    }
    // A refund asks for an AAC on purpose, so this answer completes it and counts as approved.
    if (_gtEmvTransParam.ucTransType == kRefund) {
        _gucTransResult = 0x40;
        return 0;
    }
    decline();
    return 0;
}
}
