// Entry points of the printer family: settings, text, the two raster transfers, label printer
// feeds, cutter, cash drawer, cover and info.
#include "jni/bridge.h"
#include "jni/info_word.h"
#include "tarvix/prn.h"

namespace {
constexpr std::size_t kTextBuf = 3088;  // the request carries the text and its line feed

// One-byte setting: the Java int's low byte, as the library takes it.
template <s32 (*F)(u8)>
jint setting(JNIEnv* env, jni::Method method, jint value) {
    return jni::run(env, method, jni::kFull, [&] { return F(static_cast<u8>(value)); });
}
template <s32 (*F)()>
jint plain(JNIEnv* env, jni::Method method) {
    return jni::run(env, method, jni::kFull, [&] { return F(); });
}
}  // namespace

JNI_ENTRY(sdkPrnStatus, ()) { return plain<sdkPrnStatus>(env, method); }
JNI_ENTRY(sdkPrnSetSpeed, (v), jint v) { return setting<sdkPrnSetSpeed>(env, method, v); }
JNI_ENTRY(sdkPrnSetAlign, (v), jint v) { return setting<sdkPrnSetAlign>(env, method, v); }
JNI_ENTRY(sdkPrnSetFontSize, (v), jint v) { return setting<sdkPrnSetFontSize>(env, method, v); }
JNI_ENTRY(sdkPrnSetRowGap, (v), jint v) { return setting<sdkPrnSetRowGap>(env, method, v); }
JNI_ENTRY(sdkPrnSetFontLib, (v), jint v) { return setting<sdkPrnSetFontLib>(env, method, v); }
JNI_ENTRY(sdkPrnSetGray, (v), jint v) { return setting<sdkPrnSetGray>(env, method, v); }
JNI_ENTRY(sdkSelectPrnId, (v), jint v) { return setting<sdkSelectPrnId>(env, method, v); }
JNI_ENTRY(sdkSetPrnType, (v), jint v) { return setting<sdkSetPrnType>(env, method, v); }
JNI_ENTRY(sdkSetLabelLength, (v), jint v) { return setting<sdkSetLabelLength>(env, method, v); }
JNI_ENTRY(sdkPrnCutter, (v), jint v) { return setting<sdkPrnCutter>(env, method, v); }
JNI_ENTRY(sdkForwardFeed, (v), jint v) { return setting<sdkForwardFeed>(env, method, v); }
JNI_ENTRY(sdkBackFeed, (v), jint v) { return setting<sdkBackFeed>(env, method, v); }
JNI_ENTRY(sdkLocationkFeed, ()) { return plain<sdkLocationkFeed>(env, method); }
JNI_ENTRY(sdkOpenBox, ()) { return plain<sdkOpenBox>(env, method); }
JNI_APP_ENTRY(sdkContinuePrint, ()) { return plain<sdkContinuePrint>(env, method); }

JNI_ENTRY(sdkPrnPaperForward, (distance), jint distance) {
    return jni::run(env, method, jni::kFull, [&] { return sdkPrnPaperForward(static_cast<u32>(distance)); });
}

// The text is the array's bytes up to a zero byte or the array's end; no terminator is needed.
JNI_ENTRY(sdkPrnStr, (jText), jbyteArray jText) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::Text<kTextBuf> text(env, jText);
        if (!text.ok()) return SDK_PARAMERR;
        return sdkPrnStr(text.c_str());
    });
}

JNI_ENTRY(sdkPrnBitmap, (jData, len), jbyteArray jData, jint len) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return SDK_PARAMERR;
        return sdkPrnBitmap(data.data(), static_cast<u32>(len));
    });
}

// Both raster entries log as the receipt one.
JNI_ENTRY_LOGGED_AS(sdkPrnBitmap2, "sdkPrnBitmap", (mode, jData, bpl, lines, attempts), jint mode, jbyteArray jData,
                    jint bpl, jint lines, jint attempts) {
    return jni::run(env, method, jni::kFull, [&]() -> s32 {
        jni::InBytes data(env, jData);
        if (bpl < 0 || lines < 0 || attempts < 0) return SDK_PARAMERR;
        long long need = static_cast<long long>(bpl) * lines;
        if (!data.holds(need > 0x7FFFFFFF ? -1 : static_cast<jint>(need))) return SDK_PARAMERR;
        return sdkPrnBitmap2(static_cast<u8>(mode), data.data(), static_cast<u32>(bpl), static_cast<u32>(lines),
                             static_cast<u32>(attempts));
    });
}

JNI_ENTRY(sdkPrnGetCoverStatus, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<1> out(env, jOut);
        return jni::checkFirst({out.first(1)}, [&] { return sdkPrnGetCoverStatus(out.data()); });
    });
}

JNI_ENTRY(sdkPrnGetInfo, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] { return jni::infoWord<sdkPrnGetInfo>(env, jOut); });
}
