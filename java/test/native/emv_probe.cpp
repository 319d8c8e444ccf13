// Native side of the kernel bridge's JVM tests: runs the bridge's default callbacks the way the
// kernel does inside an entry point (host context bound first), reads the kernel's records, counts
// the JVM's JNI global references through JVMTI, and plays the simulator's issuer and an in-process
// virtual card for transactions run from Java.
#include <jni.h>
#include <jvmti.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nalvo/crypto.h"
#include "nalvo/emv_host.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "simcards/emv_card.h"
#include "simcards/issuer.h"

extern "C" s32 GetCallBackHandler(JNIEnv* env);

namespace {

std::vector<u8> bytes(JNIEnv* env, jbyteArray a) {
    if (a == nullptr) return {};
    std::vector<u8> v(static_cast<std::size_t>(env->GetArrayLength(a)));
    env->GetByteArrayRegion(a, 0, static_cast<jsize>(v.size()), reinterpret_cast<jbyte*>(v.data()));
    return v;
}

void put(JNIEnv* env, jbyteArray a, const u8* p, std::size_t n) {
    if (a == nullptr) return;
    jsize room = env->GetArrayLength(a);
    if (static_cast<jsize>(n) > room) n = static_cast<std::size_t>(room);
    env->SetByteArrayRegion(a, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(p));
}

jint JNICALL countGlobal(jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo*, jlong, jlong, jlong, jlong*,
                         jlong*, jint, void* user) {
    if (kind == JVMTI_HEAP_REFERENCE_JNI_GLOBAL) ++*static_cast<jint*>(user);
    return 0;  // roots only: do not follow their references
}

std::unique_ptr<simcards::EmvCard> gCard;  // the in-process card of cardFromProfile

std::string jstr(JNIEnv* env, jstring s) {
    const char* p = env->GetStringUTFChars(s, nullptr);
    std::string r = p != nullptr ? p : "";
    if (p != nullptr) env->ReleaseStringUTFChars(s, p);
    return r;
}

simcards::Bytes dictValue(u32 tag) {
    u8 v[EMV_TLV_VALUE_MAX];
    s32 n = 0;
    if (sdkEmvGetTLVData(tag, v, &n) != 0) n = 0;
    return simcards::Bytes(v, v + n);
}

std::string digits(const simcards::Bytes& b) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (u8 c : b) s += {kHex[c >> 4], kHex[c & 15]};
    while (!s.empty() && s.back() == 'F') s.pop_back();
    return s;
}

}  // namespace

extern "C" {

// InputPIN of the given kind; modulus and exponent (null for kinds 0 and 1) make the ICC PIN key.
// The PIN data goes into out; the callback's result is returned.
JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_inputPin(JNIEnv* env, jclass, jint kind, jbyteArray jChallenge,
                                                              jbyteArray jModulus, jbyteArray jExponent,
                                                              jbyteArray jOut) {
    if (GetCallBackHandler(env) != 0) return -1000;
    std::vector<u8> challenge = bytes(env, jChallenge);
    EmvRsaPublicKey key{};
    const EmvRsaPublicKey* keyPtr = nullptr;
    if (jModulus != nullptr) {
        std::vector<u8> m = bytes(env, jModulus);
        std::vector<u8> e = bytes(env, jExponent);
        if (m.size() > sizeof key.aucModulus || e.size() > sizeof key.aucExponent) return -1001;
        key.usKeyBits = static_cast<u16>(m.size() * 8);
        std::memcpy(key.aucModulus, m.data(), m.size());
        std::memcpy(key.aucExponent + sizeof key.aucExponent - e.size(), e.data(), e.size());
        keyPtr = &key;
    }
    u8 out[256];
    std::memset(out, 0xA5, sizeof out);
    s32 ret = InputPIN(static_cast<u8>(kind), challenge.empty() ? nullptr : challenge.data(), keyPtr, out);
    put(env, jOut, out, sizeof out);
    return ret;
}

// ExchangeApdu with the transaction's kernel type set; the response into jResp, its length into len[0].
JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_exchange(JNIEnv* env, jclass, jint kernelType, jbyteArray jCmd,
                                                              jbyteArray jResp, jintArray jLen) {
    if (GetCallBackHandler(env) != 0) return -1000;
    sdkEmvGetTransParam()->ucTransKernalType = static_cast<u8>(kernelType);
    std::vector<u8> cmd = bytes(env, jCmd);
    std::vector<u8> resp(EMV_APDU_RSP_MAX, 0);
    u32 n = 0;
    s32 ret = ExchangeApdu(cmd.data(), static_cast<u32>(cmd.size()), resp.data(), &n);
    jint len = static_cast<jint>(n);
    env->SetIntArrayRegion(jLen, 0, 1, &len);
    put(env, jResp, resp.data(), n);
    return ret;
}

// SelApp with the given names (raw bytes each, a NUL added).
JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_selApp(JNIEnv* env, jclass, jobjectArray jNames) {
    if (GetCallBackHandler(env) != 0) return -1000;
    jsize n = env->GetArrayLength(jNames);
    std::vector<std::vector<char>> names;
    std::vector<const char*> ptrs;
    for (jsize i = 0; i < n; ++i) {
        std::vector<u8> b = bytes(env, static_cast<jbyteArray>(env->GetObjectArrayElement(jNames, i)));
        names.emplace_back(b.begin(), b.end());
        names.back().push_back('\0');
    }
    for (auto& s : names) ptrs.push_back(s.data());
    return SelApp(0, ptrs.data(), n);
}

// CertVerify after putting 9F62 and 9F61 into the dictionary (null leaves a tag empty).
JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_certVerify(JNIEnv* env, jclass, jbyteArray jType,
                                                                jbyteArray jNumber) {
    if (GetCallBackHandler(env) != 0) return -1000;
    std::vector<u8> type = bytes(env, jType);
    std::vector<u8> number = bytes(env, jNumber);
    sdkEmvSetTLVData(0x9F62, type.data(), static_cast<s32>(type.size()));
    sdkEmvSetTLVData(0x9F61, number.data(), static_cast<s32>(number.size()));
    return CertVerify();
}

JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_confirmCardNo(JNIEnv* env, jclass, jbyteArray jPan) {
    if (GetCallBackHandler(env) != 0) return -1000;
    std::vector<u8> pan = bytes(env, jPan);
    pan.push_back(0);
    return ConfirmCardNo(reinterpret_cast<const char*>(pan.data()));
}

// Two callbacks in one entry point: SelApp (whose Java side may call an entry point itself), then
// ConfirmCardNo; the confirmation's answer.
JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_selectThenConfirm(JNIEnv* env, jclass, jbyteArray jPan) {
    if (GetCallBackHandler(env) != 0) return -1000;
    const char* names[] = {"ONE"};
    SelApp(0, names, 1);
    std::vector<u8> pan = bytes(env, jPan);
    pan.push_back(0);
    return ConfirmCardNo(reinterpret_cast<const char*>(pan.data()));
}

JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_onlineProc(JNIEnv* env, jclass) {
    if (GetCallBackHandler(env) != 0) return -1000;
    return OnlineProc();
}

// Stored record index of list 0 applications, 1 CA keys, 2 revocations, 3 exception file, as the
// store holds it; null when it cannot be read.
JNIEXPORT jbyteArray JNICALL Java_com_pos_sdk_emv_EmvProbe_record(JNIEnv* env, jclass, jint list, jint index) {
    union {
        EmvAppListRec app;
        EmvCapkRec capk;
        RevocationListRec revoc;
        BlackListRec black;
    } r{};
    u32 ret = 1;
    std::size_t n = 0;
    const u32 i = static_cast<u32>(index);
    switch (list) {
        case 0:
            ret = ReadAppListRecFile(i, &r.app), n = sizeof r.app;
            break;
        case 1:
            ret = ReadCapkRecFile(i, &r.capk), n = sizeof r.capk;
            break;
        case 2:
            ret = ReadRevocationListRecFile(i, &r.revoc), n = sizeof r.revoc;
            break;
        case 3:
            ret = ReadBlackListRecFile(i, &r.black), n = sizeof r.black;
            break;
        default:
            break;
    }
    if (ret != 0) return nullptr;
    jbyteArray a = env->NewByteArray(static_cast<jsize>(n));
    put(env, a, reinterpret_cast<const u8*>(&r), n);
    return a;
}

// The contact kernel's steps as an entry point runs them (context bound first): selection,
// initiation, records, offline data authentication; each step's result (-1000: not reached).
JNIEXPORT jintArray JNICALL Java_com_pos_sdk_emv_EmvProbe_readCard(JNIEnv* env, jclass) {
    jint r[4] = {-1000, -1000, -1000, -1000};
    if (GetCallBackHandler(env) == 0) {
        r[0] = sdkEmvAppSelect(EMV_KERNEL_CONTACT);
        if (r[0] == 0) r[1] = sdkEmvAppInit();
        if (r[1] == 0) r[2] = sdkEmvReadAppData();
        if (r[2] == 0) r[3] = sdkEmvOfflineDataAuth();
    }
    jintArray a = env->NewIntArray(4);
    if (a != nullptr) env->SetIntArrayRegion(a, 0, 4, r);
    return a;
}

// The terminal record as the kernel holds it.
JNIEXPORT jbyteArray JNICALL Java_com_pos_sdk_emv_EmvProbe_termParam(JNIEnv* env, jclass) {
    jbyteArray a = env->NewByteArray(sizeof(EmvTermParam));
    put(env, a, reinterpret_cast<const u8*>(sdkEmvGetTermParam()), sizeof(EmvTermParam));
    return a;
}

// n host APDU round trips, each as one entry point makes it (its own local frame); the first failure.
JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_roundTrips(JNIEnv* env, jclass, jint n) {
    const u8 cmd[] = {0x00, 0xA4, 0x04, 0x00, 0x00};
    u8 resp[EMV_APDU_RSP_MAX];
    for (jint i = 0; i < n; ++i) {
        if (env->PushLocalFrame(16) != 0) return -1001;
        s32 ret = GetCallBackHandler(env);
        u32 len = 0;
        if (ret == 0) ret = ExchangeApdu(cmd, sizeof cmd, resp, &len);
        env->PopLocalFrame(nullptr);
        if (ret != 0) return ret;
    }
    return 0;
}

// The number of JNI global references the JVM holds, or -1 when JVMTI is not available.
// Bytes the process's malloc holds for its callers (the libraries' allocations among the JVM's own):
// unlike the resident set, it does not step up as the JVM's compiled code and metadata grow.
JNIEXPORT jlong JNICALL Java_com_pos_sdk_emv_EmvProbe_mallocInUse(JNIEnv*, jclass) {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<jlong>(m.uordblks + m.hblkhd);
}

JNIEXPORT jint JNICALL Java_com_pos_sdk_emv_EmvProbe_globalRefs(JNIEnv* env, jclass) {
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != 0) return -1;
    jvmtiEnv* ti = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&ti), JVMTI_VERSION_1_2) != JNI_OK) return -1;
    jvmtiCapabilities caps{};
    caps.can_tag_objects = 1;
    if (ti->AddCapabilities(&caps) != JVMTI_ERROR_NONE) return -1;
    jvmtiHeapCallbacks callbacks{};
    callbacks.heap_reference_callback = countGlobal;
    jint count = 0;
    jvmtiError err = ti->FollowReferences(0, nullptr, nullptr, &callbacks, &count);
    ti->DisposeEnvironment();
    return err == JVMTI_ERROR_NONE ? count : -1;
}

// The simulator's issuer (test master key) answering the authorisation request in the kernel's
// dictionary: decision 0 approve, 1 decline, 2 referral; withUnblock adds a PIN unblock script (72,
// identifier 11). The answer code's two characters, then the response TLV bytes.
JNIEXPORT jbyteArray JNICALL Java_com_pos_sdk_emv_EmvProbe_issuerAnswer(JNIEnv* env, jclass, jint decision,
                                                                        jboolean withUnblock) {
    simcards::issuer::Host host;
    host.imk = simcards::hex(simcards::issuer::kTestImk);
    host.decision = decision == 1   ? simcards::issuer::Decision::Decline
                    : decision == 2 ? simcards::issuer::Decision::Referral
                                    : simcards::issuer::Decision::Approve;
    if (withUnblock) host.scripts.push_back({0x72, 0x11, {simcards::issuer::pinUnblock()}});
    simcards::issuer::Request r;
    r.pan = digits(dictValue(0x5A));
    const simcards::Bytes psn = dictValue(0x5F34);
    r.psn = psn.empty() ? "00" : digits(psn);
    const simcards::Bytes atc = dictValue(0x9F36);
    r.atc = atc.size() == 2 ? static_cast<std::uint16_t>(atc[0] << 8 | atc[1]) : 0;
    r.arqc = dictValue(0x9F26);
    r.cdol1Data = simcards::issuer::dolData(dictValue(0x8C), dictValue);
    const simcards::issuer::Answer a = host.authorise(r);
    simcards::Bytes out(a.code.begin(), a.code.end());
    out.insert(out.end(), a.tlv.begin(), a.tlv.end());
    jbyteArray arr = env->NewByteArray(static_cast<jsize>(out.size()));
    put(env, arr, out.data(), out.size());
    return arr;
}

// An in-process virtual card of a profile (its name, or its text when it has several lines) and extra
// lines after it, signed by a fresh key chain; returns the chain's CA key line (RID | index | modulus |
// exponent | checksum).
JNIEXPORT jstring JNICALL Java_com_pos_sdk_emv_EmvProbe_cardFromProfile(JNIEnv* env, jclass, jstring jProfile,
                                                                        jstring jExtra) {
    std::string text = jstr(env, jProfile);
    if (text.find('\n') == std::string::npos) text = simcards::readEmvProfile(text);
    text += "\n" + jstr(env, jExtra) + "\n";
    const simcards::KeyChain chain = simcards::buildKeyChain(simcards::KeyChainSpec{}, text);
    gCard = simcards::makeEmvCard(text, chain);
    return env->NewStringUTF(simcards::capkLine(chain).c_str());
}

// One APDU to the in-process card: its answer with the status word.
JNIEXPORT jbyteArray JNICALL Java_com_pos_sdk_emv_EmvProbe_toProfileCard(JNIEnv* env, jclass, jbyteArray jApdu) {
    if (!gCard) return nullptr;
    const simcards::Bytes rsp = gCard->transmit(bytes(env, jApdu));
    jbyteArray arr = env->NewByteArray(static_cast<jsize>(rsp.size()));
    put(env, arr, rsp.data(), rsp.size());
    return arr;
}
}
