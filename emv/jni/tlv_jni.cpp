// Entry points of the data dictionary and the TLV helpers, and the PIN hand-over: every length
// argument is checked against its array and every output against what is copied into it.
#include "common/crypto/wipe.h"
#include "jni/bridge.h"
#include "jni/fields_jni.h"
#include "jni/host_jni.h"
#include "nalvo/emv_tlv.h"

namespace {
constexpr std::size_t kTlvMax = 4096;  // longest list sdkEmvFindTLV searches, longest value it packages
constexpr std::size_t kTlvHeader = 7;  // four tag bytes and a three-byte length field
}  // namespace

EMV_JNI(jint, sdkEmvGetTLVData, (tag, jOut, jLen), jint tag, jbyteArray jOut, jintArray jLen) {
    return emvjni::run(method, [&] {
        jni::OutBytes<EMV_TLV_VALUE_MAX> value(env, jOut);
        jni::OutInt len(env, jLen);
        s32 ret = sdkEmvGetTLVData(static_cast<u32>(tag), value.data(), len.sptr());
        if (ret == 0) return jni::copyBack(ret, value.first(len.value()), len.copy());
        // A failure still tells the host there is no value.
        len.set(0);
        jni::copyAlways(ret, {len.copy()});
        return ret;
    });
}

EMV_JNI(jint, sdkEmvSetTLVData, (tag, jData, len), jint tag, jbyteArray jData, jint len) {
    return emvjni::run(method, [&] {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return emvjni::kArgErr;
        return sdkEmvSetTLVData(static_cast<u32>(tag), data.data(), len);
    });
}

EMV_JNI(jint, sdkEmvPackageTLV, (tag, jValue, len, jOut), jint tag, jbyteArray jValue, jint len, jbyteArray jOut) {
    return emvjni::run(method, [&] {
        jni::InBytes value(env, jValue);
        if (!value.holds(len) || static_cast<std::size_t>(len) > kTlvMax) return emvjni::kArgErr;
        jni::OutBytes<kTlvMax + kTlvHeader> out(env, jOut);
        u32 n = sdkEmvPackageTLV(static_cast<u32>(tag), value.data(), static_cast<u32>(len), out.data());
        return jni::copyCount(static_cast<s32>(n), out);
    });
}

EMV_JNI(jint, sdkEmvFindTLV, (jList, len, tag, jOut, jOutLen), jbyteArray jList, jint len, jint tag, jbyteArray jOut,
        jintArray jOutLen) {
    return emvjni::run(method, [&] {
        jni::InBytes list(env, jList);
        if (!list.holds(len) || static_cast<std::size_t>(len) > kTlvMax) return emvjni::kArgErr;
        jni::OutBytes<kTlvMax> value(env, jOut);
        jni::OutInt outLen(env, jOutLen);
        s32 ret = sdkEmvFindTLV(list.data(), static_cast<u32>(len), static_cast<u32>(tag), value.data(), outLen.ptr());
        return jni::copyBack(ret, value.first(outLen.value()), outLen.copy());
    });
}

EMV_JNI(void, sdkEmvSetPinBlock, (jPin), jbyteArray jPin) {
    emvjni::wipePinBlock();
    if (jPin == nullptr) return;
    jsize n = env->GetArrayLength(jPin);
    jsize take = n < static_cast<jsize>(kPinBlockLen) ? n : static_cast<jsize>(kPinBlockLen);
    env->GetByteArrayRegion(jPin, 0, take, reinterpret_cast<jbyte*>(_gucPinBlock));
    if (jni::clearException(env)) emvjni::wipePinBlock();
    // The host's array does not keep the PIN once the library has it.
    emvjni::zeroArray(env, jPin, static_cast<std::size_t>(n));
}
