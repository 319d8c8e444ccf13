// Terminal, transaction and selected-application records, the callback table and the transaction result.
#include "data/params.h"

#include <cstddef>
#include <cstring>

#include "data/dict.h"

// Holds the records that the rest of the kernel reads directly as globals and that the host
// reaches through the sdk functions. The getters hand out pointers to the live records, so a write
// through them takes effect at once. TVR and TSI have no storage here: their bits live in the
// dictionary rows for 95 and 9B.
EmvTermParam _gtEmvTermParam;
EmvTransParam _gtEmvTransParam;
EmvAppListRec _gtEmvAppListSelected;
EmvCallback _gtEmvCallback;
u8 _gucTransResult;

// The layouts the host bridge and the store rely on.
static_assert(sizeof(EmvTermParam) == 120);
static_assert(offsetof(EmvTermParam, ucMerchantNameLocation) == 25);
static_assert(offsetof(EmvTermParam, ucTranCurrCode) == 103);
static_assert(offsetof(EmvTermParam, ucPrintfDebugInfo) == 115);
static_assert(offsetof(EmvTermParam, ucNativeNfcActive) == 119);
static_assert(sizeof(EmvTransParam) == 32);
static_assert(offsetof(EmvTransParam, ucTransDate) == 13);
static_assert(offsetof(EmvTransParam, ucAmountAuth) == 19);
static_assert(offsetof(EmvTransParam, ucTransType) == 31);
static_assert(sizeof(EmvCallback) == EMV_CALLBACK_SLOTS * sizeof(void (*)()));

namespace emv {
namespace {
// Neither the row's length nor bit.byte is checked, so the row needs a buffer that covers the
// byte; TVR_DEFAULT_TDOL_USED, for example, touches the fifth byte of 95.
u8* verifByte(u8 row, VerifBit bit) { return _gtDataDict[row].pContent + bit.byte; }
}  // namespace

void setTvr(VerifBit bit) { *verifByte(TVR_95, bit) |= bit.mask; }
void setTsi(VerifBit bit) { *verifByte(TSI_9B, bit) |= bit.mask; }
bool testTvr(VerifBit bit) { return (*verifByte(TVR_95, bit) & bit.mask) != 0; }
bool testTsi(VerifBit bit) { return (*verifByte(TSI_9B, bit) & bit.mask) != 0; }

bool callbacksComplete() {
    void (*slots[EMV_CALLBACK_SLOTS])();
    // Reads the table as a plain array of function pointers, which works because the size
    // assertion above rules out extra fields or padding.
    std::memcpy(slots, &_gtEmvCallback, sizeof slots);
    for (auto* slot : slots) {
        if (slot == nullptr) return false;
    }
    return true;
}
}  // namespace emv

extern "C" {
EmvTermParam* sdkEmvGetTermParam(void) { return &_gtEmvTermParam; }
EmvTransParam* sdkEmvGetTransParam(void) { return &_gtEmvTransParam; }
void sdkEmvSetCallBackFunc(const EmvCallback* ptCallback) {
    // The whole table is copied, so the caller's may go away afterwards; null leaves the current
    // table in place.
    if (ptCallback != nullptr) _gtEmvCallback = *ptCallback;
}
u8 sdkEmvGetTransResult(void) { return _gucTransResult; }
void sdkEmvSetTransResult(u8 ucResult) { _gucTransResult = ucResult; }
}
