// Entry points that run in the library alone: sdkTdes, the debug log switches.
#include <cstring>

#include "common/crypto/wipe.h"
#include "jni/bridge.h"
#include "tarvix/crypto.h"

namespace {
constexpr u32 kTdesDataMax = 1024;
constexpr u32 kBlock = 8;
constexpr u32 kDoubleKey = 16;
constexpr s32 kTdesBadData = -2;
constexpr s32 kTdesBadKey = -1;
constexpr jint kTdesEncrypt = 1;
}  // namespace

// 3DES in ECB of the zero-padded data under the first 16 key bytes. An 8-byte key is taken as
// K K, so it gives single DES.
JNI_APP_ENTRY(sdkTdes, (mode, jKey, jData, ignored, jOut, jLen), jint mode, jbyteArray jKey, jbyteArray jData,
              jint ignored, jbyteArray jOut, jintArray jLen) {
    (void)ignored;
    return jni::run(env, method, jni::kLocal, [&] {
        jni::InBytes key(env, jKey);
        jni::InBytes data(env, jData);
        if (data.size() < 1 || data.size() > kTdesDataMax) return kTdesBadData;
        if (key.size() != 8 && key.size() != 16 && key.size() != 24) return kTdesBadKey;
        u8 k[kDoubleKey];
        std::memcpy(k, key.data(), kBlock);
        std::memcpy(k + kBlock, key.size() == kBlock ? key.data() : key.data() + kBlock, kBlock);
        u8 in[kTdesDataMax] = {};
        std::memcpy(in, data.data(), data.size());
        u32 padded = (data.size() + kBlock - 1) / kBlock * kBlock;
        jni::OutBytes<kTdesDataMax> out(env, jOut);
        jni::OutInt len(env, jLen);
        len.set(static_cast<s32>(padded));
        s32 ret = Tdes(in, out.data(), k, mode == kTdesEncrypt ? 1 : 0, static_cast<s32>(padded / kBlock));
        crypto::wipe(k, sizeof k);
        crypto::wipe(in, sizeof in);
        return jni::copyBack(ret, out.first(padded), len.copy());
    });
}

JNI_ENTRY(sdkShowLog, (level), jint level) {
    return jni::run(env, method, jni::kNoLock, [&] {
        sdkShowLog(level);
        return static_cast<s32>(0);
    });
}

JNI_ENTRY(sdkDebugHexMsg, (jTitle, jData, len), jbyteArray jTitle, jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::Text<jni::kOut> title(env, jTitle);
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        sdkDebugHexMsg(title.c_str(), data.data(), len);
        return static_cast<s32>(0);
    });
}
