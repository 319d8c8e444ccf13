// Entry points of the printer family: settings, text, the two raster transfers, label printer
// feeds, cutter, cash drawer, cover and info.
#include "tarvix/prn.h"

#include "jni/bridge.h"

namespace {
constexpr std::size_t kTextBuf = 3088;  // the request carries the text and its line feed
constexpr std::size_t kInfoLen = 4;

// One-byte setting: the Java int's low byte, as the library takes it.
template <s32 (*F)(u8)>
jint setting(JNIEnv* env, const char* name, jint value) {
    return jni::run(env, name, jni::kFull, [&] { return F(static_cast<u8>(value)); });
}
template <s32 (*F)()>
jint plain(JNIEnv* env, const char* name) {
    return jni::run(env, name, jni::kFull, [&] { return F(); });
}
}  // namespace

JNI_ENTRY(sdkPrnStatus, ()) { return plain<sdkPrnStatus>(env, "sdkPrnStatus"); }
JNI_ENTRY(sdkPrnSetSpeed, (v), jint v) { return setting<sdkPrnSetSpeed>(env, "sdkPrnSetSpeed", v); }
JNI_ENTRY(sdkPrnSetAlign, (v), jint v) { return setting<sdkPrnSetAlign>(env, "sdkPrnSetAlign", v); }
JNI_ENTRY(sdkPrnSetFontSize, (v), jint v) { return setting<sdkPrnSetFontSize>(env, "sdkPrnSetFontSize", v); }
JNI_ENTRY(sdkPrnSetRowGap, (v), jint v) { return setting<sdkPrnSetRowGap>(env, "sdkPrnSetRowGap", v); }
JNI_ENTRY(sdkPrnSetFontLib, (v), jint v) { return setting<sdkPrnSetFontLib>(env, "sdkPrnSetFontLib", v); }
JNI_ENTRY(sdkPrnSetGray, (v), jint v) { return setting<sdkPrnSetGray>(env, "sdkPrnSetGray", v); }
JNI_ENTRY(sdkSelectPrnId, (v), jint v) { return setting<sdkSelectPrnId>(env, "sdkSelectPrnId", v); }
JNI_ENTRY(sdkSetPrnType, (v), jint v) { return setting<sdkSetPrnType>(env, "sdkSetPrnType", v); }
JNI_ENTRY(sdkSetLabelLength, (v), jint v) { return setting<sdkSetLabelLength>(env, "sdkSetLabelLength", v); }
JNI_ENTRY(sdkPrnCutter, (v), jint v) { return setting<sdkPrnCutter>(env, "sdkPrnCutter", v); }
JNI_ENTRY(sdkForwardFeed, (v), jint v) { return setting<sdkForwardFeed>(env, "sdkForwardFeed", v); }
JNI_ENTRY(sdkBackFeed, (v), jint v) { return setting<sdkBackFeed>(env, "sdkBackFeed", v); }
JNI_ENTRY(sdkLocationkFeed, ()) { return plain<sdkLocationkFeed>(env, "sdkLocationkFeed"); }
JNI_ENTRY(sdkOpenBox, ()) { return plain<sdkOpenBox>(env, "sdkOpenBox"); }
JNI_APP_ENTRY(sdkContinuePrint, ()) { return plain<sdkContinuePrint>(env, "sdkContinuePrint"); }

JNI_ENTRY(sdkPrnPaperForward, (distance), jint distance) {
    return jni::run(env, "sdkPrnPaperForward", jni::kFull,
                    [&] { return sdkPrnPaperForward(static_cast<u32>(distance)); });
}

// The text is the array's bytes up to a zero byte or the array's end; no terminator is needed.
JNI_ENTRY(sdkPrnStr, (jText), jbyteArray jText) {
    return jni::run(env, "sdkPrnStr", jni::kFull, [&]() -> s32 {
        jni::Text<kTextBuf> text(env, jText);
        if (!text.ok()) return SDK_PARAMERR;
        return sdkPrnStr(text.c_str());
    });
}

// Both raster entries log as the receipt one.
JNI_ENTRY(sdkPrnBitmap, (jData, len), jbyteArray jData, jint len) {
    return jni::run(env, "sdkPrnBitmap", jni::kFull, [&]() -> s32 {
        jni::InBytes data(env, jData);
        if (!data.holds(len)) return SDK_PARAMERR;
        return sdkPrnBitmap(data.data(), static_cast<u32>(len));
    });
}

JNI_ENTRY(sdkPrnBitmap2, (mode, jData, bpl, lines, attempts), jint mode, jbyteArray jData, jint bpl, jint lines,
          jint attempts) {
    return jni::run(env, "sdkPrnBitmap", jni::kFull, [&]() -> s32 {
        jni::InBytes data(env, jData);
        if (bpl < 0 || lines < 0 || attempts < 0) return SDK_PARAMERR;
        long long need = static_cast<long long>(bpl) * lines;
        if (!data.holds(need > 0x7FFFFFFF ? -1 : static_cast<jint>(need))) return SDK_PARAMERR;
        return sdkPrnBitmap2(static_cast<u8>(mode), data.data(), static_cast<u32>(bpl), static_cast<u32>(lines),
                             static_cast<u32>(attempts));
    });
}

JNI_ENTRY(sdkPrnGetCoverStatus, (jOut), jbyteArray jOut) {
    return jni::run(env, "sdkPrnGetCoverStatus", jni::kFull, [&] {
        jni::OutBytes<1> out(env, jOut);
        return jni::copyBack(sdkPrnGetCoverStatus(out.data()), out.first(1));
    });
}

JNI_ENTRY(sdkPrnGetInfo, (jOut), jbyteArray jOut) {
    return jni::run(env, "sdkPrnGetInfo", jni::kFull, [&] {
        jni::OutBytes<kInfoLen> out(env, jOut);
        u32 info = 0;
        s32 ret = sdkPrnGetInfo(&info);
        std::memcpy(out.data(), &info, sizeof info);
        return jni::copyBack(ret, out.first(kInfoLen));
    });
}
