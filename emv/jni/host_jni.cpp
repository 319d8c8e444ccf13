// The host context of the kernel's bridge and the default callbacks that EmvCoreInit registers: the
// host APDU channel, the PIN blocks, and the questions answered by the Java callback methods.
#include "jni/host_jni.h"

#include <cstring>

#include "cmd/apdu.h"
#include "common/crypto/wipe.h"
#include "common/jni/callback.h"
#include "data/params.h"
#include "jni/bridge.h"
#include "jni/fields_jni.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_defaults.h"
#include "nalvo/emv_host.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "platform/platform.h"
#include "store/store.h"
#include "tarvix/system.h"
#include "util/pin_block.h"

u8 _gucPinBlock[kPinBlockLen];
char FILE_PATH[128] = "/sdcard/";

// The environment and the callback instance belong to the thread that bound them: a callback uses
// those of the thread it runs on, never another thread's. The class is one for the process.
thread_local JNIEnv* _g_JNIEnv;
jclass _g_jclass;
thread_local jobject _g_jobject;

namespace {

constexpr char kCallbackClass[] = "com/pos/sdk/emv/base/NalvoJni";
constexpr s32 kPinErr = EMV_PIN_ERR;
constexpr s32 kDataErr = EMV_DATA_ERR;
constexpr std::size_t kPinBlock = pinblock::kLen;
constexpr std::size_t kNameMax = 256;
constexpr u32 kTag9F61 = 0x9F61;
constexpr u32 kTag9F62 = 0x9F62;

enum class Init { kNotRun, kFailed, kDone };
Init gInit = Init::kNotRun;

jni::CallbackRefs refs() { return jni::CallbackRefs{&_g_JNIEnv, &_g_jclass, &_g_jobject}; }

// Flows run one at a time per process; see runHost.
common::ReentrantLock gFlows;

// The context a Java callback runs in, or null outside an entry point on this thread; clears an
// exception left by an earlier call so that no JNI call is made with one pending.
JNIEnv* hostEnv() {
    if (_g_JNIEnv == nullptr || _g_jobject == nullptr) return nullptr;
    jni::clearException(_g_JNIEnv);
    return _g_JNIEnv;
}

// An int-returning callback method: its answer, or -2 when the method is missing or it threw.
template <class... A>
s32 callInt(const char* name, const char* sig, A... args) {
    JNIEnv* env = hostEnv();
    if (env == nullptr) return emvjni::kNoHost;
    jmethodID m = jni::findMethod(env, _g_jclass, name, sig);
    if (m == nullptr) {
        sdkPrintfDebug("not find method!\n");
        return emvjni::kNoHost;
    }
    jint r = env->CallIntMethod(_g_jobject, m, args...);
    if (jni::clearException(env)) return emvjni::kNoHost;
    return r;
}

// One APDU through a "([B)[B" host method.
s32 hostApdu(const char* method, const u8* cmd, u32 cmdLen, u8* resp, u32* respLen) {
    JNIEnv* env = hostEnv();
    if (env == nullptr || cmd == nullptr || resp == nullptr || respLen == nullptr) return emvjni::kExchangeErr;
    jmethodID m = jni::findMethod(env, _g_jclass, method, "([B)[B");
    if (m == nullptr) {
        sdkPrintfDebug("not find method!\n");
        return emvjni::kExchangeErr;
    }
    jni::LocalRef<jbyteArray> in(env, env->NewByteArray(static_cast<jsize>(cmdLen)));
    if (jni::clearException(env) || in.get() == nullptr) return emvjni::kExchangeErr;
    env->SetByteArrayRegion(in.get(), 0, static_cast<jsize>(cmdLen), reinterpret_cast<const jbyte*>(cmd));
    jni::LocalRef<jbyteArray> out(env, static_cast<jbyteArray>(env->CallObjectMethod(_g_jobject, m, in.get())));
    bool threw = jni::clearException(env);
    // The command may carry an offline PIN block: the host's copy does not outlive the call.
    emvjni::zeroArray(env, in.get(), cmdLen);
    if (threw || out.get() == nullptr) {
        sdkPrintfDebug("CallObjectMethod EmvCbExchangeApdu return NULL\n");
        return emvjni::kExchangeErr;
    }
    jsize n = env->GetArrayLength(out.get());
    // Shorter than a status word, or more than the kernel's buffer holds: refused, nothing copied.
    if (n < 2 || static_cast<std::size_t>(n) > EMV_APDU_RSP_MAX) {
        sdkPrintfDebug("host APDU response of %d bytes refused\n", static_cast<int>(n));
        return emvjni::kExchangeErr;
    }
    env->GetByteArrayRegion(out.get(), 0, n, reinterpret_cast<jbyte*>(resp));
    if (jni::clearException(env)) return emvjni::kExchangeErr;
    *respLen = static_cast<u32>(n);
    return 0;
}

// The host's channel for slot 5: contactless APDUs to its NFC method when native NFC is on.
s32 hostExchange(bool contactless, const u8* cmd, u32 cmdLen, u8* resp, u32* respLen) {
    const bool nfc = _gtEmvTermParam.ucNativeNfcActive != 0;
    return hostApdu(contactless && nfc ? "sdkEmvTransmit" : "sdkEmvOnExchangeApdu", cmd, cmdLen, resp, respLen);
}

// The ISO 9564 format 2 block of the offline PIN text in _gucPinBlock (4 to 12 digits, up to the
// first NUL or the end of the 13 bytes); false when the text is not such a PIN.
bool offlinePinBlock(u8 (&block)[pinblock::kLen]) {
    std::size_t n = 0;
    while (n < kPinBlockLen && _gucPinBlock[n] != 0) ++n;
    return pinblock::format2(reinterpret_cast<const char*>(_gucPinBlock), n, block);
}

// Enciphered PIN data for VERIFY, the padding from the platform's random source.
s32 encipherPin(const u8 (&block)[pinblock::kLen], const u8* challenge, const EmvRsaPublicKey* key, u8* out) {
    if (key == nullptr) return kPinErr;
    const auto random = [](u8* bytes, std::size_t count) { return platform::randomBytes(bytes, count); };
    return pinblock::encipher(block, challenge, *key, random, out) ? 0 : kPinErr;
}

}  // namespace

extern "C" {

s32 GetCallBackHandler(JNIEnv* env) {
    switch (jni::bindCallback(refs(), env, kCallbackClass)) {
        case jni::Bind::kOk:
            return 0;
        case jni::Bind::kNoClass:
            sdkPrintfDebug("not find class!\n");
            return emvjni::kNoHost;
        case jni::Bind::kNoGlobalRef:
            sdkPrintfDebug("out of memory exception thrown\n");
            return emvjni::kNoHost;
        case jni::Bind::kNoCtor:
        case jni::Bind::kNoInstance:
            break;
    }
    sdkPrintfDebug("not find object!,iRet=%d\n", static_cast<int>(emvjni::kNoHost));
    return emvjni::kNoHost;
}

s32 EmvTransmit(const u8* pucCmd, u32 uiCmdLen, u8* pucResp, u32* puiRespLen) {
    return hostApdu("sdkEmvTransmit", pucCmd, uiCmdLen, pucResp, puiRespLen);
}

s32 SelApp(s32, const char* const* ppcAppNames, s32 siNum) {
    JNIEnv* env = hostEnv();
    if (env == nullptr) return emvjni::kNoHost;
    if (ppcAppNames == nullptr || siNum <= 0) return -1;
    jni::LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    if (jni::clearException(env) || stringClass.get() == nullptr) return emvjni::kNoHost;
    jni::LocalRef<jobjectArray> names(env, env->NewObjectArray(siNum, stringClass.get(), nullptr));
    if (jni::clearException(env) || names.get() == nullptr) return emvjni::kNoHost;
    for (s32 i = 0; i < siNum; ++i) {
        const char* name = ppcAppNames[i] != nullptr ? ppcAppNames[i] : "";
        // Labels come from the card: taken byte for byte, never as modified UTF-8.
        jni::LocalRef<jstring> s(env, emvjni::latin1String(env, name, strnlen(name, kNameMax)));
        if (s.get() == nullptr) return emvjni::kNoHost;
        env->SetObjectArrayElement(names.get(), i, s.get());
        if (jni::clearException(env)) return emvjni::kNoHost;
    }
    return callInt("sdkEmvOnSelApp", "([Ljava/lang/String;)I", names.get());
}

s32 InputPIN(u8 ucKind, const u8* pucChallenge, const void* pvIccPinKey, u8* pucPinData) {
    s32 ret = callInt("sdkEmvOnInputPIN", "(B)I", static_cast<jbyte>(ucKind));
    // The material is used once, whatever happens from here on.
    crypto::WipeOnExit<u8[kPinBlockLen]> wipePin(_gucPinBlock);
    if (ret != 0) return ret;
    if (pucPinData == nullptr) return kPinErr;
    if (ucKind == 0) {
        std::memcpy(pucPinData, _gucPinBlock, kPinBlock);
        return 0;
    }
    if (ucKind != 1 && ucKind != 2) return kPinErr;
    u8 block[kPinBlock];
    crypto::WipeOnExit<u8[kPinBlock]> wipeBlock(block);
    if (!offlinePinBlock(block)) {
        sdkPrintfDebug("offline PIN refused: 4 to 12 digits expected\n");
        return kPinErr;
    }
    if (ucKind == 1) {
        std::memcpy(pucPinData, block, kPinBlock);
        return 0;
    }
    return encipherPin(block, pucChallenge, static_cast<const EmvRsaPublicKey*>(pvIccPinKey), pucPinData);
}

s32 CertVerify(void) {
    u8 type[EMV_TLV_VALUE_MAX];
    u8 number[EMV_TLV_VALUE_MAX + 1] = {};
    s32 typeLen = 0;
    s32 numberLen = 0;
    if (sdkEmvGetTLVData(kTag9F62, type, &typeLen) != 0 || typeLen <= 0) return kDataErr;
    if (sdkEmvGetTLVData(kTag9F61, number, &numberLen) != 0 || numberLen <= 0) return kDataErr;
    // Card data: only printable ASCII becomes a Java string.
    for (s32 i = 0; i < numberLen; ++i) {
        if (number[i] < 0x20 || number[i] > 0x7E) return kDataErr;
    }
    JNIEnv* env = hostEnv();
    if (env == nullptr) return emvjni::kNoHost;
    jni::LocalRef<jstring> text(env, env->NewStringUTF(reinterpret_cast<const char*>(number)));
    if (jni::clearException(env) || text.get() == nullptr) return emvjni::kNoHost;
    return callInt("CertVerfiy", "(BLjava/lang/String;)I", static_cast<jbyte>(type[0]), text.get());
}

s32 ConfirmCardNo(const char* pcPan) {
    JNIEnv* env = hostEnv();
    if (env == nullptr) return emvjni::kNoHost;
    const char* pan = pcPan != nullptr ? pcPan : "";
    jni::LocalRef<jstring> text(env, emvjni::latin1String(env, pan, strnlen(pan, kNameMax)));
    if (text.get() == nullptr) return emvjni::kNoHost;
    return callInt("sdkEmvOnConfirmCardNo", "(Ljava/lang/String;)I", text.get());
}

s32 OnlineProc(void) { return callInt("sdkEmvOnlineProc", "()I"); }

s32 ReSwipeCard(void) { return 0; }
s32 ControlLedAndBeep(u8 ucState) {
    sdkPrintfDebug("ucState=%d\n", ucState);
    return 0;
}
s32 ShowHint(const char*, s32, s32) { return 0; }
s32 GetSumLogByPAN(const u8*, u8, u32* puiAmount) {
    if (puiAmount != nullptr) *puiAmount = 0;
    return 0;
}
s32 ReferProc(void) { return 0; }
s32 AdviceProc(void) { return 0; }

void EmvCoreInit(void) {
    sdkPrintfDebug("in EmvCoreInit Start...\n");
    if (sdkSysInit() != 0) {
        sdkPrintfDebug("sdkSysInit fail,pls check device\n");
        gInit = Init::kFailed;
        return;
    }
    EmvCallback table;
    EmvGetDefaultCallbacks(&table);
    sdkEmvSetCallBackFunc(&table);
    cmd::setHostExchange(hostExchange);
    gInit = Init::kDone;
    char version[EMV_KERNEL_VERSION_MAX] = {};
    sdkEmvKernelVersion(version);
    sdkPrintfDebug("EMV Core Version:%s", version);
    sdkPrintfDebug("in EmvCoreInit end.\n");
}

}  // extern "C"

namespace emvjni {

bool coreInitFailed() { return gInit == Init::kFailed; }

common::ReentrantLock& flows() { return gFlows; }

void wipePinBlock() { crypto::wipe(_gucPinBlock, sizeof _gucPinBlock); }

s32 bindHost(JNIEnv* env, HostContext* outer) {
    *outer = HostContext{_g_JNIEnv, _g_jobject};
    if (outer->obj == nullptr) wipePinBlock();
    _g_jobject = nullptr;
    return GetCallBackHandler(env);
}

void releaseHost(const HostContext& outer) {
    if (_g_JNIEnv != nullptr && _g_jobject != nullptr) _g_JNIEnv->DeleteLocalRef(_g_jobject);
    _g_jobject = outer.obj;
    _g_JNIEnv = outer.env;
}

}  // namespace emvjni
