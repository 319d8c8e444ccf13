// The four parameter lists and the default callbacks that serve them to the kernel (slots 0-4 and 7).
#pragma once
#include <cstddef>

#include "nalvo/emv_store.h"
#include "store/lookups.h"

extern EmvAppListRec Gram_EmvAppList[EMV_APP_LIST_MAX];
extern u8 EmvAppListIndex;
extern EmvCapkRec Gram_EmvTemCapk[EMV_CAPK_LIST_MAX];
extern u8 EmvTemCapkIndex;
extern RevocationListRec Gram_RevocationList[EMV_REVOC_LIST_MAX];
extern u8 RevocationListIndex;
extern BlackListRec Gram_BalckList[EMV_BLACK_LIST_MAX];
extern u8 BalckListIndex;

extern "C" {
s32 GetAppListNum(void);
s32 LoadAppListByIndex(s32 siIndex, EmvAppListRec* ptApp);
s32 GetCapkNum(void);
s32 LoadCapkByRIDCAPKIndex(const u8* pucRid, u8 ucIndex, EmvCapkRec* ptCapk);
s32 LoadCapkByIndex(s32 siIndex, EmvCapkRec* ptCapk);
s32 LoadRevocList(const u8* pucRid, u8 ucIndex, const u8* pucCertSerial);
s32 SearchExceptionList(const u8* pucPan, u8 ucPanLen, u8 ucPanSeq);
}
// store::kRidLen, store::kCapkChecksumLen and store::capkChecksum come with lookups.h.
