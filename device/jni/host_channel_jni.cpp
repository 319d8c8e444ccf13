// Host channels (connect modes 2 and 3) seen from the bridge: the cached callback class, the
// four callbacks installed in _gtCallBack, and the initialisation entry points that install them.
#include <cstring>

#include "jni/bridge.h"
#include "link/dump.h"
#include "link/frame.h"
#include "link/state.h"
#include "tarvix/system.h"

// The environment and the callback instance belong to the thread whose entry point bound them, so
// a host callback uses those of the thread it runs on; the class is one for the process.
extern "C" {
extern SDK_CALLBACK_FUNC _gtCallBack;
thread_local JNIEnv* _g_JNIEnv = nullptr;
jclass _g_jclass = nullptr;
thread_local jobject _g_jobject = nullptr;
}

namespace jni {
namespace {

constexpr std::size_t kClassNameSize = 120;
constexpr const char* kSysClass = "com/pos/base/TarvixSysJni";
char gClassName[kClassNameSize] = "com/pos/base/TarvixJni";  // the application class until set

void setClassName(const char* path) {
    std::size_t n = std::strlen(path);
    if (n >= kClassNameSize) n = kClassNameSize - 1;  // paths of up to 119 characters
    std::memcpy(gClassName, path, n);
    gClassName[n] = '\0';
}

// Frames of secret commands are dumped as length and "**" by the link's dump rule.
s32 hostSend(const char* method, const u8* frame, u32 size) {
    JNIEnv* env = _g_JNIEnv;
    jmethodID m = env != nullptr ? findMethod(env, _g_jclass, method, "([B)I") : nullptr;
    if (m == nullptr) {
        sdkDebug("not find method!\n");
        return SDK_ERR;
    }
    LocalRef<jbyteArray> arr(env, env->NewByteArray(static_cast<jsize>(size)));
    if (clearException(env) || arr.get() == nullptr) return SDK_ERR;
    env->SetByteArrayRegion(arr.get(), 0, static_cast<jsize>(size), reinterpret_cast<const jbyte*>(frame));
    jint r = env->CallIntMethod(_g_jobject, m, arr.get());
    if (clearException(env)) {
        sdkDebug("%s threw\n", method);
        return SDK_ERR;
    }
    if (r != 0) return r;
    sp::dumpFrame("host send", frame, static_cast<s32>(size));
    return static_cast<s32>(size);
}

// The link hands a receive buffer of the full body size (sp::kMsgBuf); a longer answer is refused.
s32 hostRecv(const char* method, const char* nullMessage, u8* buf, u32 timeoutMs) {
    JNIEnv* env = _g_JNIEnv;
    jmethodID m = env != nullptr ? findMethod(env, _g_jclass, method, "(I)[B") : nullptr;
    if (m == nullptr) {
        sdkDebug("not find method!\n");
        return SDK_RECVERR;
    }
    LocalRef<jbyteArray> arr(
        env, static_cast<jbyteArray>(env->CallObjectMethod(_g_jobject, m, static_cast<jint>(timeoutMs))));
    if (clearException(env)) {
        sdkDebug("%s threw\n", method);
        return SDK_RECVERR;
    }
    if (arr.get() == nullptr) {
        sdkDebug("%s", nullMessage);
        return SDK_RECVERR;
    }
    jsize n = env->GetArrayLength(arr.get());
    if (static_cast<std::size_t>(n) > sp::kMsgBuf) {
        sdkDebug("%s answered %d bytes, more than %d\n", method, static_cast<int>(n), static_cast<int>(sp::kMsgBuf));
        return SDK_RECVERR;
    }
    env->GetByteArrayRegion(arr.get(), 0, n, reinterpret_cast<jbyte*>(buf));
    sp::dumpFrame("host recv", buf, n);
    return n;
}

s32 BluetoothSend(const u8* frame, u32 size) { return hostSend("sdkOnBluetoothSend", frame, size); }
s32 UsbSend(const u8* frame, u32 size) { return hostSend("sdkOnUsbSend", frame, size); }
s32 BluetoothRecvData(u8* buf, u32 timeoutMs) {
    return hostRecv("sdkOnBluetoothRecv", "CallObjectMethod sdkOnBleRecv return NULL\n", buf, timeoutMs);
}
s32 UsbRecvData(u8* buf, u32 timeoutMs) {
    return hostRecv("sdkOnUsbRecv", "CallObjectMethod sdkUsbRecv return NULL\n", buf, timeoutMs);
}

bool isHostChannel(jint mode) { return mode == sp::kModeBluetooth || mode == sp::kModeUsbHost; }

void installCallbacks(jint mode) {
    _gtCallBack = mode == sp::kModeBluetooth ? SDK_CALLBACK_FUNC{BluetoothSend, BluetoothRecvData}
                                             : SDK_CALLBACK_FUNC{UsbSend, UsbRecvData};
}

// sdkSysInitialize and sdkSysInitializeNew with the class name they choose (null: the one set).
// A host channel whose class cannot be bound leaves the class name and the callback table as they
// were: the link that worked before goes on working, instead of every later call failing.
s32 initialize(JNIEnv* env, jint mode, const char* className) {
    if (!isHostChannel(mode)) {
        if (className != nullptr) setClassName(className);
        proThreadInit();
        return sdkSysInitialize(mode);
    }
    char keptName[kClassNameSize];
    std::memcpy(keptName, gClassName, sizeof keptName);
    const SDK_CALLBACK_FUNC keptTable = _gtCallBack;
    if (className != nullptr) setClassName(className);
    installCallbacks(mode);
    s32 ret = callbackHandler(env);
    if (ret != 0) {
        std::memcpy(gClassName, keptName, sizeof gClassName);
        _gtCallBack = keptTable;
        return ret;
    }
    return sdkSysInitialize(mode);
}

}  // namespace

s32 callbackHandler(JNIEnv* env) {
    if (_gtCallBack.pSend == nullptr) return 0;
    Bind b = bindCallback(CallbackRefs{&_g_JNIEnv, &_g_jclass, &_g_jobject}, env, gClassName);
    switch (b) {
        case Bind::kOk:
            return 0;
        case Bind::kNoClass:
            sdkDebug("exception thrown\n");
            break;
        case Bind::kNoGlobalRef:
            sdkDebug("out of memory exception thrown\n");
            break;
        case Bind::kNoCtor:
            sdkDebug("not find object!,iRet=%d\n", -2);
            break;
        case Bind::kNoInstance:
            sdkDebug("not find object!,iRet=%d\n", -3);
            break;
    }
    return SDK_PARAMERR;
}

HostScope::HostScope(JNIEnv* env, bool bind) : env_(env), outerEnv_(_g_JNIEnv), outerObj_(_g_jobject), bound_(bind) {
    if (!bound_) return;
    _g_jobject = nullptr;
    result_ = callbackHandler(env);
}

HostScope::~HostScope() {
    if (!bound_) return;
    if (_g_jobject != nullptr && _g_jobject != outerObj_) env_->DeleteLocalRef(_g_jobject);
    _g_JNIEnv = outerEnv_;
    _g_jobject = outerObj_;
}

}  // namespace jni

extern "C" {
// The name the system gives the set-up step; the bridge's own entry points use jni::callbackHandler.
s32 GetCallBackHandler(JNIEnv* env) { return jni::callbackHandler(env); }
}

// The initialisation entry points take the process lock but set up the callbacks themselves;
// their log line names the initialisation itself.
JNI_ENTRY_LOGGED_AS(sdkSysInitialize, "sdkSysInit", (mode), jint mode) {
    return jni::run(env, method, jni::kLocal,
                    [&] { return jni::initialize(env, mode, cls == jni::Cls::kSys ? jni::kSysClass : nullptr); });
}

JNI_ENTRY_LOGGED_AS(sdkSysInitializeNew, "sdkSysInit", (mode, jName), jint mode, jstring jName) {
    return jni::run(env, method, jni::kLocal, [&] {
        if (!jni::isHostChannel(mode)) return jni::initialize(env, mode, nullptr);
        jni::Utf name(env, jName);
        if (!name.present()) return static_cast<s32>(SDK_PARAMERR);
        return jni::initialize(env, mode, name.c_str());
    });
}

JNI_ENTRY(sdkSysInit, ()) {
    return jni::run(env, method, jni::kLocal, [&] {
        proThreadInit();
        return sdkSysInit();
    });
}

JNI_ENTRY(setClassNmae, (jPath), jstring jPath) {
    return jni::run(env, method, jni::kLocal, [&] {
        jni::Utf path(env, jPath);
        if (!path.present()) return static_cast<s32>(SDK_PARAMERR);
        jni::setClassName(path.c_str());
        return static_cast<s32>(0);
    });
}
