// Entry points of the MPOS card session and the BLE pay module (both classes). Deciphered card
// data passes through buffers that are wiped when the entry point ends.
#include "jni/bridge.h"
#include "jni/wiped_out.h"
#include "tarvix/mpos.h"

namespace {
u8 b(jint v) { return static_cast<u8>(v); }
}  // namespace

JNI_ENTRY(sdkSearchCard, (s1, s2, s3, jType), jint s1, jint s2, jint s3, jbyteArray jType) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<1> type(env, jType);
        return jni::checkFirst({type.first(1)}, [&] { return sdkSearchCard(b(s1), b(s2), b(s3), type.data()); });
    });
}

JNI_ENTRY(sdkSetTags, (count, jTags), jint count, jbyteArray jTags) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes tags(env, jTags);
        if (!tags.holds(count) || count > 255) return static_cast<s32>(SDK_PARAMERR);
        return sdkSetTags(b(count), tags.data());
    });
}

JNI_ENTRY(sdkEmvPro, (sel, amount, jDateTime, option), jint sel, jint amount, jbyteArray jDateTime, jint option) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes dt(env, jDateTime);
        if (!dt.holds(SDK_MPOS_DATETIME_LEN)) return static_cast<s32>(SDK_PARAMERR);
        return sdkEmvPro(b(sel), static_cast<u32>(amount), dt.data(), b(option));
    });
}

JNI_ENTRY(sdkGetCardNo, (sel, jLen, jNo), jint sel, jbyteArray jLen, jbyteArray jNo) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<1> len(env, jLen);
        jni::WipedOut<SDK_MPOS_CARDNO_MAX> no(env, jNo);
        if (!jni::fitAll({len.first(1)})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkGetCardNo(b(sel), len.data(), no.data());
        return jni::copyBack(ret, len.first(1), no.first(len.data()[0]));
    });
}

JNI_ENTRY(sdkGet55Filed, (sel, jLen, jData), jint sel, jintArray jLen, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutInt len(env, jLen);
        jni::WipedOut<SDK_MPOS_55_MAX> data(env, jData);
        if (!jni::fitAll({len.copy()})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkGet55Filed(b(sel), len.sptr(), data.data());
        return jni::copyBack(ret, len.copy(), data.first(len.value()));
    });
}

JNI_ENTRY(sdkGetTrack, (sel, jLen, jData), jint sel, jbyteArray jLen, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<1> len(env, jLen);
        jni::WipedOut<SDK_MPOS_TRACK_MAX> data(env, jData);
        if (!jni::fitAll({len.first(1)})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkGetTrack(b(sel), len.data(), data.data());
        return jni::copyBack(ret, len.first(1), data.first(len.data()[0]));
    });
}

JNI_ENTRY(sdkCancelSearch, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkCancelSearch(); });
}

JNI_ENTRY(sdkPadClose, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkPadClose(); });
}

JNI_ENTRY(sdkGetTagValue, (jTag, jValue, jLen), jbyteArray jTag, jbyteArray jValue, jbyteArray jLen) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes tag(env, jTag);
        if (!tag.holds(2)) return static_cast<s32>(SDK_PARAMERR);
        jni::WipedOut<SDK_MPOS_TAG_MAX> value(env, jValue);
        jni::OutBytes<1> len(env, jLen);
        if (!jni::fitAll({len.first(1)})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret = sdkGetTagValue(tag.data(), value.data(), len.data());
        return jni::copyBack(ret, len.first(1), value.first(len.data()[0]));
    });
}

JNI_ENTRY(sdkBlePayOpen, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkBlePayOpen(); });
}

JNI_ENTRY(sdkBlePayClose, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkBlePayClose(); });
}
