// skdEmvQTrans: one tap from the entry point to the outcome, with the re-presentation loop of the
// anti-tear record bounded in attempts and time.
#include <cstring>

#include "cmd/commands.h"
#include "contactless/cl.h"
#include "data/dict.h"
#include "data/params.h"
#include "nalvo/debug.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "platform/platform.h"
#include "steps/dispatch.h"
#include "steps/ec.h"

namespace {
constexpr u8 kNoBalance[6] = {0x01, 0, 0, 0, 0, 0};
constexpr u8 kCtqOnlineIfExpired = 0x08;  // CTQ byte 1: an expired application goes online
constexpr u8 kAipEmvMode = 0x80;          // AIP byte 2: the card supports the EMV mode

s32 appSelect() {
    // The card coming back to a torn transaction continues it; any other selection starts one.
    if (QPboc_FangbaFlag() != 0) {
        cl::resetPresentation();
    } else {
        cl::resetTransaction();
    }
    const s32 r = Entry_AppSlt();
    if (r != 0) return r;
    s32 f = Entry_FinalSelect();
    while (f == cl::kNextCandidate) f = Entry_FinalSelect();
    return f;
}

s32 appInit() {
    s32 r = QPboc_AppInit();
    while (r == cl::kNextCandidate) {
        s32 f = Entry_FinalSelect();
        while (f == cl::kNextCandidate) f = Entry_FinalSelect();
        r = f != 0 ? f : QPboc_AppInit();
    }
    // A failed initiation is a decline, whatever the card's GPO answer already said.
    if (r != 0) {
        _gucTransResult = EMV_TRANS_DECLINED;
        return r;
    }
    // The once-per-transaction look-up the record checks would make, done as soon as the GPO approved.
    if (cl::quickKernel() && _gucTransResult == EMV_TRANS_APPROVED) return cl::exceptionCheck();
    return 0;
}

const emv::cl::Kernels kKernels{appSelect, appInit, cl::readAppData, cl::offlineDataAuth};
// Installed with the first contactless call and at load, so the step API reaches the kernels too.
struct Installer {
    Installer() { emv::cl::install(&kKernels); }
} gInstaller;

// The re-presentation window runs on the platform's clock, so tests can cross it on the test clock.
u32 nowMs() { return static_cast<u32>(platform::monotonicMs()); }

// The byte argument is a zero-based index and must be 0 or 1. A CTQ that is not exactly two bytes
// long reads as having no bits set.
bool ctqBit(u8 byte, u8 bit) { return _gtDataDict[CTQ_9F6C].len == 2 && (dict::value(CTQ_9F6C)[byte] & bit) != 0; }

s32 finish(s32 r, u8* balance, u8* result, u8* cvmType) {
    if (cl::testMode() && r == EMV_APP_EXPIRED && ctqBit(0, kCtqOnlineIfExpired)) _gucTransResult = EMV_TRANS_ONLINE;
    const u8 cvm = static_cast<u8>(QPboc_GetCVMType());
    // A decision resting on bytes the card did not send is a decline.
    if (cl::gShortCardData) {
        _gucTransResult = EMV_TRANS_DECLINED;
        if (r == 0) r = EMV_GAC_ERR;
    }
    if (_gucTransResult == EMV_TRANS_APPROVED) {
        cl::setArc('Y', '1');
    } else if (_gucTransResult == EMV_TRANS_ONLINE) {
        // Online: the issuer's answer brings the response code; "Y1" would claim an offline approval.
        if (ec::onlyApp(ADF_NAME_4F)) {
            cl::setArc('Z', '1');
            _gucTransResult = EMV_TRANS_DECLINED;
            if (r == 0) r = EMV_EC_ONLINE;
        } else {
            cl::setArc(0x00, 0x00);
        }
    } else {
        cl::setArc('Z', '1');
    }
    if (result != nullptr) *result = _gucTransResult;
    // A tap that failed as a decline leaves no cardholder verification to perform.
    if (cvmType != nullptr) *cvmType = r != 0 && _gucTransResult == EMV_TRANS_DECLINED ? 0 : cvm;
    if (cl::kernel() != EMV_CL_KERNEL_PAYPASS) {
        std::memset(_gtDataDict[TVR_95].pContent, 0, 5);
        std::memset(_gtDataDict[TSI_9B].pContent, 0, 2);
    }
    if (_gtDataDict[AVAIL_OFFLINE_AMT_9F5D].len == 6) {
        std::memcpy(_gucBalance, dict::value(AVAIL_OFFLINE_AMT_9F5D), 6);
    } else {
        std::memcpy(_gucBalance, kNoBalance, 6);
    }
    if (balance != nullptr) std::memcpy(balance, _gucBalance, 6);
    return r;
}

bool emvMode() { return _gtDataDict[AIP_82].len >= 2 && (dict::value(AIP_82)[1] & kAipEmvMode) != 0; }

// After a successful read: the kernel's authentication and decision.
s32 decide(bool restored) {
    _gtEmvCallback.EmvCbControlLedAndBeep(0);
    // The saved record goes into the EMV core first, since the next call clears it.
    QPboc_SetFangbaIntoEmvCore();
    QPboc_ClearFangba();
    s32 r = 0;
    const bool paypass = cl::kernel() == EMV_CL_KERNEL_PAYPASS;
    if (paypass) {
        if (emvMode()) r = PaypassSelODAMethod();
    } else {
        // A restored tap is approved only on the signature it was made with.
        r = restored ? cl::offlineDataAuth() : sdkEmvOfflineDataAuth();
    }
    // This runs before r is tested, so the second signal is given after a failed authentication as
    // well.
    _gtEmvCallback.EmvCbControlLedAndBeep(1);
    if (r != 0) return r;
    if (paypass) return emvMode() ? cl::paypassMChip() : cl::paypassMagStripe();
    if (cl::kernel() == EMV_CL_KERNEL_AMEX && emvMode()) return cl::amexEmvMode();
    // The remaining kernels add no decision of their own: _gucTransResult stands as the earlier
    // steps left it.
    return 0;
}
}  // namespace

extern "C" {
s32 skdEmvQTrans(u8* pucBalance, u8* pucTransResult, u8* pucCvmType) {
    emv::cl::install(&kKernels);
    if (pucBalance != nullptr) std::memset(pucBalance, 0, 6);
    if (pucTransResult != nullptr) *pucTransResult = 0;
    if (pucCvmType != nullptr) *pucCvmType = 0;
    cl::resetTransaction();
    if (_gtEmvTransParam.ucTransKernalType != EMV_KERNEL_ENTRY_POINT) return EMV_KERNEL_UNSUPPORTED;
    QPboc_ClearFangba();
    u32 tornAt = 0;
    int attempts = 0;
    for (;;) {
        s32 r = 0;
        if (QPboc_FangbaFlag() == 0) {
            r = sdkEmvAppSelect(EMV_KERNEL_ENTRY_POINT);
            if (r == 0) r = sdkEmvAppInit();
            if (pucTransResult != nullptr) *pucTransResult = _gucTransResult;
            if (r != 0) return finish(r, pucBalance, pucTransResult, pucCvmType);
        } else {
            // The card left during the last record: ask for it again, but not for ever.
            if (attempts == 0) tornAt = nowMs();
            if (++attempts > EMV_CL_TEAR_ATTEMPTS_MAX || nowMs() - tornAt > EMV_CL_TEAR_WINDOW_MS) {
                sdkPrintfDebug("re-presentation abandoned after %d attempts\n", attempts - 1);
                QPboc_ClearFangba();
                _gucTransResult = EMV_TRANS_DECLINED;
                return finish(EMV_PIN_ERR, pucBalance, pucTransResult, pucCvmType);
            }
            const s32 s = _gtEmvCallback.EmvCbReSwipeCard();
            if (s == EMV_PIN_ERR || s == EMV_HOST_GAVE_UP) {
                QPboc_ClearFangba();
                _gucTransResult = EMV_TRANS_DECLINED;
                return finish(s, pucBalance, pucTransResult, pucCvmType);
            }
            r = sdkEmvAppSelect(EMV_KERNEL_ENTRY_POINT);
            if (r != 0) return finish(r, pucBalance, pucTransResult, pucCvmType);
            if (QPboc_FangbaEffect_ICCIsOrg1() != 0) continue;
        }
        if (cl::kernel() == EMV_CL_KERNEL_PAYPASS) {
            r = cl::paypassPrepare(emvMode());
            if (r != 0) return finish(r, pucBalance, pucTransResult, pucCvmType);
        }
        r = sdkEmvReadAppData();
        bool restored = false;
        if (r != 0) {
            _gucTransResult = EMV_TRANS_DECLINED;
            if (r == EMV_TEAR_OTHER_CARD) continue;
            if (r == EMV_TEAR_NOT_DONE) {
                QPboc_ClearFangba();
                continue;
            }
            if (r != EMV_TEAR_DONE) {
                if (QPboc_FangbaFlag() != 0) continue;
                return finish(r, pucBalance, pucTransResult, pucCvmType);
            }
            // The card finished the torn transaction: its saved decision is judged again below.
            restored = true;
            _gucTransResult = EMV_TRANS_APPROVED;
        }
        if (cl::kernel() == EMV_CL_KERNEL_PAYPASS) {
            r = cl::paypassCheckRead(emvMode());
            if (r != 0) return finish(r, pucBalance, pucTransResult, pucCvmType);
        }
        if (pucTransResult != nullptr) *pucTransResult = _gucTransResult;
        if (cl::testMode() && _gucTransResult != EMV_TRANS_APPROVED)
            return finish(0, pucBalance, pucTransResult, pucCvmType);
        r = decide(restored);
        return finish(r, pucBalance, pucTransResult, pucCvmType);
    }
}
}
