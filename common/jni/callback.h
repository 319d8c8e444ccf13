// Cached-class / per-call-instance machinery for host callbacks, shared by both bridges: the
// class is found once by name and kept as a global reference, a fresh instance is made for each
// host call, and every Java exception raised on the way is cleared so nothing is thrown to the host.
#pragma once
#include <jni.h>

#include "tarvix/types.h"

namespace jni {

enum class Bind {
    kOk,
    kNoClass,      // the class was not found by name
    kNoGlobalRef,  // the global reference could not be made
    kNoCtor,       // no public "<init>" "()V"
    kNoInstance,   // the constructor failed or threw
};

// The references a bridge keeps for its callback class (each bridge has its own set).
struct CallbackRefs {
    JNIEnv** env;
    jclass* cls;
    jobject* obj;
};

// Stores env, finds the class once (kept for the life of the process) and makes a new instance.
Bind bindCallback(const CallbackRefs& refs, JNIEnv* env, const char* className);

// Clears a pending Java exception; true when there was one.
bool clearException(JNIEnv* env);

// An instance method of the cached class, or null (and no pending exception) when it is missing.
jmethodID findMethod(JNIEnv* env, jclass cls, const char* name, const char* sig);

// A local reference dropped at scope end.
template <class T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    T get() const { return ref_; }

private:
    JNIEnv* env_;
    T ref_;
};

}  // namespace jni
