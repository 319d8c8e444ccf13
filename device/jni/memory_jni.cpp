// Entry points of the memory cards (both classes, with the process lock). The AT88SC1608 and
// SLE4442 reads and writes take up to 256 bytes, sent as two commands when they are 256.
#include "jni/bridge.h"
#include "jni/wiped_out.h"
#include "tarvix/memcard.h"

namespace {

constexpr s32 kParamErr = SDK_PARAMERR;
constexpr jint kByteMax = 255;
constexpr jint kCardBytes = 256;  // the memory of a one-byte-address card
constexpr std::size_t kWideOut = SDK_MEMCARD_READ_MAX;

bool isByte(jint v) { return v >= 0 && v <= kByteMax; }

template <class F>
s32 with(JNIEnv* env, jbyteArray a, jint n, F op) {
    jni::InBytes in(env, a);
    return in.holds(n) ? op(in.data()) : kParamErr;
}

template <std::size_t N, class Out = jni::OutBytes<N>, class F>
s32 fixedOut(JNIEnv* env, jbyteArray jOut, F op) {
    Out out(env, jOut);
    return jni::checkFirst({out.first(N)}, [&] { return op(out.data()); });
}

// Reads of len bytes into a local buffer of N, copied back on success.
template <std::size_t N, class F>
s32 readOut(JNIEnv* env, jint len, jbyteArray jOut, F op) {
    if (len < 0 || static_cast<std::size_t>(len) > N) return kParamErr;
    jni::OutBytes<N> out(env, jOut);
    return jni::checkFirst({out.first(static_cast<std::size_t>(len))}, [&] { return op(out.data()); });
}

// A one-byte address and a length of 0..256, where a low byte of 0 means 256: 256 bytes go as
// 255 at the address and 1 at address + 255. Nothing past the card's 256 bytes is asked for.
template <class F>
s32 inTwo(jint addr, jint len, F part) {
    if (!isByte(addr) || len < 0 || len > kCardBytes) return kParamErr;
    const jint n = (len & kByteMax) == 0 ? kCardBytes : len;
    if (addr + n > kCardBytes) return kParamErr;
    if (n < kCardBytes) return part(static_cast<u8>(addr), static_cast<u8>(n), 0);
    s32 ret = part(static_cast<u8>(addr), static_cast<u8>(kByteMax), 0);
    return ret != 0 ? ret : part(static_cast<u8>(addr + kByteMax), 1, static_cast<std::size_t>(kByteMax));
}

jint splitLength(jint len) { return (len & kByteMax) == 0 ? kCardBytes : len; }

template <class F>
s32 splitRead(JNIEnv* env, jint addr, jint len, jbyteArray jOut, F read) {
    jni::OutBytes<kCardBytes> out(env, jOut);
    return jni::checkFirst({out.first(static_cast<std::size_t>(splitLength(len)))}, [&] {
        return inTwo(addr, len, [&](u8 a, u8 n, std::size_t at) { return read(a, n, out.data() + at); });
    });
}

template <class F>
s32 splitWrite(JNIEnv* env, jint addr, jint len, jbyteArray jData, F write) {
    if (len < 0 || len > kCardBytes) return kParamErr;
    return with(env, jData, splitLength(len), [&](const u8* data) {
        return inTwo(addr, len, [&](u8 a, u8 n, std::size_t at) { return write(a, n, data + at); });
    });
}

u8 b(jint v) { return static_cast<u8>(v); }
u32 w(jint v) { return static_cast<u32>(v); }  // a negative value reads as too large and is refused

}  // namespace

#define MEM_SLOT_ENTRY(name)                                                     \
    JNI_ENTRY(name, (slot), jint slot) {                                         \
        return jni::run(env, method, jni::kFull, [&] { return name(b(slot)); }); \
    }
#define MEM_SLOT_BYTE_ENTRY(name)                                                      \
    JNI_ENTRY(name, (slot, v), jint slot, jint v) {                                    \
        return jni::run(env, method, jni::kFull, [&] { return name(b(slot), b(v)); }); \
    }
#define MEM_CODE_ENTRY(name, n)                                                                              \
    JNI_ENTRY(name, (slot, jCode), jint slot, jbyteArray jCode) {                                            \
        return jni::run(env, method, jni::kFull,                                                             \
                        [&] { return with(env, jCode, n, [&](const u8* c) { return name(b(slot), c); }); }); \
    }
#define MEM_ZONE_CODE_ENTRY(name, n, conv)                                                         \
    JNI_ENTRY(name, (slot, zone, jCode), jint slot, jint zone, jbyteArray jCode) {                 \
        return jni::run(env, method, jni::kFull, [&] {                                             \
            return with(env, jCode, n, [&](const u8* c) { return name(b(slot), conv(zone), c); }); \
        });                                                                                        \
    }
#define MEM_FIXED_OUT_ENTRY(name, n)                                                                      \
    JNI_ENTRY(name, (slot, jOut), jint slot, jbyteArray jOut) {                                           \
        return jni::run(env, method, jni::kFull,                                                          \
                        [&] { return fixedOut<n>(env, jOut, [&](u8* o) { return name(b(slot), o); }); }); \
    }
// Two-byte addresses and lengths.
#define MEM_WIDE_READ_ENTRY(name)                                                                               \
    JNI_ENTRY(name, (slot, addr, len, jOut), jint slot, jint addr, jint len, jbyteArray jOut) {                 \
        return jni::run(env, method, jni::kFull, [&] {                                                          \
            return readOut<kWideOut>(env, len, jOut, [&](u8* o) { return name(b(slot), w(addr), w(len), o); }); \
        });                                                                                                     \
    }
#define MEM_WIDE_WRITE_ENTRY(name)                                                                        \
    JNI_ENTRY(name, (slot, addr, len, jData), jint slot, jint addr, jint len, jbyteArray jData) {         \
        return jni::run(env, method, jni::kFull, [&] {                                                    \
            return with(env, jData, len, [&](const u8* d) { return name(b(slot), w(addr), w(len), d); }); \
        });                                                                                               \
    }
// One-byte addresses and lengths (0..255), after the slot and any leading bytes.
#define MEM_NARROW_READ_ENTRY(name, ...)                                               \
    JNI_ENTRY(name, (slot __VA_OPT__(, ) __VA_ARGS__, addr, len, jOut), jint slot,     \
              __VA_OPT__(jint __VA_ARGS__, ) jint addr, jint len, jbyteArray jOut) {   \
        return jni::run(env, method, jni::kFull, [&] {                                 \
            if (!isByte(addr) || !isByte(len)) return kParamErr;                       \
            return readOut<kByteMax>(env, len, jOut, [&](u8* o) {                      \
                return name(b(slot) __VA_OPT__(, b(__VA_ARGS__)), b(addr), b(len), o); \
            });                                                                        \
        });                                                                            \
    }
#define MEM_NARROW_WRITE_ENTRY(name, ...)                                                                             \
    JNI_ENTRY(name, (slot __VA_OPT__(, ) __VA_ARGS__, addr, len, jData), jint slot,                                   \
              __VA_OPT__(jint __VA_ARGS__, ) jint addr, jint len, jbyteArray jData) {                                 \
        return jni::run(env, method, jni::kFull, [&] {                                                                \
            if (!isByte(addr) || !isByte(len)) return kParamErr;                                                      \
            return with(env, jData, len,                                                                              \
                        [&](const u8* d) { return name(b(slot) __VA_OPT__(, b(__VA_ARGS__)), b(addr), b(len), d); }); \
        });                                                                                                           \
    }

// ---- AT24Cxx ------------------------------------------------------------------------------------

MEM_SLOT_ENTRY(sdkAt24xxInit)

JNI_ENTRY(sdkAt24xxReadData, (slot, type, addr, len, jOut), jint slot, jint type, jint addr, jint len,
          jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return readOut<kWideOut>(env, len, jOut,
                                 [&](u8* o) { return sdkAt24xxReadData(b(slot), b(type), w(addr), w(len), o); });
    });
}

JNI_ENTRY(sdkAt24xxWriteData, (slot, type, addr, len, jData), jint slot, jint type, jint addr, jint len,
          jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        return with(env, jData, len,
                    [&](const u8* d) { return sdkAt24xxWriteData(b(slot), b(type), w(addr), w(len), d); });
    });
}

// ---- AT88SC102 ----------------------------------------------------------------------------------

MEM_SLOT_ENTRY(sdkAt88sc102Init)
MEM_CODE_ENTRY(sdkAt88sc102VerifyKey, 2)
MEM_NARROW_READ_ENTRY(sdkAt88sc102ReadData)
MEM_CODE_ENTRY(sdkAt88sc102BefPersonaldErase, 2)
MEM_CODE_ENTRY(sdkAt88sc102EraseApData1, 6)
MEM_ZONE_CODE_ENTRY(sdkAt88sc102EraseApData2, 4, b)
MEM_NARROW_WRITE_ENTRY(sdkAt88sc102WriteData)
MEM_SLOT_BYTE_ENTRY(sdkAt88sc102Personal)
MEM_SLOT_BYTE_ENTRY(sdkAt88sc102Fuse)

// The key is as long as the zone says: 2, 6 or 4 bytes for '0', '1', '2'.
JNI_ENTRY(sdkAt88sc102ChangeKey, (slot, zone, jKey), jint slot, jint zone, jbyteArray jKey) {
    return jni::run(env, method, jni::kFull, [&] {
        constexpr jint kKeyLen[] = {2, 6, 4};
        if (zone < '0' || zone > '2') return static_cast<s32>(SDK_AT88SC102_ZONE_ERR);
        return with(env, jKey, kKeyLen[zone - '0'],
                    [&](const u8* k) { return sdkAt88sc102ChangeKey(b(slot), b(zone), k); });
    });
}

// ---- AT88SC153 ----------------------------------------------------------------------------------

MEM_SLOT_ENTRY(sdkAt88sc153Init)
MEM_ZONE_CODE_ENTRY(sdkAt88sc153VerifyKey, 3, b)
MEM_NARROW_READ_ENTRY(sdkAt88sc153ReadData, zone)
MEM_NARROW_WRITE_ENTRY(sdkAt88sc153WriteData, zone)
MEM_FIXED_OUT_ENTRY(sdkAt88sc153ReadFuse, SDK_MEMCARD_FUSE_LEN)
MEM_SLOT_ENTRY(sdkAt88sc153WriteFuse)
MEM_CODE_ENTRY(sdkAt88sc153AuthenticationInit, SDK_MEMCARD_AUTH_LEN)
MEM_CODE_ENTRY(sdkAt88sc153Authentication, SDK_MEMCARD_AUTH_LEN)
MEM_ZONE_CODE_ENTRY(sdkAt88sc153ChangeKey, 3, b)

// ---- AT88SC1604 ---------------------------------------------------------------------------------

MEM_SLOT_ENTRY(sdkAt88sc1604Init)
MEM_ZONE_CODE_ENTRY(sdkAt88sc1604VerifyKey, 2, w)
MEM_WIDE_READ_ENTRY(sdkAt88sc1604ReadData)
MEM_WIDE_WRITE_ENTRY(sdkAt88sc1604WriteData)
MEM_ZONE_CODE_ENTRY(sdkAt88sc1604ChangeKey, 2, w)

JNI_ENTRY(sdkAt88sc1604EraseData, (slot, addr, len), jint slot, jint addr, jint len) {
    return jni::run(env, method, jni::kFull, [&] { return sdkAt88sc1604EraseData(b(slot), w(addr), w(len)); });
}

// Exported with the doubled s, as the host class declares it.
JNI_ENTRY(ssdkAt88sc1604Personal, (slot, v), jint slot, jint v) {
    return jni::run(env, method, jni::kFull, [&] { return sdkAt88sc1604Personal(b(slot), b(v)); });
}

// ---- AT88SC1608 ---------------------------------------------------------------------------------

MEM_SLOT_ENTRY(sdkAt88sc1608Init)
MEM_ZONE_CODE_ENTRY(sdkAt88sc1608VerifyKey, 3, b)
MEM_FIXED_OUT_ENTRY(sdkAt88sc1608ReadFuse, SDK_MEMCARD_FUSE_LEN)
MEM_SLOT_ENTRY(sdkAt88sc1608WriteFuse)
MEM_CODE_ENTRY(sdkAt88sc1608AuthenticationInit, SDK_MEMCARD_AUTH_LEN)
MEM_CODE_ENTRY(sdkAt88sc1608Authentication, SDK_MEMCARD_AUTH_LEN)
MEM_ZONE_CODE_ENTRY(sdkAt88sc1608ChangeKey, 3, b)

JNI_ENTRY(sdkAt88sc1608ReadData, (slot, zone, addr, len, jOut), jint slot, jint zone, jint addr, jint len,
          jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return splitRead(env, addr, len, jOut,
                         [&](u8 a, u8 n, u8* o) { return sdkAt88sc1608ReadData(b(slot), b(zone), a, n, o); });
    });
}

JNI_ENTRY(sdkAt88sc1608WriteData, (slot, zone, addr, len, jData), jint slot, jint zone, jint addr, jint len,
          jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        return splitWrite(env, addr, len, jData,
                          [&](u8 a, u8 n, const u8* d) { return sdkAt88sc1608WriteData(b(slot), b(zone), a, n, d); });
    });
}

// ---- SLE4428 ------------------------------------------------------------------------------------

MEM_SLOT_ENTRY(sdkSle4428Init)
MEM_CODE_ENTRY(sdkSle4428VerifyKey, 2)
MEM_WIDE_READ_ENTRY(sdkSle4428ReadData)
MEM_WIDE_WRITE_ENTRY(sdkSle4428WriteData)
MEM_WIDE_READ_ENTRY(sdkSle4428ReadPerso)
MEM_WIDE_WRITE_ENTRY(sdkSle4428WriteDataWithPerso)
MEM_CODE_ENTRY(sdkSle4428ChangeKey, 2)
// The counter answers carry the code: the bridge's copy is wiped when the entry ends.
JNI_ENTRY(sdkSle4428ReadErrCounterAndKey, (slot, jOut), jint slot, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return fixedOut<SDK_SLE4428_COUNTER_LEN, jni::WipedOut<SDK_SLE4428_COUNTER_LEN>>(
            env, jOut, [&](u8* o) { return sdkSle4428ReadErrCounterAndKey(b(slot), o); });
    });
}

// ---- SLE4442 ------------------------------------------------------------------------------------

MEM_SLOT_ENTRY(sdkSle4442Init)
MEM_CODE_ENTRY(sdkSle4442VerifyKey, 3)
MEM_FIXED_OUT_ENTRY(sdkSle4442ReadPerso, SDK_SLE4442_PERSO_LEN)
MEM_NARROW_WRITE_ENTRY(sdkSle4442WritePerso)
MEM_CODE_ENTRY(sdkSle4442ChangeKey, 3)
JNI_ENTRY(sdkSle4442ReadErrCounterAndKey, (slot, jOut), jint slot, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return fixedOut<SDK_SLE4442_COUNTER_LEN, jni::WipedOut<SDK_SLE4442_COUNTER_LEN>>(
            env, jOut, [&](u8* o) { return sdkSle4442ReadErrCounterAndKey(b(slot), o); });
    });
}

JNI_ENTRY(sdkSle4442ReadData, (slot, addr, len, jOut), jint slot, jint addr, jint len, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return splitRead(env, addr, len, jOut, [&](u8 a, u8 n, u8* o) { return sdkSle4442ReadData(b(slot), a, n, o); });
    });
}

JNI_ENTRY(sdkSle4442WriteData, (slot, addr, len, jData), jint slot, jint addr, jint len, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        return splitWrite(env, addr, len, jData,
                          [&](u8 a, u8 n, const u8* d) { return sdkSle4442WriteData(b(slot), a, n, d); });
    });
}
