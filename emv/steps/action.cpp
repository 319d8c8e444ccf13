// Terminal and card action analysis (EMV Book 3, 10.7 and 10.8): the action codes against the TVR, the
// first GENERATE AC with CDA, and the card's answer turned into 8A and the transaction result.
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
constexpr u8 kKernelPayPass = 2;
const u8 kZeros[5] = {0, 0, 0, 0, 0};
const u8 kOnes[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// An absent issuer code falls back to the caller's constant: kZeros denies nothing, while kOnes
// matches any TVR bit that is set, so a missing online or default code is the strictest one.
const u8* iac(u8 row, const u8* absent) { return dict::present(row) ? dict::value(row) : absent; }

bool onlineCapable() {
    const u8 low = _gtEmvTermParam.ucTermType & 0x0F;
    return low == 1 || low == 2 || low == 4 || low == 5;
}

bool cdaFailed() { return emv::testTvr(emv::TVR_CDA_FAILED); }

// The conditions under which EMVGenerateAC sets the CDA bit.
bool cdaAsked(u8 requested) { return cdaBoth() && requested != kAac && _gucCombineRequ == 1 && !cdaFailed(); }

u8 cid() { return dict::firstByte(CID_9F27); }

s32 gacResult(u8 r) {
    if (r == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
    if (r == EMV_CMD_SW) return EMV_SW_REFUSED;
    return EMV_GAC_ERR;
}

// The EC purse: the balance left after this amount, signed (an amount above the balance is negative).
s64 ecBalanceAfter() {
    // Both amounts are made signed before the subtraction: a balance of 3000 less 5000 gives
    // -2000, where unsigned arithmetic would wrap to a huge purse.
    return static_cast<s64>(bcdAmount(dict::value(EC_BALANCE_9F79))) -
           static_cast<s64>(bcdAmount(_gtEmvTransParam.ucAmountAuth));
}
}  // namespace

namespace decide {
s32 secondGenerateAc(u8 requested, bool strict) {
    // BuildTDOL runs first because a CDOL2 may ask for the hash made through the TDOL; the data
    // sent is then taken from the same row that buildDOL has filled.
    BuildTDOL(2);
    if ((buildDOL(0x8D) & dol::kUnusable) != 0) return EMV_DATA_ERR;
    const u8 r = EMVGenerateAC(requested, dict::value(CDOL2_8D), static_cast<u32>(_gtDataDict[CDOL2_8D].len), nullptr,
                               nullptr, nullptr, strict ? 1 : 0);
    return r == EMV_CMD_OK ? 0 : gacResult(r);
}
}  // namespace decide

extern "C" {
// Gives 0 when the action code and the TVR share a set bit and 1 when they share none: TVR byte
// 0x48 against 0x08 gives 0. Callers therefore read 0 as a hit.
u8 check_value(const u8* pucActionCode) {
    const u8* tvr = dict::value(TVR_95);
    for (int i = 0; i < 5; ++i) {
        if ((tvr[i] & pucActionCode[i]) != 0) return 0;
    }
    return 1;
}

u8 TerminalAction(void) {
    _gtDataDict[ARC_8A].len = 2;
    BuildTDOL(1);
    const EmvAppListRec& app = _gtEmvAppListSelected;
    // A forced online transaction returns ahead of the action codes, so even a denial match does
    // not stop it.
    if (_gtEmvTransParam.ucIsForceOnline != 0 && onlineCapable()) {
        emv::setTvr(emv::TVR_MERCHANT_FORCED_ONLINE);
        return kArqc;
    }
    if (check_value(iac(IAC_DENIAL_9F0E, kZeros)) == 0 || check_value(app.ucTACDenial) == 0) {
        setArc("Z1");
        // An AAC carries no CDA signature, so the planned CDA cannot take place; the bit is set
        // after the codes were compared and does not influence them.
        if (_gtEmvTransParam.ucTransKernalType != kKernelPayPass && cdaBoth()) emv::setTvr(emv::TVR_ODA_NOT_PERFORMED);
        return kAac;
    }
    if (onlineCapable()) {
        if (check_value(iac(IAC_ONLINE_9F0F, kOnes)) == 0 || check_value(app.ucTACOnline) == 0) return kArqc;
        setArc("Y1");
        return kTc;
    }
    if (check_value(iac(IAC_DEFAULT_9F0D, kOnes)) == 0 || check_value(app.ucTACDefault) == 0) {
        setArc("Z1");
        return kAac;
    }
    setArc("Y1");
    return kTc;
}

void CardActionAnalysis(void) {
    emv::setTsi(emv::TSI_CARD_RISK_MGMT_PERFORMED);
    if (cdaBoth() && DolGetByTag(CDOL2_8D, 0x9F37) != 0) {
        // Both marks together make the later steps skip the signature check and decline a TC, and
        // they let FirstGACCdaFailProess turn an ARQC into a decline.
        _gucCombineHaveRun = 1;
        emv::setTvr(emv::TVR_CDA_FAILED);
        emv::setTsi(emv::TSI_ODA_PERFORMED);
    }
}

// Looks at the three reason bits alone: 0x09 gives reason 1 and EMV_SERVICE_DENIED, while 0x02 or
// 0x00 gives 0.
s32 ProcReasonAdvice(u8 ucCid) { return (ucCid & 0x07) == 0x01 ? EMV_SERVICE_DENIED : 0; }

s32 _TerminalAndCardActionAnalysis(void) {
    u8 requested = TerminalAction();
    const bool online = onlineCapable();
    if (_gtEmvTransParam.ucEcTerminalSupportIndicator != 0 && requested != kAac && dict::present(EC_BALANCE_9F79) &&
        dict::present(EC_RESET_THRESHOLD_9F6D)) {
        const s64 left = ecBalanceAfter();
        // With a balance of 5000, an amount of 4500 and a threshold of 1000, 500 is left: a
        // terminal that can go online asks for an ARQC, an offline-only one keeps its TC request.
        if (left < static_cast<s64>(bcdAmount(dict::value(EC_RESET_THRESHOLD_9F6D)))) {
            if (online) {
                // Flag 1 makes OnlinePINProcessing store a PIN without setting the TVR bit for it;
                // ARQC is requested whatever it returns.
                OnlinePINProcessing(1);
                requested = kArqc;
            } else if (left < 0) {
                // An offline-only terminal cannot approve more than the purse holds.
                setArc("Z1");
                requested = kAac;
            }
        }
    }
    // The TSI bit is set before CDOL1 is filled, so a CDOL1 that lists the TSI sends the card the
    // updated value.
    if (cdaAsked(requested)) emv::setTsi(emv::TSI_ODA_PERFORMED);
    const bool cda = cdaAsked(requested);
    if ((Buildcdol1() & dol::kUnusable) != 0) return EMV_DATA_ERR;
    const u8 g = EMVGenerateAC(requested, dict::value(CDOL1_8C), static_cast<u32>(_gtDataDict[CDOL1_8C].len), nullptr,
                               nullptr, nullptr, 1);
    if (g != EMV_CMD_OK) {
        _gucTransResult = EMV_TRANS_DECLINED;
        return gacResult(g);
    }
    CardActionAnalysis();
    const u8 c = cid();
    if (ProcReasonAdvice(c) != 0) {
        _gucTransResult = EMV_TRANS_DECLINED;
        return EMV_SERVICE_DENIED;
    }
    const u8 type = c & 0xC0;
    if (type == kTc) {
        if (cda && !cdaFailed()) {
            u8 signedCid = 0;
            const u8 r = offlineCombineDSV(1, &signedCid);
            if (r != 0) {
                emv::setTvr(emv::TVR_CDA_FAILED);
                // The signed CID says ARQC though 9F27 says TC: the result is set to online so
                // that FirstGACCdaFailProess, which sdkEmvTerminalAndCardActionAnalysis calls for
                // that result, asks for an AAC and declines.
                if (r == oda::kCidMismatch && signedCid == kArqc) {
                    std::memset(_gtDataDict[ARC_8A].pContent, 0, 2);
                    _gucTransResult = EMV_TRANS_ONLINE;
                } else {
                    setArc("Z1");
                    _gucTransResult = EMV_TRANS_DECLINED;
                }
                return 0;
            }
        }
        if (_gucCombineHaveRun != 0 && cdaFailed()) {
            setArc("Z1");
            _gucTransResult = EMV_TRANS_DECLINED;
        } else {
            setArc("Y1");
            _gucTransResult = EMV_TRANS_APPROVED;
        }
        return 0;
    }
    if (type == kArqc) {
        if (cda && !cdaFailed()) {
            u8 signedCid = 0;
            const u8 r = offlineCombineDSV(1, &signedCid);
            if (r != 0) {
                emv::setTvr(emv::TVR_CDA_FAILED);
                setArc("Z1");
                _gucTransResult = EMV_TRANS_DECLINED;
                // A signed CID other than ARQC ends here as declined. Other failures go on to the
                // online result below, which FirstGACCdaFailProess then turns into an AAC request
                // and a decline.
                if (r == oda::kCidMismatch && signedCid != kArqc) return 0;
            }
        }
        std::memset(_gtDataDict[ARC_8A].pContent, 0, 2);
        _gucTransResult = EMV_TRANS_ONLINE;
        return 0;
    }
    if (type == 0xC0) return EMV_DATA_ERR;
    setArc("Z1");
    _gucTransResult = EMV_TRANS_DECLINED;
    return 0;
}

s32 FirstGACCdaFailProess(void) {
    if (_gucCombineHaveRun == 0 || !cdaFailed()) return 0;
    setArc("Z1");
    _gucCombineRequ = 0;
    const s32 r = secondGenerateAc(kAac, false);
    _gucCombineRequ = 0;
    _gucTransResult = EMV_TRANS_DECLINED;
    if (r != 0) return r;
    return ProcReasonAdvice(cid());
}

s32 sdkEmvTerminalAndCardActionAnalysis(u8* pucTransResult) {
    s32 r = _TerminalAndCardActionAnalysis();
    if (r != EMV_FLOW_ERR) {
        if (r == 0 && _gucTransResult == EMV_TRANS_ONLINE) r = FirstGACCdaFailProess();
        if (r != 0 && _gucTransResult != EMV_TRANS_ONLINE && (cid() & 0x08) != 0) _gtEmvCallback.EmvCbAdviceProc();
    }
    if (pucTransResult != nullptr) *pucTransResult = _gucTransResult;
    return r;
}
}
