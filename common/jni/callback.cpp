// Cached callback class and per-call instance (see callback.h).
#include "common/jni/callback.h"

namespace jni {

// Most JNI calls are not allowed while an exception is pending, so each step below clears it
// before going on.
bool clearException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

jmethodID findMethod(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    if (cls == nullptr) return nullptr;
    // GetMethodID raises NoSuchMethodError for a missing method; clearing it turns that into a
    // plain null.
    jmethodID m = env->GetMethodID(cls, name, sig);
    if (clearException(env)) return nullptr;
    return m;
}

Bind bindCallback(const CallbackRefs& refs, JNIEnv* env, const char* className) {
    *refs.env = env;
    if (*refs.cls == nullptr) {
        jclass local = env->FindClass(className);
        if (clearException(env) || local == nullptr) return Bind::kNoClass;
        // A local reference dies when the native call returns, so the cache needs a global one.
        auto global = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        if (clearException(env) || global == nullptr) return Bind::kNoGlobalRef;
        *refs.cls = global;
    }
    jmethodID ctor = findMethod(env, *refs.cls, "<init>", "()V");
    if (ctor == nullptr) return Bind::kNoCtor;
    jobject obj = env->NewObject(*refs.cls, ctor);
    if (clearException(env) || obj == nullptr) {
        *refs.obj = nullptr;
        // The slot is nulled so no instance from an earlier call stays behind.
        return Bind::kNoInstance;
    }
    *refs.obj = obj;
    return Bind::kOk;
}

}  // namespace jni
