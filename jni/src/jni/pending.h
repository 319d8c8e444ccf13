// Library functions the bridge forwards to whose families are not in the tree yet. They are
// declared weak so the bridge links without them; an entry point whose function is absent
// returns SDK_NOTSUPPORT. Each block goes once its family's header is in include/tarvix/.
#pragma once
#include "tarvix/types.h"

#define JNI_PENDING __attribute__((weak))

extern "C" {
// System initialisation and commands.
JNI_PENDING s32 sdkSysInit(void);
JNI_PENDING s32 sdkSysInitialize(s32 siMode);
JNI_PENDING s32 proThreadInit(void);
JNI_PENDING s32 sdkGetDevName(u8* pucOut);
JNI_PENDING s32 sdkGetDeviceInfo(u8* pucOut, u8* pucLen);
JNI_PENDING s32 sdkSysRandom(u8* pucOut, s32 siCount);
JNI_PENDING s32 sdkSysReadBaseSDKVer(u8* pucOut);
JNI_PENDING s32 sdkSysGetSn(u8* pucOut);
JNI_PENDING s32 sdkSysFirmwareVer(u8* pucOut);
JNI_PENDING s32 sdkGetSpStatus(u8* pucOut);
// Platform detection.
JNI_PENDING s32 getDeviceplatformTag(void);
JNI_PENDING s32 sdkFingerPrintPower(s32 siOn);
}

// True when the family providing f is linked in.
#define JNI_HAVE(f) (&(f) != nullptr)
