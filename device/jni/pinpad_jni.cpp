// Entry points of the PIN pad: keys, ciphers, DUKPT and PIN entry (both classes; the entry start
// with a 32-bit timeout on TarvixJni only).
#include <algorithm>
#include <cstring>

#include "jni/bridge.h"
#include "pinpad/commands.h"
#include "tarvix/pad.h"

namespace {

constexpr std::size_t kJniBlock = 8;  // the bridge hands PIN blocks to the host as 8 bytes
constexpr std::size_t kOfflineResult = 2;
constexpr std::size_t kChallenge = 8;
constexpr std::size_t kSm4Short = 6, kSm4Block = 16, kSm4ShortAnswer = 8;
constexpr jint kDukptPanMax = 256;  // TarvixJni's PAN length counts one more than the PAN

u8 b(jint v) { return static_cast<u8>(v); }

// A length argument with the array that must hold it; a shorter array is refused before sending.
template <class F>
s32 withInput(JNIEnv* env, jbyteArray jIn, jint n, F op) {
    jni::InBytes in(env, jIn);
    if (!in.holds(n)) return SDK_PARAMERR;
    return op(in.data(), static_cast<u32>(n));
}

std::size_t arrayLength(JNIEnv* env, jbyteArray a) {
    return a != nullptr ? static_cast<std::size_t>(env->GetArrayLength(a)) : 0;
}

}  // namespace

JNI_ENTRY(sdkPadInit, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkPadInit(); });
}

JNI_ENTRY(sdkPadRandom, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_PAD_RANDOM_LEN> out(env, jOut);
        return jni::checkFirst({out.first(SDK_PAD_RANDOM_LEN)}, [&] { return sdkPadRandom(out.data()); });
    });
}

JNI_ENTRY(sdkPadSetAlgorithmMode, (mode), jint mode) {
    return jni::run(env, method, jni::kFull, [&] { return sdkPadSetAlgorithmMode(b(mode)); });
}

JNI_ENTRY(sdkPadUpMastKey, (index, jKey, len), jint index, jbyteArray jKey, jint len) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jKey, len, [&](const u8* key, u32 n) { return sdkPadUpMastKey(b(index), key, n); });
    });
}

JNI_ENTRY(sdkPadUpEncrypedMastKey, (index, jKey, len, option), jint index, jbyteArray jKey, jint len, jint option) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jKey, len,
                         [&](const u8* key, u32 n) { return sdkPadUpEncrypedMastKey(b(index), key, n, b(option)); });
    });
}

JNI_ENTRY(sdkPadUpEncryptKey, (index, jKey, len, option), jint index, jbyteArray jKey, jint len, jint option) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jKey, len,
                         [&](const u8* key, u32 n) { return sdkPadUpEncryptKey(b(index), key, n, b(option)); });
    });
}

JNI_ENTRY(sdkPadUpWorkKey, (index, jK1, l1, jK2, l2, jK3, l3), jint index, jbyteArray jK1, jint l1, jbyteArray jK2,
          jint l2, jbyteArray jK3, jint l3) {
    return jni::run(env, method, jni::kFull, [&] {
        // An array not pinned (TarvixJni, length 0) and a null array both read as empty.
        jni::InBytes k1(env, jni::pinIf(cls, l1) ? jK1 : nullptr);
        jni::InBytes k2(env, jni::pinIf(cls, l2) ? jK2 : nullptr);
        jni::InBytes k3(env, jni::pinIf(cls, l3) ? jK3 : nullptr);
        if (!k1.holds(l1) || !k2.holds(l2) || !k3.holds(l3)) return static_cast<s32>(SDK_PARAMERR);
        return sdkPadUpWorkKey(b(index), k1.data(), static_cast<u32>(l1), k2.data(), static_cast<u32>(l2), k3.data(),
                               static_cast<u32>(l3));
    });
}

JNI_ENTRY(sdkPadMac, (index, mode, jData, len, jMac), jint index, jint mode, jbyteArray jData, jint len,
          jbyteArray jMac) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, len, [&](const u8* data, u32 n) {
            jni::OutBytes<SDK_PAD_MAC_MAX> mac(env, jMac);
            u32 macLen = 0;
            s32 ret = pad::mac(b(index), b(mode), data, n, mac.data(), SDK_PAD_MAC_MAX, &macLen);
            // The MAC bytes that arrived, as many as the host's array takes.
            return jni::copyBack(ret, mac.first(std::min<std::size_t>(macLen, arrayLength(env, jMac))));
        });
    });
}

JNI_ENTRY(sdkPadEncryptData, (index, mode, len, jData, jOut), jint index, jint mode, jint len, jbyteArray jData,
          jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, len, [&](const u8* data, u32 n) {
            jni::OutBytes<SDK_PAD_DATA_MAX> out(env, jOut);
            if (n > SDK_PAD_DATA_MAX) return static_cast<s32>(SDK_PARAMERR);
            return jni::checkFirst({out.first(n)},
                                   [&] { return sdkPadEncryptData(b(index), b(mode), n, data, out.data()); });
        });
    });
}

JNI_ENTRY(sdkPadEncryptTrackData, (index, ignored, jText, len, jOut), jint index, jint ignored, jbyteArray jText,
          jint len, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jText, len, [&](const u8* text, u32 n) {
            jni::OutBytes<SDK_PAD_TRACK_MAX + 1> out(env, jOut);
            s32 ret = n <= SDK_PAD_TRACK_MAX ? sdkPadEncryptTrackData(b(index), b(ignored), text, n, out.data())
                                             : static_cast<s32>(SDK_PARAMERR);
            return jni::copyBack(ret, out.text());
        });
    });
}

JNI_ENTRY(sdkDownLoadDukptKey, (index, len, jKey, jKsn), jint index, jint len, jbyteArray jKey, jbyteArray jKsn) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes ksn(env, jKsn);
        if (!ksn.holds(SDK_PAD_KSN_LEN)) return static_cast<s32>(SDK_PARAMERR);
        return withInput(env, jKey, len,
                         [&](const u8* key, u32 n) { return sdkDownLoadDukptKey(b(index), n, key, ksn.data()); });
    });
}

JNI_ENTRY(sdkDukptMac, (index, mode, jData, len, jMac, jKsn), jint index, jint mode, jbyteArray jData, jint len,
          jbyteArray jMac, jbyteArray jKsn) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, len, [&](const u8* data, u32 n) {
            jni::OutBytes<SDK_PAD_DUKPT_MAC_LEN> mac(env, jMac);
            jni::OutBytes<SDK_PAD_KSN_LEN> ksn(env, jKsn);
            return jni::checkFirst({mac.first(SDK_PAD_DUKPT_MAC_LEN), ksn.first(SDK_PAD_KSN_LEN)},
                                   [&] { return sdkDukptMac(b(index), b(mode), data, n, mac.data(), ksn.data()); });
        });
    });
}

JNI_ENTRY(sdkPadEncrypedDukptKey, (index, mode, jData, len, jOut, jKsn), jint index, jint mode, jbyteArray jData,
          jint len, jbyteArray jOut, jbyteArray jKsn) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, len, [&](const u8* data, u32 n) {
            jni::OutBytes<SDK_PAD_DATA_MAX> out(env, jOut);
            jni::OutBytes<SDK_PAD_KSN_LEN> ksn(env, jKsn);
            return jni::checkFirst({out.first((n + 7u) / 8u * 8u), ksn.first(SDK_PAD_KSN_LEN)}, [&] {
                return sdkPadEncrypedDukptKey(b(index), b(mode), data, out.data(), ksn.data(), n);
            });
        });
    });
}

JNI_ENTRY(sdkPadSM4Encrypt, (mode, jData, jOut), jint mode, jbyteArray jData, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        const bool full = mode != 0;
        return withInput(env, jData, static_cast<jint>(full ? kSm4Block : kSm4Short), [&](const u8* data, u32) {
            jni::OutBytes<kSm4Block> out(env, jOut);
            return jni::checkFirst({out.first(full ? kSm4Block : kSm4ShortAnswer)},
                                   [&] { return sdkPadSM4Encrypt(b(mode), data, out.data()); });
        });
    });
}

// ---- PIN entry ---------------------------------------------------------------------------------

JNI_ENTRY(sdkPadInputPin, (p1, p2, p3, p4), jint p1, jint p2, jint p3, jint p4) {
    return jni::run(env, method, jni::kFull, [&] { return sdkPadInputPin(b(p1), b(p2), b(p3), b(p4)); });
}

JNI_APP_ENTRY(sdkExStartPinPadEntry, (p1, p2, p3, p4), jint p1, jint p2, jint p3, jint p4) {
    return jni::run(env, method, jni::kFull,
                    [&] { return sdkPadInputPinNew(b(p1), b(p2), static_cast<u32>(p3), b(p4)); });
}

JNI_ENTRY(sdkPadShowPINRandNum, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_PAD_LAYOUT_LEN> out(env, jOut);
        return jni::checkFirst({out.first(SDK_PAD_LAYOUT_LEN)}, [&] { return sdkPadShowPINRandNum(out.data()); });
    });
}

JNI_ENTRY(sdkPadInputCancel, ()) {
    return jni::run(env, method, jni::kFull, [] { return sdkPadInputCancel(); });
}

JNI_ENTRY(sdkPadSetPINIndex, (jData, count), jbyteArray jData, jint count) {
    return jni::run(env, method, jni::kFull, [&] {
        return withInput(env, jData, count, [&](const u8* data, u32 n) { return sdkPadSetPINIndex(data, n); });
    });
}

JNI_ENTRY(sdkPedInputPin, (keyIndex, jPan, p3, p4, jOut), jint keyIndex, jbyteArray jPan, jint p3, jint p4,
          jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        // The PAN text is taken up to its zero inside the array, never read past it.
        jni::Text<SDK_PAD_PAN_MAX + 1> pan(env, jPan);
        if (!pan.ok()) return static_cast<s32>(SDK_PARAMERR);
        jni::OutBytes<SDK_PAD_PIN_BLOCK_MAX> block(env, jOut);
        return jni::checkFirst({block.first(kJniBlock)}, [&] {
            const char* text = pan.c_str();
            u32 got = 0;
            s32 ret = pad::pinBlock(b(keyIndex), reinterpret_cast<const u8*>(text), static_cast<u32>(std::strlen(text)),
                                    b(p3), b(p4), block.data(), SDK_PAD_PIN_BLOCK_MAX, &got);
            // The host takes 8 bytes as its PIN block: fewer that arrived are no block.
            return ret == 0 && got < kJniBlock ? static_cast<s32>(SDK_RECVERR) : ret;
        });
    });
}

JNI_ENTRY(sdkPedOfflinePlaintextPin, (param, jOut), jint param, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<kOfflineResult> out(env, jOut);
        return jni::checkFirst({out.first(kOfflineResult)},
                               [&] { return sdkPedOfflinePlaintextPin(b(param), out.data()); });
    });
}

JNI_ENTRY(sdkPedOfflineCiperPin, (param, jChallenge, jKey, len, jOut), jint param, jbyteArray jChallenge,
          jbyteArray jKey, jint len, jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes challenge(env, jChallenge);
        if (!challenge.holds(kChallenge)) return static_cast<s32>(SDK_PARAMERR);
        return withInput(env, jKey, len, [&](const u8* key, u32 n) {
            jni::OutBytes<kOfflineResult> out(env, jOut);
            return jni::checkFirst({out.first(kOfflineResult)}, [&] {
                return sdkPedOfflineCiperPin(b(param), challenge.data(), key, n, out.data());
            });
        });
    });
}

JNI_ENTRY(sdkPedDukptGetOnlinePin, (keyIndex, p4, panLen, jPan, p5, jBlock, jKsn), jint keyIndex, jint p4, jint panLen,
          jbyteArray jPan, jint p5, jbyteArray jBlock, jbyteArray jKsn) {
    return jni::run(env, method, jni::kFull, [&] {
        // TarvixJni's length counts one more than the PAN: 0 has no PAN length, and neither has a
        // length the one-byte field cannot carry.
        const bool app = cls == jni::Cls::kApp;
        if (app ? panLen < 1 || panLen > kDukptPanMax : panLen < 0 || panLen > SDK_PAD_PAN_MAX)
            return static_cast<s32>(SDK_PARAMERR);
        const u8 n = jni::dukptSecondArg(cls, panLen);
        return withInput(env, jPan, n, [&](const u8* pan, u32) {
            jni::OutBytes<SDK_PAD_DUKPT_BLOCK_LEN> block(env, jBlock);
            jni::OutBytes<SDK_PAD_KSN_LEN> ksn(env, jKsn);
            return jni::checkFirst({block.first(SDK_PAD_DUKPT_BLOCK_LEN), ksn.first(SDK_PAD_KSN_LEN)}, [&] {
                return sdkPedDukptGetOnlinePin(b(keyIndex), n, pan, b(p4), b(p5), block.data(), ksn.data());
            });
        });
    });
}

JNI_ENTRY(sdkPadKeyValueRead, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<1> out(env, jOut);
        return jni::checkFirst({out.first(1)}, [&] { return sdkPadKeyValueRead(out.data()); });
    });
}
