// Entry points of the system family: system commands, local system functions, the platform tag.
#include "tarvix/power.h"
#include "tarvix/system.h"

#include "jni/bridge.h"

namespace {
constexpr std::size_t kDevName = 12;
constexpr std::size_t kInfoLen = 2;
constexpr std::size_t kInfoBuf = 3088 + kInfoLen;  // the command's records (3087 bytes) and room to spare
constexpr u32 kRandomMax = 127;                    // the count is taken as a signed 8-bit number
constexpr std::size_t kVersionBuf = 32;
constexpr std::size_t kSpStatus = 8;
}  // namespace

JNI_ENTRY(sdkGetDevName, (jOut), jbyteArray jOut) {
    return jni::run(env, "sdkGetDevName", jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        return jni::copyBack(sdkGetDevName(out.data()), out.first(kDevName));
    });
}

// The bridge hands the Java caller at most its 1024-byte buffer; a longer record is refused
// (SDK_PARAMERR, nothing copied) instead of being cut.
JNI_ENTRY(sdkGetDeviceInfo, (jOut, jLen), jbyteArray jOut, jbyteArray jLen) {
    return jni::run(env, "sdkGetDeviceInfo", jni::kFull, [&] {
        jni::OutBytes<kInfoBuf> out(env, jOut);
        jni::OutBytes<kInfoLen> len(env, jLen);
        s32 ret = sdkGetDeviceInfo(out.data(), len.data());
        std::size_t n = (static_cast<std::size_t>(len.data()[0]) << 8) | len.data()[1];
        if (ret == 0 && n > jni::kOut) {
            sdkDebug("device info of %d bytes exceeds %d\n", static_cast<int>(n), static_cast<int>(jni::kOut));
            return static_cast<s32>(SDK_PARAMERR);
        }
        return jni::copyBack(ret, out.first(n), len.first(kInfoLen));
    });
}

JNI_ENTRY(sdkSysRandom, (jOut, count), jbyteArray jOut, jint count) {
    return jni::run(env, "sdkSysRandom", jni::kLocal, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        s32 ret = sdkSysRandom(out.data(), count);
        u32 written = static_cast<u32>(count) <= kRandomMax ? static_cast<u32>(count) : 0;
        return jni::copyBack(ret, out.first(written));
    });
}

JNI_ENTRY(sdkSysReadBaseSDKVer, (jOut), jbyteArray jOut) {
    return jni::run(env, "sdkSysReadBaseSDKVer", jni::kLocal, [&] {
        jni::OutBytes<kVersionBuf> out(env, jOut);
        s32 ret = sdkSysReadBaseSDKVer(out.data());
        return jni::copyBack(ret, out.text());
    });
}

JNI_ENTRY(sdkGetDeviceplatformTag, ()) {
    return jni::run(env, "sdkGetDeviceplatformTag", jni::kLocal, [&] {
        return getDeviceplatformTag();
    });
}

// Text outputs: copied up to their terminator.
JNI_ENTRY(sdkSysGetSn, (jOut), jbyteArray jOut) {
    return jni::run(env, "sdkSysGetSn", jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        s32 ret = sdkSysGetSn(out.data());
        return jni::copyBack(ret, out.text());
    });
}

JNI_ENTRY(sdkSysFirmwareVer, (jOut), jbyteArray jOut) {
    return jni::run(env, "sdkSysFirmwareVer", jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        s32 ret = sdkSysFirmwareVer(out.data());
        return jni::copyBack(ret, out.text());
    });
}

JNI_ENTRY(sdkGetSpStatus, (jOut), jbyteArray jOut) {
    return jni::run(env, "sdkGetSpStatus", jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        return jni::copyBack(sdkGetSpStatus(out.data()), out.first(kSpStatus));
    });
}
