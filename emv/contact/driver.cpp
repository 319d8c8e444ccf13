// The whole contact transaction (EmvTrans) over the step API, with the host's two steps (the card
// number's confirmation and the online authorisation) reached through the host record.
#include <cstring>

#include "contact/trans.h"
#include "data/dict.h"
#include "data/params.h"
#include "nalvo/debug.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "steps/ec.h"
#include "steps/select.h"

namespace {
constexpr u8 kOptionSkipCvm = 0x01;  // ucOption: no cardholder verification
// Until a host installs its record, neither question has anyone to answer it.
s32 noConfirmation(const char*) { return EMV_CALLBACK_ERR; }
s32 noAuthorisation() { return EMV_CALLBACK_ERR; }
EmvTransHost gHost = {noConfirmation, noAuthorisation};

// The blocked applications' labels, each followed by CR LF, length first.
void blockedList() {
    // Emptied first, so the early return below leaves a valid empty list.
    gTagL3DF32[0] = 0;
    if (gAppBlockNum > kBlockedMax) return;
    std::size_t n = 0;
    for (u8 i = 0; i < gAppBlockNum; ++i) {
        const AppBlockSlot& s = g_AppBlock[i];
        // One byte of the buffer belongs to the length. A label that does not fit whole ends the
        // list. Nothing is added to aucLabel here, so ucLen has to count the CR LF too.
        if (n + s.ucLen > sizeof gTagL3DF32 - 1) break;
        std::memcpy(gTagL3DF32 + 1 + n, s.aucLabel, s.ucLen);
        n += s.ucLen;
    }
    gTagL3DF32[0] = static_cast<u8>(n);
}

}  // namespace

extern "C" {
void sdkEmvSetTransHost(const EmvTransHost* ptHost) {
    // The record is copied, so the caller's structure may go away afterwards. A null pointer keeps
    // the current record.
    if (ptHost != nullptr) gHost = *ptHost;
}

s32 EmvTrans(u8* pucEcFlag, u8* pucBalance, u8* pucTransResult) {
    // r carries the first failure: every later step is skipped once it is non-zero, yet the
    // outputs at the end are still filled.
    s32 r = sdkEmvAppSelect(EMV_KERNEL_CONTACT);
    char track2[EMV_TRACK2_TEXT_MAX] = {};
    char pan[EMV_PAN_TEXT_MAX] = {};
    if (r == 0) r = sdkEmvAppInit();
    if (r == 0) r = sdkEmvReadAppData();
    if (r == 0) r = sdkEmvGetTrack2AndPAN(track2, pan);
    if (r == 0) r = gHost.ConfirmCardNo != nullptr ? gHost.ConfirmCardNo(pan) : EMV_CALLBACK_ERR;
    // The simple flow ends once the card number is confirmed, with the output parameters and the
    // blocked list left unwritten.
    if (r == 0 && _gtEmvTransParam.ucIsSimpleFlow != 0) return 0;
    if (r == 0) r = sdkEmvOfflineDataAuth();
    if (r == 0) r = sdkEmvProcessRestrictions();
    if (r == 0 && (_gtEmvTransParam.ucOption & kOptionSkipCvm) == 0) r = sdkEmvCardholderVerification();
    if (r == 0) r = sdkEmvTerminalRiskManagement();
    // This local copy only steers the online branch; the caller is given _gucTransResult.
    u8 result = EMV_TRANS_DECLINED;
    if (r == 0) r = sdkEmvTerminalAndCardActionAnalysis(&result);
    if (r == 0 && result == EMV_TRANS_ONLINE) {
        // No host is asked on this path: the result is set to declined, and the return code tells
        // a forced online request from an ordinary one.
        if (ec::onlyApp(ADF_NAME_4F)) {
            _gucTransResult = EMV_TRANS_DECLINED;
            r = _gtEmvTransParam.ucIsForceOnline != 0 ? EMV_EC_FORCED : EMV_EC_ONLINE;
        } else {
            // Cleared before the host is called, so *pucEcFlag reports 0 for a transaction that
            // took this path.
            _gtEmvTransParam.ucEcTerminalSupportIndicator = 0;
            const s32 host = gHost.OnlineProc != nullptr ? gHost.OnlineProc() : EMV_CALLBACK_ERR;
            // A host error does not end the transaction here; it is handed on as an input to
            // online processing.
            r = sdkEmvOnlineProcessing(host, &result);
            if (r == 0 &&
                (emv::testTvr(emv::TVR_SCRIPT_FAILED_BEFORE_GAC) || emv::testTvr(emv::TVR_SCRIPT_FAILED_AFTER_GAC))) {
                // A failed issuer script turns the result into a decline while r stays 0, so
                // callers must look at the result as well as the return value.
                _gucTransResult = EMV_TRANS_DECLINED;
                sdkPrintfDebug("Script Processing fail.\n");
            }
        }
    }
    if (pucEcFlag != nullptr) *pucEcFlag = _gtEmvTransParam.ucEcTerminalSupportIndicator == 1 ? 1 : 0;
    if (pucBalance != nullptr) sdkEmvGetBalance(pucBalance);
    blockedList();
    if (pucTransResult != nullptr) *pucTransResult = _gucTransResult;
    return r;
}
}
