/* Thai national ID card in a contact slot: four fields and the photograph, as raw card bytes.
 * Results: 0; SDK_THAIID_SELECT_ERR (225) applet refused; SDK_THAIID_FIELD1_ERR..FIELD4_ERR (226..229);
 * SDK_THAIID_PHOTO_ERR_BASE + n (230 + n) photograph chunk n; or the
 * code of the failing contact-card step. */
#pragma once
/* Operations that talk to the SP expect the caller to hold the process lock (sdkProcessLock, link.h)
 * when another process may use the SP; the JNI entry points take it around each call themselves. */
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_THAIID_FIELD1_LEN 13
#define SDK_THAIID_FIELD2_LEN 209
#define SDK_THAIID_FIELD3_LEN 100
#define SDK_THAIID_FIELD4_LEN 18
#define SDK_THAIID_PHOTO_LEN 5100

TARVIX_API s32 sdkGetThailandIDInfo(u8 ucSlot, u8* pucField1, u8* pucField2, u8* pucField3, u8* pucField4);
TARVIX_API s32 sdkGetThailandIDInfoWithPhoto(u8 ucSlot, u8* pucField1, u8* pucField2, u8* pucField3, u8* pucField4,
                                             u8* pucPhoto);

TARVIX_END_DECLS
