// The transaction start and the step API up to offline data authentication.
#include "contact/trans.h"

#include <cstring>

#include "cmd/apdu.h"
#include "cmd/commands.h"
#include "contact/init.h"
#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/decide.h"
#include "steps/dispatch.h"
#include "steps/oda.h"
#include "steps/select.h"
#include "steps/static_data.h"

namespace {
// Starts a transaction and exposes the steps up to offline data authentication as a C API, routing
// them to the contact steps or to the contactless kernels. sdkEmvAppSelect has to come first:
// through trans::start it resets the per-transaction state and records whether the transaction is
// contactless. The later steps take their route from that record. In a contactless transaction a
// kernel type of 0 means that selection found no kernel, and those steps then return
// EMV_KERNEL_UNSUPPORTED.
u8 bcd(u8 b) { return static_cast<u8>((b >> 4) * 10 + (b & 0x0F)); }
bool bcdByte(u8 b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// Takes three BCD bytes in the order YY MM DD. The digits are checked before conversion because
// bcd would quietly turn 0x1A into 20. 24 02 29 passes, since 24 % 4 is 0 and February gets 29
// days; 23 02 29 fails.
bool validDate(const u8* d) {
    if (!bcdByte(d[0]) || !bcdByte(d[1]) || !bcdByte(d[2])) return false;
    const u8 y = bcd(d[0]), m = bcd(d[1]), day = bcd(d[2]);
    static const u8 kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || day < 1) return false;
    const bool leap = y % 4 == 0;  // 2000-2099
    return day <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The contact steps past selection run only for a contact transaction; a contactless one whose entry
// point found no kernel stops here instead of reaching the contact reader.
bool contactless() { return emv::gContactlessTxn; }
}  // namespace

namespace trans {
void start(u8 kernelType) {
    _gucTransResult = 0;
    _gucLanguageSelected = 0;
    _gtEmvTransParam.ucTransKernalType = kernelType;
    // Kept apart from ucTransKernalType because contactless final selection overwrites the type
    // with the chosen kernel, and a 0 there would look like a contact transaction.
    emv::gContactlessTxn = kernelType != EMV_KERNEL_CONTACT;
    dict::startTransaction(emv::gContactlessTxn);
    std::memset(&_gtEmvAppListSelected, 0, sizeof _gtEmvAppListSelected);
    sel::reset();
    oda::resetStaticData();
    oda::resetIccKey();
    gTagData_8C[0] = 0;
    gTagData_8D[0] = 0;
    gTagL3DF32[0] = 0;
    _gucCombineRequ = 1;
    _gucCombineHaveRun = 0;
    _gucCardIsSupportSM = 0;
    _gucIsReadTransLog = 0;
    cmd::markBalanceAbsent();
    decide::reset();
}
}  // namespace trans

extern "C" {
s32 sdkEmvAppSelect(u8 ucKernelType) {
    if (!emv::callbacksComplete()) return EMV_CALLBACK_ERR;
    // From here on the previous transaction's state is gone, even if the date or the parameter
    // checks below refuse. Only the callback check returns with it intact.
    trans::start(ucKernelType);
    if (!validDate(_gtEmvTransParam.ucTransDate)) return EMV_DATE_ERR;
    if (_gtEmvCallback.EmvCbGetCapkNum() <= 0 || _gtEmvCallback.EmvCbGetAppListNum() <= 0) return EMV_NO_PARAM;
    if (ucKernelType != EMV_KERNEL_CONTACT) return emv::cl::appSelect();
    const s32 r = AppSelect();
    if (r != 0) return r;
    if (_gucAppCandidateListNum == 0) return gAppBlockFlag != 0 ? EMV_APP_BLOCKED : EMV_NO_CANDIDATE;
    return FinalSelect();
}

s32 sdkEmvAppInit(void) {
    if (contactless()) return _gtEmvTransParam.ucTransKernalType == 0 ? EMV_KERNEL_UNSUPPORTED : emv::cl::appInit();
    s32 r = _AppInit();
    // Each refusal removed a candidate, so this ends with the list.
    while (r == init::kRetryFinalSelect) {
        const s32 f = FinalSelect();
        if (f != 0) return f;
        r = _AppInit();
    }
    return r;
}

s32 sdkEmvReadAppData(void) {
    s32 r = 0;
    if (contactless()) {
        r = _gtEmvTransParam.ucTransKernalType == 0 ? EMV_KERNEL_UNSUPPORTED : emv::cl::readAppData();
    } else {
        r = _ReadAppData();
    }
    // A decision already taken from the contactless GPO answer must not outlive a failed read.
    if (r != 0) _gucTransResult = 0;
    return r;
}

s32 sdkEmvOfflineDataAuth(void) {
    if (contactless())
        return _gtEmvTransParam.ucTransKernalType == 0 ? EMV_KERNEL_UNSUPPORTED : emv::cl::offlineDataAuth();
    return _OfflineDataAuth();
}

// The caller's buffer must hold 5 bytes.
s32 sdkEmvGetTVR(u8* pucTvr) {
    if (pucTvr == nullptr) return EMV_ARG_ERR;
    std::memcpy(pucTvr, _gtDataDict[TVR_95].pContent, 5);
    return 0;
}

s32 sdkEmvGetTSI(u8* pucTsi) {
    if (pucTsi == nullptr) return EMV_ARG_ERR;
    std::memcpy(pucTsi, _gtDataDict[TSI_9B].pContent, 2);
    return 0;
}

s32 sdkEmvGetData(u8 ucP1, u8 ucP2, u32* puiLen, u8* pucBody, u8* pucSw) {
    return EmvGetData(ucP1, ucP2, puiLen, pucBody, pucSw);
}
}
