/* Synchronous memory cards in the contact slots (class 0x01): AT24Cxx EEPROM cards, the secure
 * memories AT88SC102, AT88SC153, AT88SC1604 and AT88SC1608, the SLE4428 and SLE4442 protected
 * memories. Every request starts with the slot byte; the SP runs the card. Results: 0, a link
 * code, or -1200 - s for SP status s; outputs are written on success only.
 *
 * Addresses and lengths travel in one byte (AT88SC102, AT88SC153, AT88SC1608, SLE4442) or two
 * bytes big-endian (AT24Cxx, AT88SC1604, SLE4428: values above 0xFFFF are refused). Pointer
 * arguments must not be null. A read whose length the answer cannot carry, or a write whose data
 * the 3,088-byte request cannot carry, is refused with SDK_PARAMERR before anything is sent; a
 * read answered with fewer bytes than asked gives SDK_RECVERR. */
#pragma once
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

#define SDK_MEMCARD_READ_MAX 3087 /* AT24Cxx and SLE4428 reads */
#define SDK_AT88SC1604_READ_MAX 2047
#define SDK_MEMCARD_AUTH_LEN 8      /* AT88SC153/1608 authentication data */
#define SDK_MEMCARD_FUSE_LEN 3      /* AT88SC153/1608 fuses */
#define SDK_SLE4428_COUNTER_LEN 3   /* error counter and the two code bytes */
#define SDK_SLE4442_COUNTER_LEN 4   /* error counter and the three code bytes */
#define SDK_SLE4442_PERSO_LEN 32    /* protection memory */
#define SDK_AT88SC102_ZONE_ERR (-1) /* sdkAt88sc102ChangeKey: zone other than '0', '1', '2' */

TARVIX_API s32 sdkAt24xxInit(u8 ucSlot);
TARVIX_API s32 sdkAt24xxReadData(u8 ucSlot, u8 ucType, u32 uiAddr, u32 uiLen, u8* pucOut);
TARVIX_API s32 sdkAt24xxWriteData(u8 ucSlot, u8 ucType, u32 uiAddr, u32 uiLen, const u8* pucData);

TARVIX_API s32 sdkAt88sc102Init(u8 ucSlot);
TARVIX_API s32 sdkAt88sc102VerifyKey(u8 ucSlot, const u8* pucKey); /* 2 bytes */
TARVIX_API s32 sdkAt88sc102ReadData(u8 ucSlot, u8 ucAddr, u8 ucLen, u8* pucOut);
TARVIX_API s32 sdkAt88sc102BefPersonaldErase(u8 ucSlot, const u8* pucData);          /* 2 bytes */
TARVIX_API s32 sdkAt88sc102EraseApData1(u8 ucSlot, const u8* pucKey);                /* 6 bytes */
TARVIX_API s32 sdkAt88sc102EraseApData2(u8 ucSlot, u8 ucSelector, const u8* pucKey); /* 4 bytes */
TARVIX_API s32 sdkAt88sc102WriteData(u8 ucSlot, u8 ucAddr, u8 ucLen, const u8* pucData);
/* Zone '0' takes 2 key bytes, '1' 6 and '2' 4; any other zone gives -1 without sending. */
TARVIX_API s32 sdkAt88sc102ChangeKey(u8 ucSlot, u8 ucZone, const u8* pucKey);
TARVIX_API s32 sdkAt88sc102Personal(u8 ucSlot, u8 ucValue);
TARVIX_API s32 sdkAt88sc102Fuse(u8 ucSlot, u8 ucValue);

TARVIX_API s32 sdkAt88sc153Init(u8 ucSlot);
TARVIX_API s32 sdkAt88sc153VerifyKey(u8 ucSlot, u8 ucZone, const u8* pucKey); /* 3 bytes */
TARVIX_API s32 sdkAt88sc153ReadData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, u8* pucOut);
TARVIX_API s32 sdkAt88sc153WriteData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, const u8* pucData);
TARVIX_API s32 sdkAt88sc153ReadFuse(u8 ucSlot, u8* pucOut); /* 3 bytes */
TARVIX_API s32 sdkAt88sc153WriteFuse(u8 ucSlot);
TARVIX_API s32 sdkAt88sc153AuthenticationInit(u8 ucSlot, const u8* pucData);  /* 8 bytes */
TARVIX_API s32 sdkAt88sc153Authentication(u8 ucSlot, const u8* pucData);      /* 8 bytes */
TARVIX_API s32 sdkAt88sc153ChangeKey(u8 ucSlot, u8 ucZone, const u8* pucKey); /* 3 bytes */

TARVIX_API s32 sdkAt88sc1604Init(u8 ucSlot);
TARVIX_API s32 sdkAt88sc1604VerifyKey(u8 ucSlot, u32 uiZone, const u8* pucKey); /* 2 bytes */
/* At most 2,047 bytes. */
TARVIX_API s32 sdkAt88sc1604ReadData(u8 ucSlot, u32 uiAddr, u32 uiLen, u8* pucOut);
TARVIX_API s32 sdkAt88sc1604WriteData(u8 ucSlot, u32 uiAddr, u32 uiLen, const u8* pucData);
TARVIX_API s32 sdkAt88sc1604EraseData(u8 ucSlot, u32 uiAddr, u32 uiLen);
TARVIX_API s32 sdkAt88sc1604ChangeKey(u8 ucSlot, u32 uiZone, const u8* pucKey); /* 2 bytes */
TARVIX_API s32 sdkAt88sc1604Personal(u8 ucSlot, u8 ucValue);

TARVIX_API s32 sdkAt88sc1608Init(u8 ucSlot);
TARVIX_API s32 sdkAt88sc1608VerifyKey(u8 ucSlot, u8 ucZone, const u8* pucKey); /* 3 bytes */
TARVIX_API s32 sdkAt88sc1608ReadData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, u8* pucOut);
TARVIX_API s32 sdkAt88sc1608WriteData(u8 ucSlot, u8 ucZone, u8 ucAddr, u8 ucLen, const u8* pucData);
TARVIX_API s32 sdkAt88sc1608ReadFuse(u8 ucSlot, u8* pucOut); /* 3 bytes */
TARVIX_API s32 sdkAt88sc1608WriteFuse(u8 ucSlot);
TARVIX_API s32 sdkAt88sc1608AuthenticationInit(u8 ucSlot, const u8* pucData);  /* 8 bytes */
TARVIX_API s32 sdkAt88sc1608Authentication(u8 ucSlot, const u8* pucData);      /* 8 bytes */
TARVIX_API s32 sdkAt88sc1608ChangeKey(u8 ucSlot, u8 ucZone, const u8* pucKey); /* 3 bytes */

TARVIX_API s32 sdkSle4428Init(u8 ucSlot);
TARVIX_API s32 sdkSle4428VerifyKey(u8 ucSlot, const u8* pucCode); /* 2 bytes */
TARVIX_API s32 sdkSle4428ReadData(u8 ucSlot, u32 uiAddr, u32 uiLen, u8* pucOut);
TARVIX_API s32 sdkSle4428WriteData(u8 ucSlot, u32 uiAddr, u32 uiLen, const u8* pucData);
TARVIX_API s32 sdkSle4428ReadPerso(u8 ucSlot, u32 uiAddr, u32 uiLen, u8* pucOut);
TARVIX_API s32 sdkSle4428WriteDataWithPerso(u8 ucSlot, u32 uiAddr, u32 uiLen, const u8* pucData);
TARVIX_API s32 sdkSle4428ChangeKey(u8 ucSlot, const u8* pucCode);     /* 2 bytes */
TARVIX_API s32 sdkSle4428ReadErrCounterAndKey(u8 ucSlot, u8* pucOut); /* 3 bytes */

TARVIX_API s32 sdkSle4442Init(u8 ucSlot);
TARVIX_API s32 sdkSle4442VerifyKey(u8 ucSlot, const u8* pucCode); /* 3 bytes */
TARVIX_API s32 sdkSle4442ReadData(u8 ucSlot, u8 ucAddr, u8 ucLen, u8* pucOut);
TARVIX_API s32 sdkSle4442WriteData(u8 ucSlot, u8 ucAddr, u8 ucLen, const u8* pucData);
TARVIX_API s32 sdkSle4442ReadPerso(u8 ucSlot, u8* pucOut); /* 32 bytes */
TARVIX_API s32 sdkSle4442WritePerso(u8 ucSlot, u8 ucAddr, u8 ucLen, const u8* pucData);
TARVIX_API s32 sdkSle4442ChangeKey(u8 ucSlot, const u8* pucCode);     /* 3 bytes */
TARVIX_API s32 sdkSle4442ReadErrCounterAndKey(u8 ucSlot, u8* pucOut); /* 4 bytes */

TARVIX_END_DECLS
