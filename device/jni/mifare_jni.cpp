// Entry points of the Mifare Classic, Mifare Plus and NTAG commands (both classes).
#include <cstring>

#include "jni/bridge.h"
#include "tarvix/mifare.h"

namespace {

constexpr jint kByteMax = 255;

// An input array that must hold n bytes; a shorter one is refused before anything is sent.
template <class F>
s32 withInput(JNIEnv* env, jbyteArray jIn, jint n, F op) {
    jni::InBytes in(env, jIn);
    if (!in.holds(n)) return static_cast<s32>(SDK_PARAMERR);
    return op(in.data());
}

bool isByte(jint v) { return v >= 0 && v <= kByteMax; }

}  // namespace

// ---- Mifare Classic ---------------------------------------------------------------------------

JNI_ENTRY(sdkMifVerifyKey, (type, block, jKey, keyLen), jint type, jint block, jbyteArray jKey, jint keyLen) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jKey, keyLen, [&](const u8* key) {
            return sdkMifVerifyKey(static_cast<u8>(type), static_cast<u8>(block), key, static_cast<u32>(keyLen));
        });
    });
}

JNI_ENTRY(sdkMifReadBlock, (block, jOut), jint block, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_MIF_BLOCK_LEN> out(env, jOut);
        return jni::checkFirst({out.first(SDK_MIF_BLOCK_LEN)},
                               [&] { return sdkMifReadBlock(static_cast<u8>(block), out.data()); });
    });
}

JNI_ENTRY(sdkMifWriteBlock, (block, jData), jint block, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, SDK_MIF_BLOCK_LEN,
                         [&](const u8* data) { return sdkMifWriteBlock(static_cast<u8>(block), data); });
    });
}

JNI_ENTRY(sdkMifValueOperate, (block, op, value), jint block, jint op, jint value) {
    return jni::run(env, method, jni::kFull,
                    [&] { return sdkMifValueOperate(static_cast<u8>(block), static_cast<u8>(op), value); });
}

JNI_ENTRY(sdkMifReadValue, (block, jValue), jint block, jintArray jValue) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutInt value(env, jValue);
        return jni::checkFirst({value.copy()}, [&] { return sdkMifReadValue(static_cast<u8>(block), value.sptr()); });
    });
}

JNI_ENTRY(sdkMifchangeKey, (sel1, sel2, jKey), jint sel1, jint sel2, jbyteArray jKey) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jKey, SDK_MIF_KEY_LEN, [&](const u8* key) {
            return sdkMifchangeKey(static_cast<u8>(sel1), static_cast<u8>(sel2), key);
        });
    });
}

// ---- Mifare Plus ------------------------------------------------------------------------------

JNI_ENTRY(sdkMfPlusWritePerso, (jData), jbyteArray jData) {
    return jni::run(env, method, jni::kFull,
                    [&] { return withInput(env, jData, SDK_MFP_PERSO_LEN, sdkMfPlusWritePerso); });
}

JNI_ENTRY(sdkMfPlusCommitPerso, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkMfPlusCommitPerso(); });
}

JNI_ENTRY(sdkMfPlusSwitchLevel, (level, jData), jint level, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, SDK_MFP_KEY_LEN,
                         [&](const u8* data) { return sdkMfPlusSwitchLevel(static_cast<u8>(level), data); });
    });
}

JNI_ENTRY(sdkMfPlusFirstAuthen, (keyNo, jKey), jint keyNo, jbyteArray jKey) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jKey, SDK_MFP_KEY_LEN,
                         [&](const u8* key) { return sdkMfPlusFirstAuthen(static_cast<u16>(keyNo), key); });
    });
}

JNI_ENTRY(sdkMfPlusL3Read, (block, count, jOut), jint block, jint count, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        if (!isByte(count)) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<SDK_MFP_L3_READ_MAX * SDK_MIF_BLOCK_LEN> out(env, jOut);
        return jni::checkFirst({out.first(static_cast<std::size_t>(count) * SDK_MIF_BLOCK_LEN)}, [&] {
            return sdkMfPlusL3Read(static_cast<u16>(block), static_cast<u8>(count), out.data());
        });
    });
}

// The answer goes back into the caller's array on success only, and never past it: the library
// works on a copy instead of the pinned array.
JNI_ENTRY(sdkMfPlusL3Write, (block, count, jData), jint block, jint count, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        if (!isByte(count)) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<kByteMax> data(env, jData);
        {
            jni::InBytes in(env, jData);
            if (!in.holds(count)) return static_cast<s32>(SDK_PARAMERR);
            if (count != 0) std::memcpy(data.data(), in.data(), static_cast<std::size_t>(count));
        }
        s32 ret = sdkMfPlusL3Write(static_cast<u16>(block), static_cast<u8>(count), data.data());
        return jni::copyBack(ret, data.first(static_cast<std::size_t>(count)));
    });
}

// ---- NTAG -------------------------------------------------------------------------------------

JNI_ENTRY(sdkNtagVersion, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_NTAG_VERSION_LEN> out(env, jOut);
        return jni::checkFirst({out.first(SDK_NTAG_VERSION_LEN)}, [&] { return sdkNtagVersion(out.data()); });
    });
}

JNI_ENTRY(sdkNtagFastRead, (start, end, jOut, jLen), jint start, jint end, jbyteArray jOut, jintArray jLen) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<jni::kOut> out(env, jOut);
        jni::OutInt len(env, jLen);
        if (!jni::fitAll({len.copy()})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkNtagFastRead(static_cast<u8>(start), static_cast<u8>(end), out.data(), len.ptr());
        return jni::copyBack(ret, out.first(len.value()), len.copy());
    });
}

JNI_ENTRY(sdkNtagFastWrite, (page, jData), jint page, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, SDK_NTAG_PAGE_LEN,
                         [&](const u8* data) { return sdkNtagFastWrite(static_cast<u8>(page), data); });
    });
}

JNI_ENTRY(sdkNtagReadCnt, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_NTAG_COUNTER_LEN> out(env, jOut);
        return jni::checkFirst({out.first(SDK_NTAG_COUNTER_LEN)}, [&] { return sdkNtagReadCnt(out.data()); });
    });
}

JNI_ENTRY(sdkNtagVerifyKey, (jPwd), jbyteArray jPwd) {
    return jni::run(env, method, jni::kFull, [&] { return withInput(env, jPwd, SDK_NTAG_PWD_LEN, sdkNtagVerifyKey); });
}

JNI_ENTRY(sdkNtagKeyProtect, (first, second), jint first, jint second) {
    return jni::run(env, method, jni::kFull,
                    [&] { return sdkNtagKeyProtect(static_cast<u8>(first), static_cast<u8>(second)); });
}

JNI_ENTRY(sdkNtagChangeKey, (jPwd), jbyteArray jPwd) {
    return jni::run(env, method, jni::kFull, [&] { return withInput(env, jPwd, SDK_NTAG_PWD_LEN, sdkNtagChangeKey); });
}
