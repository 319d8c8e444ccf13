// Entry points that run the card: transactions, balance, card number, transaction log and the
// issuer's answer. Each binds the host context first (its callbacks reach Java) and checks every
// output array before anything runs, so a transaction is never run whose result cannot be delivered.
//
// The transaction drivers and the services that run selection are not in this kernel build yet:
// until they are, those entry points end with EMV_NOT_SUPPORTED after their argument checks, never
// with a success.
#include <cstring>

#include "data/params.h"
#include "jni/bridge.h"
#include "jni/fields.h"
#include "jni/host.h"
#include "nalvo/emv_trans.h"

namespace {

constexpr std::size_t kAmount = 6;
constexpr std::size_t kDate = 3;

// The kernel step is not built into this library.
s32 notSupported(const char* step) {
    sdkPrintfDebug("%s is not supported by this kernel build\n", step);
    return EMV_NOT_SUPPORTED;
}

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

}  // namespace

EMV_JNI(jint, sdkEmvQTransPreProc, (jAmount), jbyteArray jAmount) {
    return emvjni::runHost(env, method, [&] {
        jni::InBytes amount(env, jAmount);
        if (!amount.holds(kAmount)) return emvjni::kArgErr;
        s32 ret = callbacksReady();
        return ret != 0 ? ret : notSupported("sdkEmvQTransPreProc");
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
        if (ret == 0) ret = notSupported("skdEmvQTrans");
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
        if (ret == 0) ret = notSupported("EmvTrans");
        return jni::copyAlways(ret, outs);
    });
}

EMV_JNI(jint, sdkEmvBalanceQuery, (kernelType, jBalance), jint kernelType, jbyteArray jBalance) {
    return emvjni::runHost(env, method, [&] {
        jni::OutBytes<kAmount> balance(env, jBalance);
        if (!jni::fitAll({balance.first(kAmount)})) return emvjni::kArgErr;
        (void)kernelType;
        s32 ret = callbacksReady();
        if (ret == 0) ret = notSupported("sdkEmvBalanceQuery");
        return jni::copyBack(ret, balance.first(kAmount));
    });
}

EMV_JNI(jint, sdkEmvReadPANProc, (kernelType, jDate, jTrack2, jPan), jint kernelType, jbyteArray jDate,
        jobjectArray jTrack2, jobjectArray jPan) {
    return emvjni::runHost(env, method, [&] {
        jni::InBytes date(env, jDate);
        if (!date.holds(kDate) || !holdsStrings(env, jTrack2) || !holdsStrings(env, jPan)) return emvjni::kArgErr;
        (void)kernelType;
        s32 ret = callbacksReady();
        return ret != 0 ? ret : notSupported("sdkEmvReadPANProc");
    });
}

EMV_JNI(jint, sdkEmvReadTransLog, (kernelType, jCount, jLogs), jint kernelType, jbyteArray jCount, jobjectArray jLogs) {
    return emvjni::runHost(env, method, [&] {
        jni::OutBytes<1> count(env, jCount);
        if (!jni::fitAll({count.first(1)}) || jLogs == nullptr) return emvjni::kArgErr;
        (void)kernelType;
        s32 ret = callbacksReady();
        return ret != 0 ? ret : notSupported("sdkEmvReadTransLog");
    });
}

EMV_JNI(jint, sdkEmvSeparateOnlineResp, (jArc, jIssuer, len), jbyteArray jArc, jbyteArray jIssuer, jint len) {
    return emvjni::run(method, [&] {
        jni::InBytes arc(env, jArc);
        jni::InBytes issuer(env, jIssuer);
        if (!issuer.holds(len)) return emvjni::kArgErr;
        return notSupported("sdkEmvSeparateOnlineResp");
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
