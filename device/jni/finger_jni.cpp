// Entry points of the fingerprint module (no process lock: the module is not behind the SP).
#include "jni/bridge.h"
#include "tarvix/finger.h"
#include "tarvix/power.h"

JNI_APP_ENTRY(sdkFingerOpen, ()) {
    return jni::run(env, method, jni::kNoLock, [&] { return sdkFingerOpen(); });
}

JNI_APP_ENTRY(sdkFingerOpenNew, (jNode), jstring jNode) {
    return jni::run(env, method, jni::kNoLock, [&] {
        jni::Utf node(env, jNode);
        return node.present() ? sdkFingerOpenNew(node.c_str()) : static_cast<s32>(SDK_PARAMERR);
    });
}

JNI_APP_ENTRY(sdkFingerSend, (jData, len), jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kNoLock, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkFingerSend(data.data(), static_cast<u32>(len));
    });
}

JNI_APP_ENTRY(sdkFingerRecv, (jOut, size), jbyteArray jOut, jint size) {
    return jni::run(env, method, jni::kNoLock, [&] {
        if (size < 0 || size > FINGER_MAX_TRANSFER) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<FINGER_MAX_TRANSFER> out(env, jOut);
        return jni::copyCount(sdkFingerRecv(out.data(), static_cast<u32>(size)), out);
    });
}

JNI_APP_ENTRY(sdkFingerClose, ()) {
    return jni::run(env, method, jni::kNoLock, [&] { return sdkFingerClose(); });
}

JNI_APP_ENTRY(sdkFingerPrintPower, (on), jint on) {
    return jni::run(env, method, jni::kLocal, [&] { return sdkFingerPrintPower(on); });
}
