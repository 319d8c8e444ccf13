// The entry-point convention of the device library's JNI classes, written once.
//
// Adding entry points (cards, PIN pad, printer, ... each family in its own device/jni/<family>_jni.cpp):
//
//   // sdkIccPowerOn (slot, ATR out, ATR length out)
//   JNI_ENTRY(sdkIccPowerOn, (slot, jAtr, jLen), jint slot, jbyteArray jAtr, jintArray jLen) {
//       return jni::run(env, method, jni::iccRule(cls), [&] {
//           jni::OutBytes<jni::kOut> atr(env, jAtr);
//           jni::OutInt len(env, jLen);
//           s32 ret = sdkIccPowerOn(static_cast<u8>(slot), atr.data(), len.ptr());
//           return jni::copyBack(ret, atr.first(len.value()), len.copy());
//       });
//   }
//
// JNI_ENTRY exports the method under both classes (Java_com_pos_base_TarvixJni_<name> and
// Java_com_pos_TarvixSysJni_<name>) and hands the body `env`, `cls` (which class was called) and
// `method` (the name its log line carries: the method's own); JNI_APP_ENTRY / JNI_SYS_ENTRY export
// it under one class only. JNI_ENTRY_LOGGED_AS(name, logged, ...) is JNI_ENTRY for the few entries
// whose log line names another function (the initialisation entries log sdkSysInit). The parenthesised list is the
// argument names, the rest the parameters after (JNIEnv*, jobject). Inside the body:
//   - jni::run(env, method, rule, body) takes the process lock (a failure is returned at once, nothing touched), sets
//   up
//     the host-channel callbacks, runs the body, logs "<name>() iRet =  %d\n", unlocks.
//     Rules: kFull (lock + callbacks: every SP command), kLocal (lock only: UART/SPI raw access,
//     timer, random, version, power and platform), kCallbacks (callbacks without the lock:
//     TarvixSysJni's contact-card methods), kNoLock (sdkShowLog, sdkSysDelayMs,
//     openSerialPort, sdkQRScanConnect, fingerprint). Guards are declared inside the lambda, so
//     inputs are released before the log line and the unlock.
//   - Inputs: jni::InBytes (pinned, released with mode 0), jni::Utf; check a length argument with
//     InBytes::holds. Outputs: jni::OutBytes<N> (zeroed local buffer, jni::kOut = 1024 for most),
//     jni::OutInt; jni::copyBack writes them only when the result is 0 and all fit; jni::copyCount
//     for results that are byte counts.
//
// TarvixSysJni differs from TarvixJni only as listed here; follow these when adding a family:
//   - its contact-card methods take no process lock: use jni::iccRule(cls);
//   - it lacks the fingerprint, serial-port, QR-scanner, Thai ID card, card-emulation,
//     continue-print, customer-key, SCP03-key, sdkTdes and sdkExStartPinPadEntry methods:
//     declare those with JNI_APP_ENTRY;
//   - it adds sysLcdBitPackage, sysLcdStartShow, transferPicData (no lock),
//     sdkGetDeviceOfflineUnlockPan, sdkVeriyDeviceOfflineUnlockPan: JNI_SYS_ENTRY;
//   - its initialisation names the callback class "com/pos/base/TarvixSysJni";
//   - sdkPadUpWorkKey: TarvixSysJni pins all three key arrays; TarvixJni pins a key array only when
//     that key's length argument is non-zero and passes an empty buffer otherwise (jni::pinIf);
//   - sdkPedDukptGetOnlinePin: TarvixJni hands the library its second argument minus one
//     (modulo 256), TarvixSysJni unchanged (jni::dukptSecondArg).
#pragma once
#include <jni.h>

#include "common/jni/callback.h"
#include "common/jni/guards.h"
#include "tarvix/debug.h"
#include "tarvix/errors.h"
#include "tarvix/link.h"
#include "tarvix/types.h"

namespace jni {

enum class Cls { kApp, kSys };  // com.pos.base.TarvixJni, com.pos.TarvixSysJni

enum Rule : unsigned {
    kNoLock = 0,
    kLockBit = 1,
    kCallbackBit = 2,
    kLocal = kLockBit,
    kFull = kLockBit | kCallbackBit,
    kCallbacks = kCallbackBit,
};

inline constexpr std::size_t kOut = 1024;  // the bridge's usual output buffer

// Host-channel set-up of the current call (host_channel_jni.cpp): 0, or SDK_PARAMERR.
s32 callbackHandler(JNIEnv* env);

// The calling thread's host-channel context for one entry point: set up on entry when bind is true,
// and on exit the context of an outer entry point of the same thread (a host callback that called in)
// handed back, so the outer call's next callback finds its own instance.
class HostScope {
public:
    HostScope(JNIEnv* env, bool bind);
    ~HostScope();
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;
    s32 result() const { return result_; }

private:
    JNIEnv* env_;
    JNIEnv* outerEnv_;
    jobject outerObj_;
    bool bound_;
    s32 result_ = 0;
};

// The convention around one entry point's body (a callable returning s32).
template <class Body>
jint run(JNIEnv* env, Method method, Rule rule, Body&& body) {
    if ((rule & kLockBit) != 0) {
        s32 locked = sdkProcessLock();
        if (locked != 0) return locked;
    }
    s32 ret = 0;
    {
        HostScope host(env, (rule & kCallbackBit) != 0);
        ret = host.result();
        if (ret == 0) ret = body();
    }
    sdkDebug("%s() iRet =  %d\n", method.name, static_cast<int>(ret));
    if ((rule & kLockBit) != 0) sdkProcessUnlock();
    return ret;
}

// TarvixSysJni's contact-card methods run without the process lock (their threads are kept apart by
// the exchange itself); a host channel still needs its callbacks set up.
inline Rule iccRule(Cls cls) { return cls == Cls::kSys ? kCallbacks : kFull; }
// TarvixJni pins a key array only when its length is non-zero.
inline bool pinIf(Cls cls, jint len) { return cls == Cls::kSys || len != 0; }
// The second argument of sdkPedDukptGetOnlinePin as each class hands it to the library.
inline u8 dukptSecondArg(Cls cls, jint v) {
    return cls == Cls::kApp ? static_cast<u8>(static_cast<u8>(v) - 1u) : static_cast<u8>(v);
}

}  // namespace jni

#define JNI_UNPAREN(...) __VA_ARGS__

#define JNI_EXPORT_ONE(prefix, name, logged, CLS, ARGS, ...)                                          \
    extern "C" JNIEXPORT jint JNICALL prefix##name(JNIEnv* env, jobject __VA_OPT__(, ) __VA_ARGS__) { \
        return name##_entry(env, CLS, jni::Method(logged) __VA_OPT__(, JNI_UNPAREN ARGS));            \
    }

#define JNI_DECLARE_BODY(name, ...)                                                       \
    static jint name##_entry([[maybe_unused]] JNIEnv* env, [[maybe_unused]] jni::Cls cls, \
                             [[maybe_unused]] jni::Method method __VA_OPT__(, ) __VA_ARGS__)

// Both classes, logged under another name.
#define JNI_ENTRY_LOGGED_AS(name, logged, ARGS, ...)                                                            \
    JNI_DECLARE_BODY(name __VA_OPT__(, ) __VA_ARGS__);                                                          \
    JNI_EXPORT_ONE(Java_com_pos_base_TarvixJni_, name, logged, jni::Cls::kApp, ARGS __VA_OPT__(, ) __VA_ARGS__) \
    JNI_EXPORT_ONE(Java_com_pos_TarvixSysJni_, name, logged, jni::Cls::kSys, ARGS __VA_OPT__(, ) __VA_ARGS__)   \
    JNI_DECLARE_BODY(name __VA_OPT__(, ) __VA_ARGS__)

// Both classes.
#define JNI_ENTRY(name, ARGS, ...) JNI_ENTRY_LOGGED_AS(name, #name, ARGS __VA_OPT__(, ) __VA_ARGS__)

// com.pos.base.TarvixJni only.
#define JNI_APP_ENTRY(name, ARGS, ...)                                                                         \
    JNI_DECLARE_BODY(name __VA_OPT__(, ) __VA_ARGS__);                                                         \
    JNI_EXPORT_ONE(Java_com_pos_base_TarvixJni_, name, #name, jni::Cls::kApp, ARGS __VA_OPT__(, ) __VA_ARGS__) \
    JNI_DECLARE_BODY(name __VA_OPT__(, ) __VA_ARGS__)

// com.pos.TarvixSysJni only.
#define JNI_SYS_ENTRY(name, ARGS, ...)                                                                       \
    JNI_DECLARE_BODY(name __VA_OPT__(, ) __VA_ARGS__);                                                       \
    JNI_EXPORT_ONE(Java_com_pos_TarvixSysJni_, name, #name, jni::Cls::kSys, ARGS __VA_OPT__(, ) __VA_ARGS__) \
    JNI_DECLARE_BODY(name __VA_OPT__(, ) __VA_ARGS__)
