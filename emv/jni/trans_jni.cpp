// Entry points that run the card: transactions, balance, card number, transaction log and the
// issuer's answer. Each binds the host context first (its callbacks reach Java) and checks every
// output array before anything runs, so a transaction is never run whose result cannot be delivered.
#include <cstring>

#include "data/params.h"
#include "jni/bridge.h"
#include "jni/fields_jni.h"
#include "jni/host_jni.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_trans.h"

namespace {

constexpr std::size_t kAmount = 6;
constexpr std::size_t kDate = 3;
constexpr std::size_t kLogMax = 255;  // the record count is one byte
constexpr std::size_t kArcText = 3;   // two characters; a third reaches the kernel so it refuses the text

// Selection refuses to start without the callback table; a failed initialisation says why.
s32 callbacksReady() {
    if (emv::callbacksComplete()) return 0;
    if (emvjni::coreInitFailed()) sdkPrintfDebug("sdkEmvCoreInit failed (device not initialised): no callbacks\n");
    return emvjni::kNoHost;
}

bool holdsStrings(JNIEnv* env, jobjectArray a) { return a != nullptr && env->GetArrayLength(a) >= 1; }

// Track 2 and PAN texts into element 0 of the host's arrays (both or, when a string cannot be made,
// neither).
s32 putTexts(JNIEnv* env, jobjectArray jTrack2, const char* track2, jobjectArray jPan, const char* pan) {
    jni::LocalRef<jstring> t(env, emvjni::latin1String(env, track2, std::strlen(track2)));
    jni::LocalRef<jstring> p(env, emvjni::latin1String(env, pan, std::strlen(pan)));
    if (t.get() == nullptr || p.get() == nullptr) return emvjni::kNoHost;
    return emvjni::setFirst(env, jTrack2, t.get()) && emvjni::setFirst(env, jPan, p.get()) ? 0 : emvjni::kArgErr;
}

// One EmvTransLog per record into the host's array; false when an object could not be made or stored.
bool putLogs(JNIEnv* env, jobjectArray jLogs, const EmvTransLogRec* recs, std::size_t n) {
    jni::LocalRef<jclass> cls(env, env->FindClass("com/pos/sdk/emv/EmvTransLog"));
    if (jni::clearException(env) || cls.get() == nullptr) return false;
    jmethodID init = env->GetMethodID(cls.get(), "<init>", "()V");
    if (jni::clearException(env) || init == nullptr) return false;
    for (std::size_t i = 0; i < n; ++i) {
        jni::LocalRef<jobject> obj(env, env->NewObject(cls.get(), init));
        if (jni::clearException(env) || obj.get() == nullptr) return false;
        const EmvTransLogRec& r = recs[i];
        const emvjni::Fields f{env, cls.get(), obj.get()};
        bool ok = emvjni::NativeTojstring(f, "cardAMT", r.ucAmountAuth, sizeof r.ucAmountAuth) &&
                  emvjni::NativeTojstring(f, "otherAMT", r.ucAmountOther, sizeof r.ucAmountOther) &&
                  emvjni::NativeTojstring(f, "cardATC", r.ucAtc, sizeof r.ucAtc) &&
                  emvjni::NativeTojstring(f, "termCountry", r.ucTermCountry, sizeof r.ucTermCountry) &&
                  emvjni::NativeTojstring(f, "transCurrency", r.ucTransCurrency, sizeof r.ucTransCurrency) &&
                  emvjni::NativeTojstring(f, "transDate", r.ucTransDate, sizeof r.ucTransDate) &&
                  emvjni::NativeTojstring(f, "transTime", r.ucTransTime, sizeof r.ucTransTime) &&
                  emvjni::NativeTojstring(f, "merchantName", r.ucMerchantName, sizeof r.ucMerchantName) &&
                  emvjni::NativeTojbyte(f, "transType", r.ucTransType);
        if (!ok) return false;
        env->SetObjectArrayElement(jLogs, static_cast<jsize>(i), obj.get());
        if (jni::clearException(env)) return false;
    }
    return true;
}

}  // namespace

EMV_JNI(jint, sdkEmvQTransPreProc, (jAmount), jbyteArray jAmount) {
    return emvjni::runHost(env, method, [&] {
        jni::InBytes amount(env, jAmount);
        if (!amount.holds(kAmount)) return emvjni::kArgErr;
        s32 ret = callbacksReady();
        return ret != 0 ? ret : sdkEmvQTransPreProc(amount.data());
    });
}

EMV_JNI(jint, sdkEmvQTrans, (jBalance, jResult, jCvm), jbyteArray jBalance, jbyteArray jResult, jbyteArray jCvm) {
    return emvjni::runHost(env, method, [&] {
        jni::OutBytes<kAmount> balance(env, jBalance);
        jni::OutBytes<1> result(env, jResult);
        jni::OutBytes<1> cvm(env, jCvm);
        const auto outs = {balance.first(kAmount), result.first(1), cvm.first(1)};
        if (!jni::fitAll(outs)) return emvjni::kArgErr;
        s32 ret = callbacksReady();
        if (ret == 0) ret = skdEmvQTrans(balance.data(), result.data(), cvm.data());
        // The host needs the transaction result that comes with a failure too.
        return jni::copyAlways(ret, outs);
    });
}

EMV_JNI(jint, sdkEmvTrans, (jEcFlag, jBalance, jResult), jbyteArray jEcFlag, jbyteArray jBalance, jbyteArray jResult) {
    return emvjni::runHost(env, method, [&] {
        jni::OutBytes<1> ecFlag(env, jEcFlag);
        jni::OutBytes<kAmount> balance(env, jBalance);
        jni::OutBytes<1> result(env, jResult);
        const auto outs = {ecFlag.first(1), balance.first(kAmount), result.first(1)};
        if (!jni::fitAll(outs)) return emvjni::kArgErr;
        s32 ret = callbacksReady();
        if (ret == 0) ret = EmvTrans(ecFlag.data(), balance.data(), result.data());
        return jni::copyAlways(ret, outs);
    });
}

EMV_JNI(jint, sdkEmvBalanceQuery, (kernelType, jBalance), jint kernelType, jbyteArray jBalance) {
    return emvjni::runHost(env, method, [&] {
        jni::OutBytes<kAmount> balance(env, jBalance);
        if (!jni::fitAll({balance.first(kAmount)})) return emvjni::kArgErr;
        s32 ret = callbacksReady();
        if (ret == 0) ret = sdkEmvBalanceQuery(static_cast<u8>(kernelType), balance.data());
        return jni::copyBack(ret, balance.first(kAmount));
    });
}

EMV_JNI(jint, sdkEmvReadPANProc, (kernelType, jDate, jTrack2, jPan), jint kernelType, jbyteArray jDate,
        jobjectArray jTrack2, jobjectArray jPan) {
    return emvjni::runHost(env, method, [&] {
        jni::InBytes date(env, jDate);
        if (!date.holds(kDate) || !holdsStrings(env, jTrack2) || !holdsStrings(env, jPan)) return emvjni::kArgErr;
        s32 ret = callbacksReady();
        char track2[EMV_TRACK2_TEXT_MAX] = {};
        char pan[EMV_PAN_TEXT_MAX] = {};
        if (ret == 0) ret = sdkEmvReadPANProc(static_cast<u8>(kernelType), date.data(), track2, pan);
        return ret != 0 ? ret : putTexts(env, jTrack2, track2, jPan, pan);
    });
}

EMV_JNI(jint, sdkEmvReadTransLog, (kernelType, jCount, jLogs), jint kernelType, jbyteArray jCount, jobjectArray jLogs) {
    return emvjni::runHost(env, method, [&] {
        jni::OutBytes<1> count(env, jCount);
        if (!jni::fitAll({count.first(1)}) || jLogs == nullptr) return emvjni::kArgErr;
        const jsize room = env->GetArrayLength(jLogs);
        const std::size_t capacity =
            static_cast<std::size_t>(room) < kLogMax ? static_cast<std::size_t>(room) : kLogMax;
        s32 ret = callbacksReady();
        if (ret != 0) return ret;
        EmvTransLogRec recs[kLogMax] = {};
        ret = sdkEmvReadTransLog(static_cast<u8>(kernelType), count.data(), recs, static_cast<u32>(capacity));
        if (ret != 0) return ret;
        // The count goes out only when every record reached the host's array.
        if (!putLogs(env, jLogs, recs, count.data()[0])) return emvjni::kNoHost;
        return jni::copyBack(ret, {count.first(1)});
    });
}

EMV_JNI(jint, sdkEmvSeparateOnlineResp, (jArc, jIssuer, len), jbyteArray jArc, jbyteArray jIssuer, jint len) {
    return emvjni::run(method, [&] {
        jni::InBytes arc(env, jArc);
        jni::InBytes issuer(env, jIssuer);
        if (!issuer.holds(len)) return emvjni::kArgErr;
        // The code is text: up to its first zero byte or the array's end, terminated here.
        char code[kArcText + 1] = {};
        const u8* a = arc.data();
        for (std::size_t i = 0; i < arc.size() && i < kArcText && a[i] != 0; ++i) code[i] = static_cast<char>(a[i]);
        return sdkEmvSeparateOnlineResp(jArc != nullptr ? code : nullptr, issuer.data(), static_cast<u32>(len));
    });
}

EMV_JNI(jint, sdkEmvGetTrack2AndPAN, (jTrack2, jPan), jobjectArray jTrack2, jobjectArray jPan) {
    return emvjni::run(method, [&] {
        if (!holdsStrings(env, jTrack2) || !holdsStrings(env, jPan)) return emvjni::kArgErr;
        char track2[EMV_TRACK2_TEXT_MAX] = {};
        char pan[EMV_PAN_TEXT_MAX] = {};
        s32 ret = sdkEmvGetTrack2AndPAN(track2, pan);
        return ret != 0 ? ret : putTexts(env, jTrack2, track2, jPan, pan);
    });
}
