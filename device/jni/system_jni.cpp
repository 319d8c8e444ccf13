// Entry points of the system family: system commands, local system functions, the platform tag.
#include "jni/bridge.h"
#include "link/frame.h"
#include "tarvix/power.h"
#include "tarvix/system.h"

namespace {
constexpr std::size_t kDevName = 12;
constexpr std::size_t kInfoLen = 2;
constexpr std::size_t kInfoBuf = sp::kMsgBuf + kInfoLen;  // the command's records (3087 bytes) and room to spare
constexpr u32 kRandomMax = 127;                           // the count is taken as a signed 8-bit number
constexpr std::size_t kVersionBuf = 32;
constexpr std::size_t kSpStatus = 8;
constexpr std::size_t kCommandBuf = sp::kMsgBuf;  // outputs the family fills up to a whole response body
constexpr jint kDateTime = 14;
constexpr std::size_t kDeviceRand = 8;
constexpr jint kByteMax = 255;  // a length sent in one byte
}  // namespace

JNI_ENTRY(sdkGetDevName, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        return jni::checkFirst({out.first(kDevName)}, [&] { return sdkGetDevName(out.data()); });
    });
}

// The bridge hands the Java caller at most its 1024-byte buffer; a longer record is refused
// (SDK_PARAMERR, nothing copied) instead of being cut.
JNI_ENTRY(sdkGetDeviceInfo, (jOut, jLen), jbyteArray jOut, jbyteArray jLen) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<kInfoBuf> out(env, jOut);
        jni::OutBytes<kInfoLen> len(env, jLen);
        if (!jni::fitAll({len.first(kInfoLen)})) return static_cast<s32>(SDK_PARAMERR);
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
    return jni::run(env, method, jni::kLocal, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        s32 ret = sdkSysRandom(out.data(), count);
        u32 written = static_cast<u32>(count) <= kRandomMax ? static_cast<u32>(count) : 0;
        return jni::copyBack(ret, out.first(written));
    });
}

JNI_ENTRY(sdkSysReadBaseSDKVer, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::OutBytes<kVersionBuf> out(env, jOut);
        s32 ret = sdkSysReadBaseSDKVer(out.data());
        return jni::copyBack(ret, out.text());
    });
}

JNI_ENTRY(sdkGetDeviceplatformTag, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return getDeviceplatformTag(); });
}

// Text outputs: copied up to their terminator.
JNI_ENTRY(sdkSysGetSn, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        s32 ret = sdkSysGetSn(out.data());
        return jni::copyBack(ret, out.text());
    });
}

JNI_ENTRY(sdkSysFirmwareVer, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        s32 ret = sdkSysFirmwareVer(out.data());
        return jni::copyBack(ret, out.text());
    });
}

JNI_ENTRY(sdkGetSpStatus, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        return jni::checkFirst({out.first(kSpStatus)}, [&] { return sdkGetSpStatus(out.data()); });
    });
}

JNI_ENTRY(sdkSysGetCustomerSn, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<kCommandBuf> out(env, jOut);
        s32 ret = sdkSysGetCustomerSn(out.data());
        return jni::copyBack(ret, out.text());
    });
}

JNI_ENTRY(sdkGetRtcDateTime, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        return jni::checkFirst({out.first(kDateTime)}, [&] { return sdkGetRtcDateTime(out.data()); });
    });
}

JNI_ENTRY(sdkSetRtcDateTime, (jIn), jbyteArray jIn) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes in(env, jIn);
        if (!in.holds(kDateTime)) return static_cast<s32>(SDK_PARAMERR);
        return sdkSetRtcDateTime(in.data());
    });
}

JNI_ENTRY(sdkGetDeviceRand, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        return jni::checkFirst({out.first(kDeviceRand)}, [&] { return sdkGetDeviceRand(out.data()); });
    });
}

// The bridge's buffer bounds the size a caller may ask for.
JNI_ENTRY(sdkGetUserDeviceInfo, (index, jOut, size), jint index, jbyteArray jOut, jint size) {
    return jni::run(env, method, jni::kFull, [&] {
        if (size < 0 || static_cast<std::size_t>(size) > jni::kOut) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<jni::kOut> out(env, jOut);
        return jni::checkFirst({out.first(static_cast<std::size_t>(size))}, [&] {
            return sdkGetUserDeviceInfo(static_cast<u32>(index), out.data(), static_cast<u32>(size));
        });
    });
}

JNI_ENTRY(sdkSetUserDeviceInfo, (index, jData, len), jint index, jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkSetUserDeviceInfo(static_cast<u32>(index), data.data(), static_cast<u32>(len));
    });
}

JNI_ENTRY(sdkSetDeviceInfo, (jData, len), jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkSetDeviceInfo(data.data(), static_cast<u32>(len));
    });
}

JNI_ENTRY(sdkChangeBtName, (len, jName), jint len, jbyteArray jName) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes name(env, jName);
        if (len > kByteMax || !name.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkChangeBtName(static_cast<u8>(len), name.data());
    });
}

// Commands whose arguments are numbers only.
JNI_ENTRY(sdkSysBeep, (first, second), jint first, jint second) {
    return jni::run(env, method, jni::kFull,
                    [&] { return sdkSysBeep(static_cast<u32>(first), static_cast<u32>(second)); });
}

JNI_ENTRY(sdkSysBeepOn, (value), jint value) {
    return jni::run(env, method, jni::kFull, [&] { return sdkSysBeepOn(static_cast<u8>(value)); });
}

JNI_ENTRY(sdkSysBeepFrequence, (hz), jint hz) {
    return jni::run(env, method, jni::kFull, [&] { return sdkSysBeepFrequence(static_cast<u32>(hz)); });
}

JNI_ENTRY(sdkSysSetLed, (flags, on), jint flags, jint on) {
    return jni::run(env, method, jni::kFull, [&] { return sdkSysSetLed(static_cast<u8>(flags), on); });
}

JNI_ENTRY(sdkSetDeviceBaudRate, (code), jint code) {
    return jni::run(env, method, jni::kFull, [&] { return sdkSetDeviceBaudRate(static_cast<u8>(code)); });
}

JNI_ENTRY(sdkSpiTest, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkSpiTest(); });
}

JNI_ENTRY(sdkFirstRun, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkFirstRun(); });
}

JNI_ENTRY(sdkSysDelayMs, (ms), jint ms) {
    return jni::run(env, method, jni::kNoLock, [&] {
        if (ms < 0) return static_cast<s32>(SDK_PARAMERR);
        sdkSysDelayMs(static_cast<u32>(ms));
        return static_cast<s32>(0);
    });
}

// Platform and power: local, no callbacks.
JNI_ENTRY(sdkSysPowerOn, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkSysPowerOn(); });
}

JNI_ENTRY(sdkSysPowerOff, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkSysPowerOff(); });
}

JNI_ENTRY(sdkK47mVoltsOn, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkK47mVoltsOn(); });
}

JNI_ENTRY(sdkK47mVoltsOff, ()) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkK47mVoltsOff(); });
}

JNI_ENTRY(sdkSysQRScanerPowerCtrl, (on), jint on) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkSysQRScanerPowerCtrl(on); });
}

JNI_ENTRY(sdkQRScanerCtrl, (on), jint on) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkQRScanerCtrl(on); });
}
