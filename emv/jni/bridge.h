// The entry-point convention of the kernel's JNI classes (com.pos.sdk.emv.base.NalvoJni and
// com.pos.sdk.emv.sys.NalvoJni), written once.
//
//   // sdkEmvGetAppNum ()
//   EMV_JNI(jint, sdkEmvGetAppNum, ()) { return static_cast<jint>(GetAppListRecNum()); }
//
//   // sdkEmvSetTLVData (tag, data, length)
//   EMV_JNI(jint, sdkEmvSetTLVData, (tag, jData, len), jint tag, jbyteArray jData, jint len) {
//       return emvjni::run(method, [&] { ... });
//   }
//
// EMV_JNI exports the static native under both packages and hands the body `env`, `pkg` (which
// class was called) and `method` (the name its log line carries: the method's own).
// EMV_JNI_LOGGED_AS(RET, name, logged, ...) is EMV_JNI for an entry whose log line names another
// function. Inside the body:
//   - emvjni::run logs "<name>() iRet =  %d\n"; emvjni::runHost, for the entry points that run a
//     flow and call back, first waits for any other thread's flow to end (the flows share the
//     kernel's transaction state; the same thread, calling from inside a callback, goes on at once),
//     binds the calling thread's host context (GetCallBackHandler; its -2 is returned without running
//     the body), wipes PIN material left from an earlier call, and releases the context when the body
//     ends. emvjni::run takes no lock, so a thread reading a tag is never held up by a transaction
//     waiting for its host.
//   - Inputs and outputs use the guards of common/jni: a length argument is checked against its
//     array (InBytes::holds) and refused with the argument error before anything runs.
//
// The sys package differs only in sdkEmvCoreInit, which leaves ContactlessReaderCapa,
// EnhancedReaderCapa and nativeNfcActive at 0.
#pragma once
#include <jni.h>

#include "common/jni/callback.h"
#include "common/jni/guards.h"
#include "common/lib_copy.h"
#include "common/util/reentrant.h"
#include "nalvo/debug.h"
#include "nalvo/errors.h"
#include "tarvix/types.h"

namespace emvjni {

enum class Pkg { kBase, kSys };  // com.pos.sdk.emv.base.NalvoJni, com.pos.sdk.emv.sys.NalvoJni

inline constexpr s32 kArgErr = common::kArgErr;  // -3
inline constexpr s32 kNoHost = -2;               // missing callback, class or host method
inline constexpr s32 kExchangeErr = -1;          // card or host channel failed

// The host context of the current entry point (host.cpp). bindHost keeps the context it replaces
// (an entry point called from within a callback hands the outer one back when it ends), wipes stale
// PIN material when no other entry point is running, and binds env and a fresh callback instance: 0
// or -2. releaseHost drops the instance and restores what bindHost kept.
struct HostContext {
    JNIEnv* env;
    jobject obj;
};
s32 bindHost(JNIEnv* env, HostContext* outer);
void releaseHost(const HostContext& outer);
// Held by runHost for the whole of a flow.
common::ReentrantLock& flows();

template <class Body>
s32 run(jni::Method method, Body&& body) {
    s32 ret = body();
    sdkPrintfDebug("%s() iRet =  %d\n", method.name, static_cast<int>(ret));
    return ret;
}

template <class Body>
s32 runHost(JNIEnv* env, jni::Method method, Body&& body) {
    common::Hold flow(flows());
    HostContext outer{};
    s32 ret = bindHost(env, &outer);
    if (ret == 0) ret = body();
    releaseHost(outer);
    sdkPrintfDebug("%s() iRet =  %d\n", method.name, static_cast<int>(ret));
    return ret;
}

}  // namespace emvjni

#define EMV_JNI_UNPAREN(...) __VA_ARGS__

#define EMV_JNI_EXPORT(prefix, RET, name, logged, PKG, ARGS, ...)                                   \
    extern "C" JNIEXPORT RET JNICALL prefix##name(JNIEnv* env, jclass __VA_OPT__(, ) __VA_ARGS__) { \
        return name##_entry(env, PKG, jni::Method(logged) __VA_OPT__(, EMV_JNI_UNPAREN ARGS));      \
    }

#define EMV_JNI_BODY(RET, name, ...)                                                        \
    static RET name##_entry([[maybe_unused]] JNIEnv* env, [[maybe_unused]] emvjni::Pkg pkg, \
                            [[maybe_unused]] jni::Method method __VA_OPT__(, ) __VA_ARGS__)

// Both packages, logged under another name: the return type, the name, the logged name, the
// parenthesised argument names, then the parameters after (JNIEnv*, jclass).
#define EMV_JNI_LOGGED_AS(RET, name, logged, ARGS, ...)                                        \
    EMV_JNI_BODY(RET, name __VA_OPT__(, ) __VA_ARGS__);                                        \
    EMV_JNI_EXPORT(Java_com_pos_sdk_emv_base_NalvoJni_, RET, name, logged, emvjni::Pkg::kBase, \
                   ARGS __VA_OPT__(, ) __VA_ARGS__)                                            \
    EMV_JNI_EXPORT(Java_com_pos_sdk_emv_sys_NalvoJni_, RET, name, logged, emvjni::Pkg::kSys,   \
                   ARGS __VA_OPT__(, ) __VA_ARGS__)                                            \
    EMV_JNI_BODY(RET, name __VA_OPT__(, ) __VA_ARGS__)

// Both packages, logged under the method's own name.
#define EMV_JNI(RET, name, ARGS, ...) EMV_JNI_LOGGED_AS(RET, name, #name, ARGS __VA_OPT__(, ) __VA_ARGS__)
