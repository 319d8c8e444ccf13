// Field conversion routines of the kernel's bridge (see fields.h).
#include "jni/fields_jni.h"

#include <cstring>

#include "common/jni/callback.h"
#include "common/jni/guards.h"
#include "common/util/convert.h"

namespace emvjni {
namespace {

constexpr std::size_t kHexTextMax = 2 * 256;  // the widest hex field is 252 bytes
constexpr std::size_t kStringOutMax = 149;    // bytes a String field receives as hex

jfieldID fieldId(const Fields& f, const char* name, const char* sig) {
    if (f.cls == nullptr) return nullptr;
    jfieldID id = f.obj != nullptr ? f.env->GetFieldID(f.cls, name, sig) : f.env->GetStaticFieldID(f.cls, name, sig);
    if (jni::clearException(f.env)) return nullptr;
    return id;
}

// The String field's value as a local reference, or null.
jstring stringField(const Fields& f, const char* name) {
    jfieldID id = fieldId(f, name, "Ljava/lang/String;");
    if (id == nullptr) return nullptr;
    jobject s = f.obj != nullptr ? f.env->GetObjectField(f.obj, id) : f.env->GetStaticObjectField(f.cls, id);
    if (jni::clearException(f.env)) return nullptr;
    return static_cast<jstring>(s);
}

u8 nibble(jchar c) { return static_cast<u8>(c < '9' + 1 ? c & 0x0F : ((c >= 'a' && c <= 'z') ? c - 32 : c) - 55); }

}  // namespace

void jbyteToNative(const Fields& f, const char* name, u8* out) {
    jfieldID id = fieldId(f, name, "B");
    if (id == nullptr) return;
    jbyte v = f.obj != nullptr ? f.env->GetByteField(f.obj, id) : f.env->GetStaticByteField(f.cls, id);
    if (!jni::clearException(f.env)) *out = static_cast<u8>(v);
}

void jintToNative(const Fields& f, const char* name, s32* out) {
    jfieldID id = fieldId(f, name, "I");
    if (id == nullptr) return;
    jint v = f.obj != nullptr ? f.env->GetIntField(f.obj, id) : f.env->GetStaticIntField(f.cls, id);
    if (!jni::clearException(f.env)) *out = v;
}

std::size_t hexToChar(const jchar* text, std::size_t n, u8* out, std::size_t width) {
    std::size_t bytes = n / 2 < width ? n / 2 : width;
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<u8>((nibble(text[2 * i]) << 4) | (nibble(text[2 * i + 1]) & 0x0F));
    return bytes;
}

std::size_t jstringToNative(const Fields& f, const char* name, u8* out, std::size_t width) {
    jni::LocalRef<jstring> s(f.env, stringField(f, name));
    if (s.get() == nullptr) return 0;
    jsize len = f.env->GetStringLength(s.get());
    std::size_t n = static_cast<std::size_t>(len);
    if (n > 2 * width) n = 2 * width;
    if (n > kHexTextMax) n = kHexTextMax;
    jchar text[kHexTextMax];
    f.env->GetStringRegion(s.get(), 0, static_cast<jsize>(n), text);
    if (jni::clearException(f.env)) return 0;
    return hexToChar(text, n, out, width);
}

std::size_t jstringAscToNative(const Fields& f, const char* name, u8* out, std::size_t width) {
    jni::LocalRef<jstring> s(f.env, stringField(f, name));
    if (s.get() == nullptr) return 0;
    jni::Utf text(f.env, s.get());
    if (jni::clearException(f.env) || !text.present()) return 0;
    std::size_t n = std::strlen(text.c_str());
    if (n > width) n = width;
    std::memcpy(out, text.c_str(), n);
    return n;
}

bool NativeTojstring(const Fields& f, const char* name, const u8* data, std::size_t n) {
    if (n > kStringOutMax) n = kStringOutMax;
    char text[2 * kStringOutMax + 1] = {};
    util::toHex(data, n, text);
    jfieldID id = fieldId(f, name, "Ljava/lang/String;");
    if (id == nullptr || f.obj == nullptr) return false;
    jni::LocalRef<jstring> s(f.env, f.env->NewStringUTF(text));
    if (jni::clearException(f.env) || s.get() == nullptr) return false;
    f.env->SetObjectField(f.obj, id, s.get());
    return !jni::clearException(f.env);
}

bool NativeTojbyte(const Fields& f, const char* name, u8 value) {
    jfieldID id = fieldId(f, name, "B");
    if (id == nullptr || f.obj == nullptr) return false;
    f.env->SetByteField(f.obj, id, static_cast<jbyte>(value));
    return !jni::clearException(f.env);
}

jstring latin1String(JNIEnv* env, const char* text, std::size_t n) {
    constexpr std::size_t kMax = 256;
    if (n > kMax) n = kMax;
    jchar chars[kMax];
    for (std::size_t i = 0; i < n; ++i) chars[i] = static_cast<jchar>(static_cast<u8>(text[i]));
    jstring s = env->NewString(chars, static_cast<jsize>(n));
    if (jni::clearException(env)) return nullptr;
    return s;
}

bool setFirst(JNIEnv* env, jobjectArray array, jstring s) {
    if (array == nullptr || s == nullptr || env->GetArrayLength(array) < 1) return false;
    env->SetObjectArrayElement(array, 0, s);
    return !jni::clearException(env);
}

void zeroArray(JNIEnv* env, jbyteArray array, std::size_t n) {
    if (array == nullptr) return;
    const jbyte zeros[256] = {};
    for (std::size_t at = 0; at < n; at += sizeof zeros) {
        std::size_t chunk = n - at < sizeof zeros ? n - at : sizeof zeros;
        env->SetByteArrayRegion(array, static_cast<jsize>(at), static_cast<jsize>(chunk), zeros);
    }
    jni::clearException(env);
}

}  // namespace emvjni
