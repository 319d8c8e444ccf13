// The bridge's host context and PIN material, shared by its entry points and default callbacks.
#pragma once
#include <jni.h>

#include <cstddef>

#include "tarvix/types.h"

inline constexpr std::size_t kPinBlockLen = 13;
extern u8 _gucPinBlock[kPinBlockLen];
extern char FILE_PATH[128];

// Binds the calling thread's env, the callback class (one global reference for the life of the
// process) and a fresh instance of it: 0, or -2 with the reason in the debug log.
extern "C" TARVIX_API s32 GetCallBackHandler(JNIEnv* env);

namespace emvjni {
// True once EmvCoreInit tried and the device did not answer (remembered until an init succeeds).
bool coreInitFailed();
void wipePinBlock();
}  // namespace emvjni
