// RAII guards for the JNI bridges of both libraries: pinned input arrays, UTF strings, and
// outputs produced in local buffers and copied into the caller's arrays only on success.
//
//   jni::InBytes key(env, jKey);               // pinned; released (mode 0) when it goes out of scope
//   jni::OutBytes<1024> out(env, jOut);        // zeroed local buffer
//   jni::OutInt len(env, jLen);                // element 0 of an int[]
//   s32 ret = sdkSomething(key.data(), key.size(), out.data(), len.ptr());
//   return jni::copyBack(ret, out.first(len.value()), len.copy());
//
// copyBack writes nothing unless ret is 0 and every output fits its Java array, so an output
// array is never written partially and never past its end (a short array gives the argument error).
#pragma once
#include <jni.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "common/lib_copy.h"
#include "tarvix/types.h"

namespace jni {

// The name an entry point's log line carries; only the entry macros of both bridges make one.
struct Method {
    explicit constexpr Method(const char* n) : name(n) {}
    const char* name;
};

// A pinned byte[]; a null array reads as empty.
class InBytes {
public:
    InBytes(JNIEnv* env, jbyteArray a) : env_(env), a_(a) {
        if (a_ == nullptr) return;
        p_ = env_->GetByteArrayElements(a_, nullptr);
        if (p_ != nullptr) n_ = static_cast<u32>(env_->GetArrayLength(a_));
    }
    ~InBytes() {
        if (p_ != nullptr) env_->ReleaseByteArrayElements(a_, p_, 0);
    }
    InBytes(const InBytes&) = delete;
    InBytes& operator=(const InBytes&) = delete;

    // Never null, so a library function handed an empty array reads no caller memory.
    u8* data() { return p_ != nullptr ? reinterpret_cast<u8*>(p_) : empty_; }
    u32 size() const { return n_; }
    // True when the array holds at least n bytes (a length argument larger than its array is refused).
    bool holds(jint n) const { return n >= 0 && static_cast<u32>(n) <= n_; }
    bool present() const { return p_ != nullptr; }

private:
    JNIEnv* env_;
    jbyteArray a_;
    jbyte* p_ = nullptr;
    u32 n_ = 0;
    u8 empty_[8] = {};
};

// A String as modified UTF-8; null reads as "".
class Utf {
public:
    Utf(JNIEnv* env, jstring s) : env_(env), s_(s) {
        if (s_ != nullptr) p_ = env_->GetStringUTFChars(s_, nullptr);
    }
    ~Utf() {
        if (p_ != nullptr) env_->ReleaseStringUTFChars(s_, p_);
    }
    Utf(const Utf&) = delete;
    Utf& operator=(const Utf&) = delete;
    const char* c_str() const { return p_ != nullptr ? p_ : ""; }
    bool present() const { return p_ != nullptr; }

private:
    JNIEnv* env_;
    jstring s_;
    const char* p_ = nullptr;
};

// A byte[] holding a name (a device node, a path) as a terminated C string of at most N - 1
// characters, up to its first zero byte; ok() is false for a null or longer array.
template <std::size_t N>
class Text {
public:
    Text(JNIEnv* env, jbyteArray a) {
        InBytes in(env, a);
        const u8* p = in.data();
        std::size_t n = 0;
        while (n < in.size() && p[n] != 0) ++n;
        ok_ = in.present() && n < N;
        if (ok_) std::memcpy(buf_, p, n);
    }
    bool ok() const { return ok_; }
    const char* c_str() const { return buf_; }

private:
    char buf_[N] = {};
    bool ok_ = false;
};

// One pending write into a Java array: n bytes into a byte[], or one int into element 0 of an int[].
struct Copy {
    JNIEnv* env;
    jarray target;
    const void* src;
    std::size_t n;
    bool isInt;

    bool fits() const {
        if (n == 0) return true;
        return target != nullptr && static_cast<std::size_t>(env->GetArrayLength(target)) >= n;
    }
    void write() const {
        if (n == 0) return;
        if (isInt) {
            env->SetIntArrayRegion(static_cast<jintArray>(target), 0, 1, static_cast<const jint*>(src));
        } else {
            env->SetByteArrayRegion(static_cast<jbyteArray>(target), 0, static_cast<jsize>(n),
                                    static_cast<const jbyte*>(src));
        }
    }
};

// An output produced in a zeroed local buffer of N bytes.
template <std::size_t N>
class OutBytes {
public:
    OutBytes(JNIEnv* env, jbyteArray a) : env_(env), a_(a) {}
    u8* data() { return buf_; }
    static constexpr std::size_t capacity() { return N; }
    // The first n bytes (at most N) for copyBack.
    Copy first(std::size_t n) const { return Copy{env_, a_, buf_, n < N ? n : N, false}; }
    // The text before the first zero byte, without the terminator.
    Copy text() const {
        std::size_t n = 0;
        while (n < N && buf_[n] != 0) ++n;
        return first(n);
    }

private:
    JNIEnv* env_;
    jbyteArray a_;
    u8 buf_[N] = {};
};

// A single-number output: element 0 of an int[].
class OutInt {
public:
    OutInt(JNIEnv* env, jintArray a) : env_(env), a_(a) {}
    u32* ptr() { return reinterpret_cast<u32*>(&v_); }
    s32* sptr() { return &v_; }
    u32 value() const { return static_cast<u32>(v_); }
    void set(s32 v) { v_ = v; }
    Copy copy() const { return Copy{env_, a_, &v_, 1, true}; }

private:
    JNIEnv* env_;
    jintArray a_;
    jint v_ = 0;
};

// Result of an entry point with outputs: ret unchanged when it is not 0; otherwise every output
// is written, or none of them and the argument error when one does not fit its array.
inline s32 copyBack(s32 ret, std::initializer_list<Copy> outs) {
    if (ret != 0) return ret;
    for (const Copy& c : outs) {
        if (!c.fits()) return common::kArgErr;
    }
    for (const Copy& c : outs) c.write();
    return 0;
}
template <class... C>
s32 copyBack(s32 ret, const C&... outs) {
    return copyBack(ret, {outs...});
}

// True when every output fits its Java array (checked before an operation whose outputs are
// written whatever its result, so that nothing runs that could not be delivered).
inline bool fitAll(std::initializer_list<Copy> outs) {
    for (const Copy& c : outs) {
        if (!c.fits()) return false;
    }
    return true;
}

// For outputs whose size is known before anything is sent (a PIN block, a MAC of the asked length,
// a KSN, a fixed answer): they are checked first, so that the device spends nothing (a DUKPT key, a
// PIN entry) for an answer the host's arrays could not take; then copied back as copyBack does.
template <class Op>
s32 checkFirst(std::initializer_list<Copy> outs, Op op) {
    if (!fitAll(outs)) return common::kArgErr;
    return copyBack(op(), outs);
}

// For operations whose outputs carry meaning with any result: every output is written and ret
// returned, or none of them and the argument error when one does not fit.
inline s32 copyAlways(s32 ret, std::initializer_list<Copy> outs) {
    if (!fitAll(outs)) return common::kArgErr;
    for (const Copy& c : outs) c.write();
    return ret;
}

// For operations whose positive result is a byte count: the first ret bytes are copied and ret
// returned; zero or negative results write nothing.
template <std::size_t N>
s32 copyCount(s32 ret, const OutBytes<N>& out) {
    if (ret <= 0) return ret;
    s32 copied = copyBack(0, out.first(static_cast<std::size_t>(ret)));
    return copied != 0 ? copied : ret;
}

}  // namespace jni
