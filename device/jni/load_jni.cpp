// Entry points of the boot loader, key provisioning and SCP03 key families. Keys pass through
// pinned arrays only; the bridge logs nothing but the result.
#include <cstring>

#include "jni/bridge.h"
#include "link/frame.h"
#include "tarvix/load.h"

namespace {
constexpr jint kPubEncBuf = 264;  // request and answer of the public-key encryption command
constexpr std::size_t kUnlockChallenge = 256;
constexpr std::size_t kPubKeyBuf = sp::kMsgBuf;
constexpr jint kCustomerKey = 64;
constexpr jint kScp03Key = 16;

// Forwards (length, data) after checking the array holds that many bytes.
template <class F>
s32 withData(JNIEnv* env, jbyteArray jData, jint len, F f) {
    jni::InBytes data(env, jData);
    if (!data.holds(len)) return SDK_PARAMERR;
    return f(static_cast<u32>(len), data.data());
}
}  // namespace

// Boot loader, on the SP and (T) on the device behind its external port.
#define JNI_LOAD_VOID(name)                                               \
    JNI_ENTRY(name, ()) {                                                 \
        return jni::run(env, method, jni::kFull, [&] { return name(); }); \
    }
#define JNI_LOAD_SIZE(name)                                                                     \
    JNI_ENTRY(name, (size), jint size) {                                                        \
        return jni::run(env, method, jni::kFull, [&] { return name(static_cast<u32>(size)); }); \
    }
#define JNI_LOAD_DATA(name)                                                                        \
    JNI_ENTRY(name, (len, jData), jint len, jbyteArray jData) {                                    \
        return jni::run(env, method, jni::kFull, [&] { return withData(env, jData, len, name); }); \
    }

JNI_LOAD_VOID(DeviceShakeHand)
JNI_LOAD_VOID(DeviceShakeHandT)
JNI_LOAD_VOID(sdkJumpBoot)
JNI_LOAD_VOID(sdkJumpBootT)
JNI_LOAD_VOID(sdkLoadType)
JNI_LOAD_VOID(sdkLoadTypeT)
JNI_LOAD_VOID(sdkLoadFontType)
JNI_LOAD_SIZE(sdkLoadSize)
JNI_LOAD_SIZE(sdkLoadSizeT)
JNI_LOAD_DATA(sdkLoadData)
JNI_LOAD_DATA(sdkLoadDataT)
JNI_LOAD_VOID(sdkCheckData)
JNI_LOAD_VOID(sdkCheckDataT)

// Provisioning commands taking (length, data).
JNI_LOAD_DATA(sdkDownLoadKey)
JNI_LOAD_DATA(sdkUpdataDevKey)
JNI_LOAD_DATA(sdkUnLock)
JNI_LOAD_DATA(sdkDownLoadPubKey)

// The transport key is the library's own: no SP exchange.
JNI_ENTRY(sdkUpdataSdkKey, (len, jKey), jint len, jbyteArray jKey) {
    return jni::run(env, method, jni::kLocal, [&] { return withData(env, jKey, len, sdkUpdataSdkKey); });
}

JNI_ENTRY(sdkSysDonwLoadSn, (jData, len), jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kFull, [&] {
        return withData(env, jData, len, [](u32 n, const u8* p) { return sdkSysDonwLoadSn(p, n); });
    });
}

JNI_ENTRY(sdkSysSetCustomerSn, (jSn), jbyteArray jSn) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::Text<jni::kOut> sn(env, jSn);
        return sn.ok() ? sdkSysSetCustomerSn(sn.c_str()) : static_cast<s32>(SDK_PARAMERR);
    });
}

// The input goes into the command's 264-byte buffer, which holds the answer afterwards.
JNI_ENTRY(sdkGetPubEncData, (jIn, jOut, len), jbyteArray jIn, jbyteArray jOut, jint len) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes in(env, jIn);
        if (len > kPubEncBuf || !in.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<kPubEncBuf> buf(env, jOut);
        std::memcpy(buf.data(), in.data(), static_cast<std::size_t>(len));
        return jni::checkFirst({buf.first(kPubEncBuf)},
                               [&] { return sdkGetPubEncData(buf.data(), static_cast<u32>(len)); });
    });
}

JNI_ENTRY(sdkRequestUnLock, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<kUnlockChallenge> out(env, jOut);
        return jni::checkFirst({out.first(kUnlockChallenge)}, [&] { return sdkRequestUnLock(out.data()); });
    });
}

JNI_ENTRY(sdkReadPubKey, (jLen, jOut), jintArray jLen, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutInt len(env, jLen);
        jni::OutBytes<kPubKeyBuf> out(env, jOut);
        if (!jni::fitAll({len.copy()})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkReadPubKey(len.ptr(), out.data());
        return jni::copyBack(ret, out.first(len.value()), len.copy());
    });
}

// Customer keys and the SCP03 keys: fixed lengths, application class only.
JNI_APP_ENTRY(sdkVerifyCustomerKey, (jKey), jbyteArray jKey) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes key(env, jKey);
        return key.holds(kCustomerKey) ? sdkVerifyCustomerKey(key.data()) : static_cast<s32>(SDK_PARAMERR);
    });
}

JNI_APP_ENTRY(sdkModifyCustomerKey, (jOld, jNew), jbyteArray jOld, jbyteArray jNew) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes oldKey(env, jOld);
        jni::InBytes newKey(env, jNew);
        if (!oldKey.holds(kCustomerKey) || !newKey.holds(kCustomerKey)) return static_cast<s32>(SDK_PARAMERR);
        return sdkModifyCustomerKey(oldKey.data(), newKey.data());
    });
}

JNI_APP_ENTRY(sdkSetSCP03Key, (jEnc, jMac), jbyteArray jEnc, jbyteArray jMac) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes enc(env, jEnc);
        jni::InBytes mac(env, jMac);
        if (!enc.holds(kScp03Key) || !mac.holds(kScp03Key)) return static_cast<s32>(SDK_PARAMERR);
        return sdkSetSCP03Key(enc.data(), mac.data());
    });
}
