// Entry points of the DESFire commands (both classes). Java integers standing for the 3-byte
// fields must lie in 0..0xFFFFFF; they are sent least significant byte first.
#include "cards/desfire.h"
#include "jni/bridge.h"
#include "jni/wiped_out.h"

namespace {

constexpr jint kThreeBytesMax = 0xFFFFFF;

struct Three {
    u8 b[SDK_DESFIRE_NUM_LEN] = {};
    bool ok = false;
};

// A Java integer as the card's 3-byte field; refused (ok false) when it does not fit.
Three three(jint v) {
    Three t;
    t.ok = v >= 0 && v <= kThreeBytesMax;
    for (std::size_t i = 0; i < SDK_DESFIRE_NUM_LEN; ++i) t.b[i] = static_cast<u8>(static_cast<u32>(v) >> (8 * i));
    return t;
}

constexpr s32 kParamErr = SDK_PARAMERR;

// Inputs that must hold n bytes each, pinned for the call.
template <class F>
s32 with(JNIEnv* env, jbyteArray a, jint n, F op) {
    jni::InBytes in(env, a);
    return in.holds(n) ? op(in.data()) : kParamErr;
}

template <class F>
s32 withTwo(JNIEnv* env, jbyteArray a, jint na, jbyteArray b, jint nb, F op) {
    jni::InBytes x(env, a), y(env, b);
    return x.holds(na) && y.holds(nb) ? op(x.data(), y.data()) : kParamErr;
}

template <std::size_t N, class Out = jni::OutBytes<N>, class F>
s32 fixedOut(JNIEnv* env, jbyteArray jOut, F op) {
    Out out(env, jOut);
    return jni::checkFirst({out.first(N)}, [&] { return op(out.data()); });
}

template <class F>
s32 listOut(JNIEnv* env, jbyteArray jOut, jintArray jLen, F op) {
    jni::OutBytes<SDK_DESFIRE_DATA_MAX> out(env, jOut);
    jni::OutInt len(env, jLen);
    if (!jni::fitAll({len.copy()})) return kParamErr;
    s32 ret = op(out.data(), len.ptr());
    return jni::copyBack(ret, out.first(len.value()), len.copy());
}

// Reads: only on success, only the bytes that arrived, and only when the Java array holds them.
// The card's data is wiped from the bridge's buffer when the entry ends.
s32 read(JNIEnv* env, cards::DesfireRead which, jint file, jint mode, jint first, jint count, jbyteArray jOut) {
    Three a = three(first), b = three(count);
    if (!a.ok || !b.ok) return kParamErr;
    jni::WipedOut<SDK_DESFIRE_DATA_MAX> out(env, jOut);
    u32 got = 0;
    s32 ret = cards::desfireRead(which, static_cast<u8>(file), static_cast<u8>(mode), a.b, b.b, out.data(), &got);
    return jni::copyBack(ret, out.first(got));
}

template <class F>
s32 write(JNIEnv* env, jint offset, jint length, jbyteArray jData, F op) {
    Three o = three(offset), n = three(length);
    if (!o.ok || !n.ok) return kParamErr;
    return with(env, jData, length, [&](const u8* data) { return op(o.b, n.b, data); });
}

}  // namespace

// ---- authentication and keys -------------------------------------------------------------------

#define DESFIRE_AUTH_ENTRY(name)                                                                                     \
    JNI_ENTRY(name, (keyNo, jKey, keyLen), jint keyNo, jbyteArray jKey, jint keyLen) {                               \
        return jni::run(env, method, jni::kFull, [&] {                                                               \
            return with(env, jKey, keyLen,                                                                           \
                        [&](const u8* key) { return name(static_cast<u8>(keyNo), key, static_cast<u32>(keyLen)); }); \
        });                                                                                                          \
    }
DESFIRE_AUTH_ENTRY(sdkDesfireAuthenticate)
DESFIRE_AUTH_ENTRY(sdkDesfireAuthenticateISO)
DESFIRE_AUTH_ENTRY(sdkDesfireAuthenticateAES)
DESFIRE_AUTH_ENTRY(sdkDesfireAuthenticateEV2NonFirst)

// No capabilities go out for a capability length of 0 or less.
JNI_ENTRY(sdkDesfireAuthenticateEV2First, (keyNo, jKey, keyLen, capLen, jCap), jint keyNo, jbyteArray jKey, jint keyLen,
          jint capLen, jbyteArray jCap) {
    return jni::run(env, method, jni::kFull, [&] {
        const jint caps = capLen > 0 ? capLen : 0;
        return withTwo(env, jKey, keyLen, jCap, caps, [&](const u8* key, const u8* cap) {
            return sdkDesfireAuthenticateEV2First(static_cast<u8>(keyNo), key, static_cast<u32>(keyLen),
                                                  static_cast<u32>(caps), cap);
        });
    });
}

JNI_ENTRY(sdkDesfireChangeKeySettings, (settings), jint settings) {
    return jni::run(env, method, jni::kFull, [&] { return sdkDesfireChangeKeySettings(static_cast<u8>(settings)); });
}

JNI_ENTRY(sdkDesfireGetKeySettings, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull,
                    [&] { return fixedOut<SDK_DESFIRE_KEYSET_LEN>(env, jOut, sdkDesfireGetKeySettings); });
}

JNI_ENTRY(sdkDesfireChangeKey, (keyNo, jNew, jOld), jint keyNo, jbyteArray jNew, jbyteArray jOld) {
    return jni::run(env, method, jni::kFull, [&] {
        return withTwo(env, jNew, SDK_DESFIRE_KEY_LEN, jOld, SDK_DESFIRE_KEY_LEN,
                       [&](const u8* n, const u8* o) { return sdkDesfireChangeKey(static_cast<u8>(keyNo), n, o); });
    });
}

JNI_ENTRY(sdkDesfireChangeKeyExtend, (keyNo, jNew, jOld, keyLen, version), jint keyNo, jbyteArray jNew, jbyteArray jOld,
          jint keyLen, jint version) {
    return jni::run(env, method, jni::kFull, [&] {
        return withTwo(env, jNew, keyLen, jOld, keyLen, [&](const u8* n, const u8* o) {
            return sdkDesfireChangeKeyExtend(static_cast<u8>(keyNo), n, o, static_cast<u32>(keyLen),
                                             static_cast<u8>(version));
        });
    });
}

JNI_ENTRY(sdkDesfireGetKeyVersion, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] { return fixedOut<1>(env, jOut, sdkDesfireGetKeyVersion); });
}

// ---- applications and the card ------------------------------------------------------------------

JNI_ENTRY(sdkDesfireCreateApplication, (jAid, settings, count), jbyteArray jAid, jint settings, jint count) {
    return jni::run(env, method, jni::kFull, [&] {
        return with(env, jAid, SDK_DESFIRE_AID_LEN, [&](const u8* aid) {
            return sdkDesfireCreateApplication(aid, static_cast<u8>(settings), static_cast<u8>(count));
        });
    });
}

JNI_ENTRY(sdkDesfireDeleteApplication, (jAid), jbyteArray jAid) {
    return jni::run(env, method, jni::kFull,
                    [&] { return with(env, jAid, SDK_DESFIRE_AID_LEN, sdkDesfireDeleteApplication); });
}

JNI_ENTRY(sdkDesfireSelectApplication, (jAid), jbyteArray jAid) {
    return jni::run(env, method, jni::kFull,
                    [&] { return with(env, jAid, SDK_DESFIRE_AID_LEN, sdkDesfireSelectApplication); });
}

JNI_ENTRY(sdkDesfireGetApplicationIDs, (jOut, jLen), jbyteArray jOut, jintArray jLen) {
    return jni::run(env, method, jni::kFull, [&] { return listOut(env, jOut, jLen, sdkDesfireGetApplicationIDs); });
}

JNI_ENTRY(sdkDesfireFormatPICC, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkDesfireFormatPICC(); });
}

JNI_ENTRY(sdkDesfireGetVersion, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull,
                    [&] { return fixedOut<SDK_DESFIRE_VERSION_LEN>(env, jOut, sdkDesfireGetVersion); });
}

JNI_ENTRY(sdkDesfireFreeMem, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull,
                    [&] { return fixedOut<SDK_DESFIRE_FREEMEM_LEN>(env, jOut, sdkDesfireFreeMem); });
}

// The length byte and as many UID bytes as it says.
JNI_ENTRY(sdkDesfireGetCardUID, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_DESFIRE_UID_BUF> out(env, jOut);
        s32 ret = sdkDesfireGetCardUID(out.data());
        return jni::copyBack(ret, out.first(1u + out.data()[0]));
    });
}

// ---- files ----------------------------------------------------------------------------------------

JNI_ENTRY(sdkDesfireGetFileIDs, (jOut, jLen), jbyteArray jOut, jintArray jLen) {
    return jni::run(env, method, jni::kFull, [&] { return listOut(env, jOut, jLen, sdkDesfireGetFileIDs); });
}

JNI_ENTRY(sdkDesfireGetFileSettings, (file, jOut, jLen), jint file, jbyteArray jOut, jintArray jLen) {
    return jni::run(env, method, jni::kFull, [&] {
        return listOut(env, jOut, jLen,
                       [&](u8* out, u32* len) { return sdkDesfireGetFileSettings(static_cast<u8>(file), out, len); });
    });
}

JNI_ENTRY(sdkDesfireChangeFileSettings, (file, comm, jRights), jint file, jint comm, jbyteArray jRights) {
    return jni::run(env, method, jni::kFull, [&] {
        return with(env, jRights, SDK_DESFIRE_RIGHTS_LEN, [&](const u8* rights) {
            return sdkDesfireChangeFileSettings(static_cast<u8>(file), static_cast<u8>(comm), rights);
        });
    });
}

#define DESFIRE_DATA_FILE_ENTRY(name)                                                                   \
    JNI_ENTRY(name, (file, comm, jRights, size), jint file, jint comm, jbyteArray jRights, jint size) { \
        return jni::run(env, method, jni::kFull, [&] {                                                  \
            Three s = three(size);                                                                      \
            if (!s.ok) return kParamErr;                                                                \
            return with(env, jRights, SDK_DESFIRE_RIGHTS_LEN, [&](const u8* rights) {                   \
                return name(static_cast<u8>(file), static_cast<u8>(comm), rights, s.b);                 \
            });                                                                                         \
        });                                                                                             \
    }
DESFIRE_DATA_FILE_ENTRY(sdkDesfireCreateStdDataFile)
DESFIRE_DATA_FILE_ENTRY(sdkDesfireCreateBackupDataFile)

#define DESFIRE_RECORD_FILE_ENTRY(name)                                                                                \
    JNI_ENTRY(name, (file, comm, jRights, size, max), jint file, jint comm, jbyteArray jRights, jint size, jint max) { \
        return jni::run(env, method, jni::kFull, [&] {                                                                 \
            Three s = three(size), m = three(max);                                                                     \
            if (!s.ok || !m.ok) return kParamErr;                                                                      \
            return with(env, jRights, SDK_DESFIRE_RIGHTS_LEN, [&](const u8* rights) {                                  \
                return name(static_cast<u8>(file), static_cast<u8>(comm), rights, s.b, m.b);                           \
            });                                                                                                        \
        });                                                                                                            \
    }
DESFIRE_RECORD_FILE_ENTRY(sdkDesfireCreateLinearRecordFile)
DESFIRE_RECORD_FILE_ENTRY(sdkDesfireCreateCyclicRecordFile)

JNI_ENTRY(sdkDesfireCreateValueFile, (file, comm, jRights, jLower, jUpper, jValue, limited), jint file, jint comm,
          jbyteArray jRights, jbyteArray jLower, jbyteArray jUpper, jbyteArray jValue, jint limited) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes rights(env, jRights), lower(env, jLower), upper(env, jUpper), value(env, jValue);
        if (!rights.holds(SDK_DESFIRE_RIGHTS_LEN) || !lower.holds(SDK_DESFIRE_VALUE_LEN) ||
            !upper.holds(SDK_DESFIRE_VALUE_LEN) || !value.holds(SDK_DESFIRE_VALUE_LEN))
            return kParamErr;
        return sdkDesfireCreateValueFile(static_cast<u8>(file), static_cast<u8>(comm), rights.data(), lower.data(),
                                         upper.data(), value.data(), static_cast<u8>(limited));
    });
}

JNI_ENTRY(sdkDesfireDeleteFile, (file), jint file) {
    return jni::run(env, method, jni::kFull, [&] { return sdkDesfireDeleteFile(static_cast<u8>(file)); });
}
JNI_ENTRY(sdkDesfireClearRecordFile, (file), jint file) {
    return jni::run(env, method, jni::kFull, [&] { return sdkDesfireClearRecordFile(static_cast<u8>(file)); });
}
JNI_ENTRY(sdkDesfireCommitTransaction, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkDesfireCommitTransaction(); });
}
JNI_ENTRY(sdkDesfireAbortTransaction, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkDesfireAbortTransaction(); });
}

// ---- data, records and values ---------------------------------------------------------------------

JNI_ENTRY(sdkDesfireReadData, (file, offset, length, jOut), jint file, jint offset, jint length, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull,
                    [&] { return read(env, cards::DesfireRead::kData, file, 0, offset, length, jOut); });
}
JNI_ENTRY(sdkDesfireReadRecords, (file, first, count, jOut), jint file, jint first, jint count, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull,
                    [&] { return read(env, cards::DesfireRead::kRecords, file, 0, first, count, jOut); });
}
JNI_ENTRY(sdkDesfireReadDataExtend, (file, mode, offset, length, jOut), jint file, jint mode, jint offset, jint length,
          jbyteArray jOut) {
    return jni::run(env, method, jni::kFull,
                    [&] { return read(env, cards::DesfireRead::kDataExtend, file, mode, offset, length, jOut); });
}
JNI_ENTRY(sdkDesfireReadRecordsExtend, (file, mode, first, count, jOut), jint file, jint mode, jint first, jint count,
          jbyteArray jOut) {
    return jni::run(env, method, jni::kFull,
                    [&] { return read(env, cards::DesfireRead::kRecordsExtend, file, mode, first, count, jOut); });
}

#define DESFIRE_WRITE_ENTRY(name)                                                                                      \
    JNI_ENTRY(name, (file, offset, length, jData), jint file, jint offset, jint length, jbyteArray jData) {            \
        return jni::run(env, method, jni::kFull, [&] {                                                                 \
            return write(env, offset, length, jData,                                                                   \
                         [&](const u8* o, const u8* n, const u8* d) { return name(static_cast<u8>(file), o, n, d); }); \
        });                                                                                                            \
    }
DESFIRE_WRITE_ENTRY(sdkDesfireWriteData)
DESFIRE_WRITE_ENTRY(sdkDesfireWriteRecord)

#define DESFIRE_WRITE_EXT_ENTRY(name)                                                                    \
    JNI_ENTRY(name, (file, mode, offset, length, jData), jint file, jint mode, jint offset, jint length, \
              jbyteArray jData) {                                                                        \
        return jni::run(env, method, jni::kFull, [&] {                                                   \
            return write(env, offset, length, jData, [&](const u8* o, const u8* n, const u8* d) {        \
                return name(static_cast<u8>(file), static_cast<u8>(mode), o, n, d);                      \
            });                                                                                          \
        });                                                                                              \
    }
DESFIRE_WRITE_EXT_ENTRY(sdkDesfireWriteDataExtend)
DESFIRE_WRITE_EXT_ENTRY(sdkDesfireWriteRecordExtend)

JNI_ENTRY(sdkDesfireGetValue, (file, jOut), jint file, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return fixedOut<SDK_DESFIRE_VALUE_LEN>(env, jOut,
                                               [&](u8* out) { return sdkDesfireGetValue(static_cast<u8>(file), out); });
    });
}
JNI_ENTRY(sdkDesfireGetValueExtend, (file, mode, jOut), jint file, jint mode, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return fixedOut<SDK_DESFIRE_VALUE_LEN, jni::WipedOut<SDK_DESFIRE_VALUE_LEN>>(env, jOut, [&](u8* out) {
            return sdkDesfireGetValueExtend(static_cast<u8>(file), static_cast<u8>(mode), out);
        });
    });
}

#define DESFIRE_VALUE_ENTRY(name)                                                     \
    JNI_ENTRY(name, (file, jValue), jint file, jbyteArray jValue) {                   \
        return jni::run(env, method, jni::kFull, [&] {                                \
            return with(env, jValue, SDK_DESFIRE_VALUE_LEN,                           \
                        [&](const u8* v) { return name(static_cast<u8>(file), v); }); \
        });                                                                           \
    }
DESFIRE_VALUE_ENTRY(sdkDesfireCredit)
DESFIRE_VALUE_ENTRY(sdkDesfireDebit)
DESFIRE_VALUE_ENTRY(sdkDesfireLimitedCredit)

#define DESFIRE_VALUE_EXT_ENTRY(name)                                                                        \
    JNI_ENTRY(name, (file, mode, jValue), jint file, jint mode, jbyteArray jValue) {                         \
        return jni::run(env, method, jni::kFull, [&] {                                                       \
            return with(env, jValue, SDK_DESFIRE_VALUE_LEN,                                                  \
                        [&](const u8* v) { return name(static_cast<u8>(file), static_cast<u8>(mode), v); }); \
        });                                                                                                  \
    }
DESFIRE_VALUE_EXT_ENTRY(sdkDesfireCreditExtend)
DESFIRE_VALUE_EXT_ENTRY(sdkDesfireDebitExtend)
DESFIRE_VALUE_EXT_ENTRY(sdkDesfireLimitedCreditExtend)
