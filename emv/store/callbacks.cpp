// Default callbacks that serve the parameter lists to the kernel, the exception-file match and the CA key
// check: the store's answers (lookups.h) under the kernel's callback names.
#include "store/lookups.h"
#include "store/store.h"

extern "C" {
s32 GetAppListNum(void) { return store::lookup::appNum(); }
s32 LoadAppListByIndex(s32 siIndex, EmvAppListRec* ptApp) { return store::lookup::app(siIndex, ptApp); }
s32 GetCapkNum(void) { return store::lookup::capkNum(); }
s32 LoadCapkByIndex(s32 siIndex, EmvCapkRec* ptCapk) { return store::lookup::capkAt(siIndex, ptCapk); }
s32 LoadCapkByRIDCAPKIndex(const u8* pucRid, u8 ucIndex, EmvCapkRec* ptCapk) {
    return store::lookup::capk(pucRid, ucIndex, ptCapk);
}
s32 LoadRevocList(const u8* pucRid, u8 ucIndex, const u8* pucCertSerial) {
    return store::lookup::revoked(pucRid, ucIndex, pucCertSerial);
}
s32 SearchExceptionList(const u8* pucPan, u8 ucPanLen, u8 ucPanSeq) {
    return store::lookup::excepted(pucPan, ucPanLen, ucPanSeq);
}
s32 sdkEmvVerifyCAPK(const EmvCapkRec* ptCapk) { return store::lookup::verifyCapk(ptCapk); }
}
