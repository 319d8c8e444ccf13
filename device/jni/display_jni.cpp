// Entry points of the customer display, and TarvixSysJni's picture transfer on the twin path.
#include <cstring>

#include "jni/bridge.h"
#include "jni/info_word.h"
#include "tarvix/lcd.h"

namespace {
constexpr std::size_t kTextBuf = 3088;
constexpr jint kClockLen = 7;

template <s32 (*F)(u8)>
jint oneByte(JNIEnv* env, jni::Method method, jint value) {
    return jni::run(env, method, jni::kFull, [&] { return F(static_cast<u8>(value)); });
}

// A package entry: the array must hold the length passed with it.
template <s32 (*F)(u32, const u8*, u32)>
jint package(JNIEnv* env, jni::Method method, jint offset, jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return SDK_PARAMERR;
        return F(static_cast<u32>(offset), data.data(), static_cast<u32>(len));
    });
}
}  // namespace

JNI_ENTRY(sdkLCDMainScreen, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkLCDMainScreen(); });
}

JNI_ENTRY(sdkLCDAmount, (amount), jint amount) {
    return jni::run(env, method, jni::kFull, [&] { return sdkLCDAmount(static_cast<u32>(amount)); });
}

// Parameter, length, data: the Java order differs from the library's.
JNI_ENTRY(sdkLCDQRCodeShow, (param, len, jData), jint param, jint len, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return SDK_PARAMERR;
        return sdkLCDQRCodeShow(static_cast<u32>(param), data.data(), static_cast<u32>(len));
    });
}

// The text is the array's bytes up to a zero byte or the array's end.
JNI_ENTRY(sdkLCDStrShow, (v1, v2, jText, v3), jint v1, jint v2, jbyteArray jText, jint v3) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::Text<kTextBuf> text(env, jText);
        if (!text.ok()) return SDK_PARAMERR;
        return sdkLCDStrShow(static_cast<u8>(v1), static_cast<u8>(v2), text.c_str(), static_cast<u8>(v3));
    });
}

JNI_ENTRY(sdkLCDBitmapShow, (len, jData), jint len, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return SDK_PARAMERR;
        return sdkLCDBitmapShow(static_cast<u32>(len), data.data());
    });
}

JNI_ENTRY(sdkGetLcdInfo, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] { return jni::infoWord<sdkGetLcdInfo>(env, jOut); });
}

JNI_ENTRY(sdkLcdBitPackage, (offset, jData, len), jint offset, jbyteArray jData, jint len) {
    return package<sdkLcdBitPackage>(env, method, offset, jData, len);
}

JNI_ENTRY(sdkLcdStartShow, (mode), jint mode) { return oneByte<sdkLcdStartShow>(env, method, mode); }

JNI_ENTRY(sdkImageSlideShow, (mode, interval), jint mode, jint interval) {
    return jni::run(env, method, jni::kFull,
                    [&] { return sdkImageSlideShow(static_cast<u8>(mode), static_cast<u32>(interval)); });
}

JNI_ENTRY(sdkUpdateClock, (jClock), jbyteArray jClock) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::InBytes clock(env, jClock);
        if (!clock.holds(kClockLen)) return SDK_PARAMERR;
        return sdkUpdateClock(clock.data());
    });
}

JNI_SYS_ENTRY(sysLcdBitPackage, (offset, jData, len), jint offset, jbyteArray jData, jint len) {
    return package<sysLcdBitPackage>(env, method, offset, jData, len);
}

JNI_SYS_ENTRY(sysLcdStartShow, (mode), jint mode) { return oneByte<sysLcdStartShow>(env, method, mode); }

// No lock and no host-channel set-up: the caller keeps other processes' exchanges away.
JNI_SYS_ENTRY(transferPicData, (jData), jbyteArray jData) {
    return jni::run(env, method, jni::kNoLock, [&] {
        jni::InBytes data(env, jData);
        return transferPicData(data.present() ? data.data() : nullptr, data.size());
    });
}
