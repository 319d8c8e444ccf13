/* Fingerprint module: raw byte access to its SPI node. One module open at a time; every transfer
 * is bounded in size (FINGER_MAX_TRANSFER) and a receive in time (FINGER_RECV_TIMEOUT_MS). */
#pragma once
#include "tarvix/errors.h"
#include "tarvix/types.h"

#define FINGER_MAX_TRANSFER 4096
#define FINGER_RECV_TIMEOUT_MS 1000

TARVIX_BEGIN_DECLS

/* Opens the module's default node, /dev/spidev1.0. 0, or SDK_ERR when it cannot be opened. */
TARVIX_API s32 sdkFingerOpen(void);
/* Opens the given node (used as given); an open module is closed first. 0, SDK_PARAMERR, SDK_ERR. */
TARVIX_API s32 sdkFingerOpenNew(const char* pcNode);
/* Writes uiLen bytes: the count, SDK_COMNOTOPEN, SDK_PARAMERR (null or above the bound), SDK_ERR. */
TARVIX_API s32 sdkFingerSend(const u8* pucData, u32 uiLen);
/* Reads up to uiSize bytes once some arrive: the count, SDK_TIMEOUT, SDK_COMNOTOPEN, SDK_PARAMERR, SDK_ERR. */
TARVIX_API s32 sdkFingerRecv(u8* pucBuf, u32 uiSize);
/* Closes the module; 0. */
TARVIX_API s32 sdkFingerClose(void);

TARVIX_END_DECLS
