// Entry points of the parameter lists, the terminal and transaction parameters and initialisation:
// Java objects and TLV lists in, the store's results out.
#include <cstring>

#include "data/params.h"
#include "jni/bridge.h"
#include "jni/fields_jni.h"
#include "jni/host_jni.h"
#include "nalvo/emv_host.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_trans.h"
#include "nalvo/emv_util.h"
#include "store/store.h"

namespace {

// Turns what the Java host passes in into the native records and global parameter blocks the
// kernel reads, and hands store counts, version text and TLV exports back. Objects go through
// addRecord: ObjectFields resolves the class, a converter fills a zeroed record and the matching
// save function appends it. TLV lists skip the records and go through loadTlv and exportTlv, which
// bridge Java arrays to store functions passed as pointers. Terminal and transaction settings land
// in the shared globals _gtEmvTermParam and _gtEmvTransParam, each cleared before it is refilled.
// The terminal settings must be in place before EmvCoreInit runs, so sdkEmvCoreInit does both in
// that order.
constexpr std::size_t kTlvExport = 1024;  // an application's export with two full DOLs fits
// Two hex digits per packed byte, so the digit buffer always matches the width of the record's PAN
// field.
constexpr std::size_t kPanDigits = 2 * sizeof(BlackListRec{}.ucPAN);
constexpr std::size_t kCapkDate = 4;  // YYYYMMDD packed

// The fields of an object of the named class (com/pos/sdk/emv/<name>); cls is a local reference
// released with the scope.
class ObjectFields {
public:
    // A null object skips the class lookup, leaving cls_ empty so that ok() reports false.
    ObjectFields(JNIEnv* env, const char* className, jobject obj)
        : cls_(env, obj != nullptr ? env->FindClass(className) : nullptr) {
        // A failed FindClass leaves a Java exception pending, and further JNI calls are not
        // allowed until it is cleared.
        jni::clearException(env);
        f_ = emvjni::Fields{env, cls_.get(), obj};
    }
    // Must be checked before f() is used: it is false both for a null object and for a class that
    // could not be found.
    bool ok() const { return f_.cls != nullptr && f_.obj != nullptr; }
    const emvjni::Fields& f() const { return f_; }

private:
    // Declared before f_ because f_ keeps the raw class pointer this reference owns. The Fields
    // view is therefore valid only while the ObjectFields lives.
    jni::LocalRef<jclass> cls_;
    emvjni::Fields f_{};
};

// N is deduced from the destination array, so the size limit follows the record's field when that
// is resized. Callers that need a length store the returned count.
template <std::size_t N>
std::size_t hex(const emvjni::Fields& f, const char* name, u8 (&out)[N]) {
    return emvjni::jstringToNative(f, name, out, N);
}

// A length-prefixed field (DOLs): the packed length in byte 0, the bytes after it.
template <std::size_t N>
void hexWithLength(const emvjni::Fields& f, const char* name, u8 (&out)[N]) {
    // Conversion starts at out + 1 with N - 1 bytes of room, leaving byte 0 for the count:
    // "9F3704" becomes 03 9F 37 04.
    out[0] = static_cast<u8>(emvjni::jstringToNative(f, name, out + 1, N - 1));
}

// Each string is the name of a Java field and has to match it exactly. The record arrives zeroed
// from addRecord.
void appRecord(const emvjni::Fields& f, EmvAppListRec& r) {
    r.ucAIDLen = static_cast<u8>(hex(f, "aid", r.ucAID));
    emvjni::jbyteToNative(f, "selFlag", &r.bSelectIndicator);
    emvjni::jbyteToNative(f, "targetPer", &r.ucTargetPer);
    emvjni::jbyteToNative(f, "maxTargetPer", &r.ucMaxTargetPer);
    // Starts at 0 so the floor limit is defined even if the conversion writes nothing. The record
    // holds it as bytes, hence the step through sdkEmvultobin.
    s32 floor = 0;
    emvjni::jintToNative(f, "floorLimit", &floor);
    sdkEmvultobin(static_cast<u32>(floor), r.ucTermFloor);
    emvjni::jbyteToNative(f, "onLinePINFlag", &r.ucOnlinePINFlag);
    s32 threshold = 0;
    emvjni::jintToNative(f, "threshold", &threshold);
    r.uiThreshold = static_cast<u32>(threshold);
    hex(f, "tacDenial", r.ucTACDenial);
    hex(f, "tacOnline", r.ucTACOnline);
    hex(f, "tacDefault", r.ucTACDefault);
    hexWithLength(f, "dDOL", r.ucDdol);
    hexWithLength(f, "tDOL", r.ucTdol);
    hex(f, "version", r.ucAppVer);
    hex(f, "ecTTLVal", r.ucEcTTLVal);
    hex(f, "clOfflineLimit", r.ucRFFLmt);
    hex(f, "clTransLimit", r.ucRFTxnLmt);
    hex(f, "clCVMLimit", r.ucRFCVMLmt);
    hex(f, "acquierId", r.ucAcquirerID);
    hex(f, "merchCateCode", r.ucMerchCateCode);
    hex(f, "merchId", r.ucMerchantID);
    hex(f, "merName", r.ucMerchantName);
    hex(f, "termId", r.ucTermID);
    hex(f, "transCurrCode", r.ucTransCurrCode);
    emvjni::jbyteToNative(f, "transCurrExp", &r.ucTransCurrExp);
    hex(f, "transRefCode", r.ucTransRefCode);
    emvjni::jbyteToNative(f, "transRefExp", &r.ucTransRefExp);
    hexWithLength(f, "udol", r.ucUdol);
    emvjni::jbyteToNative(f, "magStripeInd", &r.MagStripeInd);
    hex(f, "magStripeVer", r.ucMagStripeVer);
    hex(f, "termCapNoCVMReq", r.ucTermCapNoCVMReq);
    hex(f, "termCapCVMReq", r.ucTermCapCVMReq);
    hex(f, "payPassAddTermCapa", r.ucPayPassAddTermCapa);
    emvjni::jbyteToNative(f, "payPassTermType", &r.ucPayPassTermType);
    hex(f, "paypassRFU", r.ucPaypassRFU);
}

// Fills the key fields first and the checksum last, because the checksum is computed over the RID,
// index, modulus and exponent already in the record.
void capkRecord(const emvjni::Fields& f, EmvCapkRec& r) {
    hex(f, "rid", r.rid);
    emvjni::jbyteToNative(f, "keyID", &r.ucIndex);
    emvjni::jbyteToNative(f, "hashIndicator", &r.ucHashInd);
    emvjni::jbyteToNative(f, "capkIndicator", &r.ucArithInd);
    r.ucModulLen = static_cast<u8>(hex(f, "modul", r.ucModul));
    r.ucExponentLen = static_cast<u8>(hex(f, "exponent", r.ucExponent));
    u8 date[kCapkDate] = {};
    // The count picks the last three bytes below: "20301231" packs to 20 30 12 31, n is 4, and
    // copying from offset 1 gives 30 12 31. With "301231" n is 3 and the offset is 0. Anything
    // shorter leaves the expiry at zero, which sorts before every real date.
    std::size_t n = hex(f, "expDate", date);
    // YYYYMMDD: the century byte is dropped; a six-digit YYMMDD is taken as it is.
    if (n >= sizeof r.ucExpDate) std::memcpy(r.ucExpDate, date + n - sizeof r.ucExpDate, sizeof r.ucExpDate);
    // The host object carries no checksum: the record's own, so the key passes its check.
    store::capkChecksum(r, r.ucCheckSum);
}

void revocRecord(const emvjni::Fields& f, RevocationListRec& r) {
    hex(f, "rid", r.ucRID);
    emvjni::jbyteToNative(f, "index", &r.ucIndex);
    hex(f, "certSn", r.ucCertiSerial);
    // Zero marks the entry as in force; LoadRevocList passes over records where this is not zero.
    r.ucWithdrawn = 0;
}

// Builds the PAN as text first and packs it afterwards, so an odd number of digits needs no
// special case.
void blacklistRecord(const emvjni::Fields& f, BlackListRec& r) {
    u8 digits[kPanDigits];
    // Positions the PAN does not reach stay 'F', the padding that panDigits later strips: "12345"
    // packs to 12 34 5F FF and so on.
    std::memset(digits, 'F', sizeof digits);
    emvjni::jstringAscToNative(f, "pan", digits, sizeof digits);
    // hexToChar takes Java characters, so the digits are widened one by one before packing.
    jchar text[kPanDigits];
    for (std::size_t i = 0; i < kPanDigits; ++i) text[i] = digits[i];
    emvjni::hexToChar(text, kPanDigits, r.ucPAN, sizeof r.ucPAN);
    emvjni::jbyteToNative(f, "panSeq", &r.ucPANSeq);
}

// Converts the object into a zeroed record and appends it with the store's save.
template <class Rec, class Convert, class Save>
s32 addRecord(JNIEnv* env, const char* className, jobject obj, Convert convert, Save save) {
    // Has to stay alive until convert returns, since it owns the class reference behind the
    // fields.
    ObjectFields of(env, className, obj);
    // A null object or unknown class ends here, before anything is saved.
    if (!of.ok()) return emvjni::kArgErr;
    // Value-initialised so that fields the converter does not set reach the store as zeros, not
    // stack contents.
    Rec rec{};
    convert(of.f(), rec);
    return static_cast<s32>(save(&rec));
}

// One TLV list loaded by the store.
s32 loadTlv(JNIEnv* env, jbyteArray jTlv, jint len, s32 (*load)(const u8*, u32)) {
    jni::InBytes tlv(env, jTlv);
    // The length has to be checked before the cast below, which would turn a negative value into a
    // huge unsigned one.
    if (!tlv.holds(len)) return emvjni::kArgErr;
    return load(tlv.data(), static_cast<u32>(len));
}

s32 exportTlv(JNIEnv* env, jint index, jbyteArray jOut, jintArray jLen, s32 (*exportFn)(u32, u8*, u32, u32*)) {
    // Refused before the cast to u32, where -1 would become 4294967295.
    if (index < 0) return static_cast<s32>(EMV_STORE_FAIL);
    jni::OutBytes<kTlvExport> out(env, jOut);
    jni::OutInt len(env, jLen);
    s32 ret = exportFn(static_cast<u32>(index), out.data(), kTlvExport, len.ptr());
    // The length is read only after the export has set it, so just the exported part of the buffer
    // is offered to the host's array.
    return jni::copyBack(ret, out.first(len.value()), len.copy());
}

// Refills _gtEmvTermParam from the EmvTermParam class, and FILE_PATH when a path is given.
void termParam(JNIEnv* env, emvjni::Pkg pkg) {
    jni::LocalRef<jclass> cls(env, env->FindClass("com/pos/sdk/emv/EmvTermParam"));
    // Cleared before the class check: if the class is missing, the parameters end up all zero
    // instead of keeping earlier values.
    std::memset(&_gtEmvTermParam, 0, sizeof _gtEmvTermParam);
    if (jni::clearException(env) || cls.get() == nullptr) return;
    // The object is null because no instance is passed in; the values are looked up through the
    // class alone.
    const emvjni::Fields f{env, cls.get(), nullptr};
    EmvTermParam& t = _gtEmvTermParam;
    // Text fields keep their terminating NUL.
    auto text = [&](const char* name, auto& field) { emvjni::jstringAscToNative(f, name, field, sizeof field - 1); };
    text("ifd", t.ucIFD);
    hex(f, "terminalCountry", t.ucTerminalCountry);
    emvjni::jbyteToNative(f, "termType", &t.ucTermType);
    hex(f, "termCapa", t.ucTermCapa);
    hex(f, "addTermCapa", t.ucAddTermCapa);
    text("merchantNameLocation", t.ucMerchantNameLocation);
    hex(f, "merchantCode", t.ucMerchantCode);
    text("merchantID", t.ucMerchantID);
    hex(f, "acquirerID", t.ucAcquirerID);
    text("termID", t.ucTermID);
    emvjni::jbyteToNative(f, "tranRefCurrExp", &t.ucTranRefCurrExp);
    hex(f, "tranRefCurr", t.ucTranRefCurr);
    emvjni::jbyteToNative(f, "tranCurrExp", &t.ucTranCurrExp);
    hex(f, "tranCurrCode", t.ucTranCurrCode);
    emvjni::jbyteToNative(f, "hostType", &t.ucHostType);
    emvjni::jbyteToNative(f, "termSMSupportIndicator", &t.ucTermSMSupportIndicator);
    emvjni::jbyteToNative(f, "termFLmtFlg", &t.ucTermFLmtFlg);
    emvjni::jbyteToNative(f, "rfTxnLmtFlg", &t.ucRFTxnLmtFlg);
    emvjni::jbyteToNative(f, "rfFLmtFlg", &t.ucRFFLmtFlg);
    emvjni::jbyteToNative(f, "rfCVMLmtFlg", &t.ucRFCVMLmtFlg);
    emvjni::jbyteToNative(f, "rfStatusCheckFlg", &t.ucRFStatusCheckFlg);
    emvjni::jbyteToNative(f, "rfZeroAmtNoAllowed", &t.ucRFZeroAmtNoAllowed);
    // These three are read for the base package only; for another package they keep the zeros set
    // above.
    if (pkg == emvjni::Pkg::kBase) {
        emvjni::jbyteToNative(f, "ContactlessReaderCapa", &t.ucContactlessReaderCapa);
        hex(f, "EnhancedReaderCapa", t.ucEnhancedReaderCapa);
        emvjni::jbyteToNative(f, "nativeNfcActive", &t.ucNativeNfcActive);
    }
    emvjni::jbyteToNative(f, "printfDebugInfo", &t.ucPrintfDebugInfo);
    emvjni::jbyteToNative(f, "useFangba", &t.ucUseFangba);
    emvjni::jbyteToNative(f, "emvTest", &t.ucEmvTest);
    emvjni::jbyteToNative(f, "useCallBackApdu", &t.ucUseCallBackApdu);
    // The path is staged in a zeroed buffer with one byte held back for the NUL. FILE_PATH is
    // replaced as a whole, and only if something was converted, so an empty setting keeps the
    // current path.
    u8 path[sizeof FILE_PATH] = {};
    if (emvjni::jstringAscToNative(f, "emvParamFilePath", path, sizeof path - 1) > 0)
        std::memcpy(FILE_PATH, path, sizeof FILE_PATH);
}

void transParam(JNIEnv* env, jobject obj) {
    // Cleared before the object is checked, so a null object cannot leave the previous
    // transaction's amounts or date in place.
    std::memset(&_gtEmvTransParam, 0, sizeof _gtEmvTransParam);
    ObjectFields of(env, "com/pos/sdk/emv/EmvTransParam", obj);
    if (!of.ok()) return;
    const emvjni::Fields& f = of.f();
    EmvTransParam& p = _gtEmvTransParam;
    emvjni::jbyteToNative(f, "transKernalType", &p.ucTransKernalType);
    emvjni::jbyteToNative(f, "isForceOnline", &p.ucIsForceOnline);
    emvjni::jbyteToNative(f, "isSimpleFlow", &p.ucIsSimpleFlow);
    hex(f, "readerTTQ", p.ucReaderTTQ);
    hex(f, "transNo", p.ucTransNo);
    // LoadCapkByRIDCAPKIndex compares this date with a CA key's expiry, so it has to be packed
    // YYMMDD.
    hex(f, "transDate", p.ucTransDate);
    hex(f, "transTime", p.ucTransTime);
    hex(f, "amountAuth", p.ucAmountAuth);
    hex(f, "amountOther", p.ucAmountOther);
    emvjni::jbyteToNative(f, "terminalSupportIndicator", &p.ucEcTerminalSupportIndicator);
    emvjni::jbyteToNative(f, "transType", &p.ucTransType);
}

}  // namespace

EMV_JNI(jstring, sdkEmvKernelVersion, ()) {
    char version[EMV_KERNEL_VERSION_MAX] = {};
    sdkEmvKernelVersion(version);
    jstring s = env->NewStringUTF(version);
    // If the string cannot be made, the pending exception is dropped and Java simply receives
    // null.
    jni::clearException(env);
    return s;
}

EMV_JNI(void, sdkEmvDelAllApp, ()) { DeleteAppListRecFile(); }
EMV_JNI(void, sdkEmvDelAllCapk, ()) { DeleteCapkRecFile(); }
EMV_JNI(void, sdkEmvDelAllRecvo, ()) { DeleteRevocationListFile(); }
EMV_JNI(void, sdkEmvDelAllBlacklist, ()) { DeleteBlackListRecFile(); }

EMV_JNI(jint, sdkEmvGetAppNum, ()) { return static_cast<jint>(GetAppListRecNum()); }
EMV_JNI(jint, sdkEmvGetCapkNum, ()) { return static_cast<jint>(GetCapkRecNum()); }
EMV_JNI(jint, sdkEmvGetRecvoNum, ()) { return static_cast<jint>(GetRevocationListRecNum()); }
EMV_JNI(jint, sdkEmvGetBlacklistNum, ()) { return static_cast<jint>(GetBlackListRecNum()); }

EMV_JNI(jint, sdkEmvGetAppTLVList, (index, jOut, jLen), jint index, jbyteArray jOut, jintArray jLen) {
    // The function passed on is the store's export, not this entry point: its parameters must
    // match exportFn.
    return emvjni::run(method, [&] { return exportTlv(env, index, jOut, jLen, sdkEmvGetAppTLVList); });
}

EMV_JNI(jint, sdkEmvGetCapkTLVList, (index, jOut, jLen), jint index, jbyteArray jOut, jintArray jLen) {
    return emvjni::run(method, [&] { return exportTlv(env, index, jOut, jLen, sdkEmvGetCapkTLVList); });
}

EMV_JNI(jint, sdkEmvAddAppTLVList, (jTlv, len), jbyteArray jTlv, jint len) {
    return emvjni::run(method, [&] { return loadTlv(env, jTlv, len, UpdateAidParam); });
}

EMV_JNI(jint, sdkEmvAddCapkTLVList, (jTlv, len), jbyteArray jTlv, jint len) {
    return emvjni::run(method, [&] { return loadTlv(env, jTlv, len, UpdateCapkParam); });
}

EMV_JNI(jint, sdkEmvAddRevocTLVList, (jTlv, len), jbyteArray jTlv, jint len) {
    return emvjni::run(method, [&] { return loadTlv(env, jTlv, len, UpdateRevocationList); });
}

EMV_JNI(jint, sdkEmvAddApp, (jApp), jobject jApp) {
    return emvjni::run(method, [&] {
        // Record type, Java class name, converter and save function belong together and have to be
        // changed as a set.
        return addRecord<EmvAppListRec>(env, "com/pos/sdk/emv/EmvApp", jApp, appRecord, SaveAppListRecFile);
    });
}

EMV_JNI(jint, sdkEmvAddCapk, (jCapk), jobject jCapk) {
    return emvjni::run(method, [&] {
        return addRecord<EmvCapkRec>(env, "com/pos/sdk/emv/EmvCapk", jCapk, capkRecord, SaveCapkRecFile);
    });
}

EMV_JNI(jint, sdkEmvAddRevoc, (jRevoc), jobject jRevoc) {
    return emvjni::run(method, [&] {
        return addRecord<RevocationListRec>(env, "com/pos/sdk/emv/EmvRevoc", jRevoc, revocRecord,
                                            SaveRevocationListRecFile);
    });
}

EMV_JNI(jint, sdkEmvAddBlacklist, (jEntry), jobject jEntry) {
    return emvjni::run(method, [&] {
        return addRecord<BlackListRec>(env, "com/pos/sdk/emv/EmvBlacklist", jEntry, blacklistRecord,
                                       SaveBlackListRecFile);
    });
}

// The Java host answers EmvTrans's two questions; a native host's EmvCoreInit leaves its own record.
EMV_JNI(void, sdkEmvCoreInit, ()) {
    termParam(env, pkg);
    EmvCoreInit();
    static constexpr EmvTransHost kJavaHost = {ConfirmCardNo, OnlineProc};
    sdkEmvSetTransHost(&kJavaHost);
}

EMV_JNI(void, sdkEmvTransParamInit, (jParam), jobject jParam) {
    // Done first and whatever the object holds, so a PIN from an earlier transaction is not
    // carried over. The host therefore has to hand over a new PIN after this call.
    emvjni::wipePinBlock();
    transParam(env, jParam);
}

EMV_JNI(jint, sdkEmvPaypassTrans, ()) { return 0; }
