// Entry points of the magnetic stripe reader (both classes). Track texts pass through buffers that
// are wiped when the entry point ends.
#include "jni/bridge.h"
#include "jni/wiped_out.h"
#include "tarvix/mag.h"

JNI_ENTRY(sdkMagOpen, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkMagOpen(); });
}

JNI_ENTRY(sdkMagClose, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkMagClose(); });
}

JNI_ENTRY(sdkMagIfBrush, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkMagIfBrush(); });
}

JNI_ENTRY(sdkMagClearData, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkMagClearData(); });
}

JNI_ENTRY(sdkMagReadData, (jB1, jT1, jB2, jT2, jB3, jT3), jbyteArray jB1, jbyteArray jT1, jbyteArray jB2,
          jbyteArray jT2, jbyteArray jB3, jbyteArray jT3) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<1> b1(env, jB1), b2(env, jB2), b3(env, jB3);
        jni::WipedOut<jni::kOut> t1(env, jT1), t2(env, jT2), t3(env, jT3);
        // The status bytes are known before reading; each track's length comes with the card.
        if (!jni::fitAll({b1.first(1), b2.first(1), b3.first(1)})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkMagReadData(b1.data(), t1.data(), b2.data(), t2.data(), b3.data(), t3.data());
        return jni::copyBack(ret, b1.first(1), t1.text(), b2.first(1), t2.text(), b3.first(1), t3.text());
    });
}

JNI_ENTRY(sdkMagReadEncryptData, (jPan, jExp, jL2, jT2, jL3, jT3, encrypt, keyIndex), jbyteArray jPan, jbyteArray jExp,
          jbyteArray jL2, jbyteArray jT2, jbyteArray jL3, jbyteArray jT3, jint encrypt, jint keyIndex) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::WipedOut<SDK_MAG_PAN_MAX> pan(env, jPan);
        jni::OutBytes<SDK_MAG_EXPIRY_MAX> exp(env, jExp);
        jni::OutBytes<1> l2(env, jL2), l3(env, jL3);
        jni::WipedOut<SDK_MAG_ENC_OUT_MAX> t2(env, jT2), t3(env, jT3);
        if (!jni::fitAll({l2.first(1), l3.first(1)})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkMagReadEncryptData(pan.data(), exp.data(), l2.data(), t2.data(), l3.data(), t3.data(),
                                        static_cast<u8>(encrypt), static_cast<u8>(keyIndex));
        return jni::copyBack(ret, pan.text(), exp.text(), l2.first(1), l3.first(1), t2.first(l2.data()[0]),
                             t3.first(l3.data()[0]));
    });
}

JNI_ENTRY(sdkMagParseData, (jT1, jT2, jT3, jPan, jExp), jbyteArray jT1, jbyteArray jT2, jbyteArray jT3, jbyteArray jPan,
          jbyteArray jExp) {
    return jni::run(env, method, jni::kFull, [&] {
        // Java arrays carry no terminator of their own: each text is copied and terminated here.
        jni::WipedText<SDK_MAG_TEXT_MAX> t1(env, jT1), t2(env, jT2), t3(env, jT3);
        jni::WipedOut<SDK_MAG_PAN_MAX> pan(env, jPan);
        jni::OutBytes<SDK_MAG_EXPIRY_MAX> exp(env, jExp);
        s32 ret = sdkMagParseData(t1.data(), t2.data(), t3.data(), pan.data(), exp.data());
        return jni::copyBack(ret, pan.text(), exp.text());
    });
}
