// Entry points of the card readers: contact card (both classes; no lock on TarvixSysJni),
// contactless and identity-card reader, and the Thai ID card (TarvixJni only).
#include <cstring>

#include "jni/bridge.h"
#include "tarvix/icc.h"
#include "tarvix/rf.h"
#include "tarvix/thaiid.h"

namespace {
// exchangeInto uses this bound for contact and contactless exchanges alike, so it has to cover the
// longest response of either reader.
constexpr std::size_t kIccRsp = SDK_ICC_RSP_MAX;
constexpr std::size_t kIdAnswer = 100;  // the reset answer reaches the host up to its first zero byte, within this
constexpr std::size_t kIdData = 1280;   // the identity-card data always handed to the host
// Both identity-card entries use a buffer of this size. It must stay at least kIdData and
// kIdAnswer long, because one entry takes a fixed 1280 bytes from it and the other scans up to
// 100.
constexpr std::size_t kIdBuf = SDK_IDCARD_DATA_MAX + 1;
constexpr s32 kLowByte = 0xFF;
constexpr s32 kUnreducible = 0xFF;  // a failure whose low 8 bits are zero

// The Thai ID result as the host sees it: its low 8 bits, never 0 for a failure.
s32 reduced(s32 ret) {
    // The mask works on the two's complement form, so a negative code becomes a value from 0 to
    // 255: -1 gives 255, and 0x1234 gives 0x34.
    s32 low = ret & kLowByte;
    // Testing ret as well as low keeps success at 0. A failure such as -256 or 0x100 has zero low
    // bits and would otherwise reach the host as success; it becomes 0xFF instead.
    return ret != 0 && low == 0 ? kUnreducible : low;
}

template <class F>
s32 resetInto(JNIEnv* env, jbyteArray jAtr, jintArray jLen, F reset) {
    jni::OutBytes<jni::kOut> atr(env, jAtr);
    jni::OutInt len(env, jLen);
    if (!jni::fitAll({len.copy()})) return SDK_PARAMERR;
    s32 ret = reset(len.sptr(), atr.data());
    return jni::copyBack(ret, atr.first(len.value()), len.copy());
}

template <class F>
s32 exchangeInto(JNIEnv* env, jbyteArray jApdu, jint apduLen, jbyteArray jRsp, jintArray jLen, F exchange) {
    jni::InBytes apdu(env, jApdu);
    if (!apdu.holds(apduLen)) return SDK_PARAMERR;
    jni::OutBytes<kIccRsp> rsp(env, jRsp);
    jni::OutInt len(env, jLen);
    if (!jni::fitAll({len.copy()})) return SDK_PARAMERR;
    s32 ret = exchange(apdu.data(), static_cast<u32>(apduLen), rsp.data(), len.sptr());
    return jni::copyBack(ret, len.copy(), rsp.first(len.value()));
}
}  // namespace

// ---- contact card ----------------------------------------------------------------------------

JNI_ENTRY(sdkIccPowerOn, (slot), jint slot) {
    // The contact entries derive their rule from the calling Java class through iccRule(cls),
    // while the other readers pass kFull whatever the class. The cast keeps the low 8 bits of the
    // Java integer, so 257 names the same slot as 1.
    return jni::run(env, method, jni::iccRule(cls), [&] { return sdkIccPowerOn(static_cast<u8>(slot)); });
}

JNI_ENTRY(sdkIccPowerDown, (slot), jint slot) {
    return jni::run(env, method, jni::iccRule(cls), [&] { return sdkIccPowerDown(static_cast<u8>(slot)); });
}

JNI_ENTRY(sdkIccPowerDownT, (slot), jint slot) {
    return jni::run(env, method, jni::iccRule(cls), [&] { return sdkIccPowerDownT(static_cast<u8>(slot)); });
}

JNI_ENTRY(sdkIccGetStatus, (slot), jint slot) {
    return jni::run(env, method, jni::iccRule(cls), [&] { return sdkIccGetStatus(static_cast<u8>(slot)); });
}

JNI_ENTRY(sdkIccGetStatusT, (slot), jint slot) {
    return jni::run(env, method, jni::iccRule(cls), [&] { return sdkIccGetStatusT(static_cast<u8>(slot)); });
}

JNI_ENTRY(sdkIccReset, (slot, jAtr, jLen), jint slot, jbyteArray jAtr, jintArray jLen) {
    // Both reset attempts sit inside this one run call, so the rule chosen for the class spans the
    // pair and not each attempt.
    return jni::run(env, method, jni::iccRule(cls), [&] {
        return resetInto(env, jAtr, jLen, [&](s32* len, u8* atr) {
            // A card that did not answer the first reset often answers the second.
            s32 ret = sdkIccReset(static_cast<u8>(slot), len, atr);
            // The second attempt writes to the same length and buffer, and its result replaces the
            // first one: a failure followed by 0 is reported as 0, and two failures report the
            // second code. The other reset entries try once.
            return ret != 0 ? sdkIccReset(static_cast<u8>(slot), len, atr) : ret;
        });
    });
}

JNI_ENTRY(sdkIccResetT, (slot, jAtr, jLen), jint slot, jbyteArray jAtr, jintArray jLen) {
    return jni::run(env, method, jni::iccRule(cls), [&] {
        return resetInto(env, jAtr, jLen,
                         [&](s32* len, u8* atr) { return sdkIccResetT(static_cast<u8>(slot), len, atr); });
    });
}

JNI_ENTRY(sdkIccResetExt, (slot, opt1, opt2, jAtr, jLen), jint slot, jint opt1, jint opt2, jbyteArray jAtr,
          jintArray jLen) {
    return jni::run(env, method, jni::iccRule(cls), [&] {
        return resetInto(env, jAtr, jLen, [&](s32* len, u8* atr) {
            // The two options are narrowed to their low 8 bits like the slot, then go ahead of the
            // length and buffer that resetInto supplies.
            return sdkIccResetExt(static_cast<u8>(slot), static_cast<u8>(opt1), static_cast<u8>(opt2), len, atr);
        });
    });
}

JNI_ENTRY(sdkIccResetExtT, (slot, opt1, opt2, jAtr, jLen), jint slot, jint opt1, jint opt2, jbyteArray jAtr,
          jintArray jLen) {
    return jni::run(env, method, jni::iccRule(cls), [&] {
        return resetInto(env, jAtr, jLen, [&](s32* len, u8* atr) {
            return sdkIccResetExtT(static_cast<u8>(slot), static_cast<u8>(opt1), static_cast<u8>(opt2), len, atr);
        });
    });
}

JNI_ENTRY(sdkIccExchangeAPDU, (slot, jApdu, apduLen, jRsp, jLen), jint slot, jbyteArray jApdu, jint apduLen,
          jbyteArray jRsp, jintArray jLen) {
    return jni::run(env, method, jni::iccRule(cls), [&] {
        // The lambda exists to put the slot in front of the arguments exchangeInto passes; the
        // length check has already been made by the time it runs.
        return exchangeInto(env, jApdu, apduLen, jRsp, jLen, [&](const u8* a, u32 n, u8* r, s32* len) {
            return sdkIccExchangeAPDU(static_cast<u8>(slot), a, n, r, len);
        });
    });
}

JNI_ENTRY(sdkIccExchangeAPDUT, (slot, jApdu, apduLen, jRsp, jLen), jint slot, jbyteArray jApdu, jint apduLen,
          jbyteArray jRsp, jintArray jLen) {
    return jni::run(env, method, jni::iccRule(cls), [&] {
        return exchangeInto(env, jApdu, apduLen, jRsp, jLen, [&](const u8* a, u32 n, u8* r, s32* len) {
            return sdkIccExchangeAPDUT(static_cast<u8>(slot), a, n, r, len);
        });
    });
}

// ---- contactless and identity-card reader -------------------------------------------------------

JNI_ENTRY(sdkRfPowerOn, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkRfPowerOn(); });
}
JNI_ENTRY(sdkRfPowerDown, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkRfPowerDown(); });
}
JNI_ENTRY(sdkRfMoveCard, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkRfMoveCard(); });
}
JNI_ENTRY(sdkIDCardPowerOn, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkIDCardPowerOn(); });
}
JNI_ENTRY(sdkIDCardHalt, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkIDCardHalt(); });
}
JNI_ENTRY(sdkIDCardPowerOff, ()) {
    return jni::run(env, method, jni::kFull, [&] { return sdkIDCardPowerOff(); });
}

JNI_ENTRY(sdkRfSearchCard, (mode, jType, jUidLen, jUid, jInfoLen, jInfo), jint mode, jbyteArray jType,
          jbyteArray jUidLen, jbyteArray jUid, jbyteArray jInfoLen, jbyteArray jInfo) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<1> type(env, jType);
        jni::OutBytes<1> uidLen(env, jUidLen);
        jni::OutBytes<jni::kOut> uid(env, jUid);
        jni::OutBytes<1> infoLen(env, jInfoLen);
        jni::OutBytes<jni::kOut> info(env, jInfo);
        // The one-byte outputs are known before sending; the UID and info sizes come with the answer.
        if (!jni::fitAll({type.first(1), uidLen.first(1), infoLen.first(1)})) return static_cast<s32>(SDK_PARAMERR);
        s32 ret =
            sdkRfSearchCard(static_cast<u8>(mode), type.data(), uidLen.data(), uid.data(), infoLen.data(), info.data());
        return jni::copyBack(ret, type.first(1), uidLen.first(1), uid.first(uidLen.data()[0]), infoLen.first(1),
                             info.first(infoLen.data()[0]));
    });
}

JNI_ENTRY(sdkRfExchangeAPDU, (jApdu, apduLen, jRsp, jLen), jbyteArray jApdu, jint apduLen, jbyteArray jRsp,
          jintArray jLen) {
    return jni::run(env, method, jni::kFull,
                    [&] { return exchangeInto(env, jApdu, apduLen, jRsp, jLen, sdkRfExchangeAPDU); });
}

JNI_ENTRY(sdkRfCpuReset, (jLen, jAts), jintArray jLen, jbyteArray jAts) {
    // Java passes the length array before the answer array, the reverse of resetInto's parameters,
    // so the two are swapped here.
    return jni::run(env, method, jni::kFull, [&] { return resetInto(env, jAts, jLen, sdkRfCpuReset); });
}

JNI_ENTRY(sdkCardType, (jType), jbyteArray jType) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<sizeof(u16)> type(env, jType);
        return jni::checkFirst({type.first(sizeof(u16))}, [&] {
            u16 v = 0;
            s32 ret = sdkCardType(&v);
            std::memcpy(type.data(), &v, sizeof v);
            return ret;
        });
    });
}

JNI_ENTRY(sdkIDCardUid, (jUid), jbyteArray jUid) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_IDCARD_UID_LEN> uid(env, jUid);
        return jni::checkFirst({uid.first(SDK_IDCARD_UID_LEN)}, [&] { return sdkIDCardUid(uid.data()); });
    });
}

JNI_ENTRY(sdkIDCardReset, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<kIdBuf> out(env, jOut);
        s32 ret = sdkIDCardReset(out.data());
        // The answer comes without a length, so it is measured here. Bytes 3B 65 00 20 give n = 2,
        // a leading zero gives 0, and with no zero among the first 100 bytes n stops at 100. The
        // zero itself is not handed over.
        std::size_t n = 0;
        while (n < kIdAnswer && out.data()[n] != 0) ++n;
        return jni::copyBack(ret, out.first(n));
    });
}

JNI_ENTRY(sdkIDCardReadData, (jOut), jbyteArray jOut) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<kIdBuf> out(env, jOut);
        // The host always receives the whole data block, however much the card sent.
        return jni::checkFirst({out.first(kIdData)}, [&] { return sdkIDCardReadData(out.data()); });
    });
}

JNI_APP_ENTRY(sdkCardEmulationData, (len, jData), jint len, jbyteArray jData) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::InBytes data(env, jData);
        // The cast gives both return statements the same type, which C++ requires when a lambda's
        // return type is deduced.
        if (!data.holds(len)) return static_cast<s32>(SDK_PARAMERR);
        return sdkCardEmulationData(static_cast<u32>(len), data.data());
    });
}

// ---- Thai ID card -------------------------------------------------------------------------------

JNI_APP_ENTRY(sdkGetThailandIDInfo, (slot, j1, j2, j3, j4), jint slot, jbyteArray j1, jbyteArray j2, jbyteArray j3,
              jbyteArray j4) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_THAIID_FIELD1_LEN> f1(env, j1);
        jni::OutBytes<SDK_THAIID_FIELD2_LEN> f2(env, j2);
        jni::OutBytes<SDK_THAIID_FIELD3_LEN> f3(env, j3);
        jni::OutBytes<SDK_THAIID_FIELD4_LEN> f4(env, j4);
        return jni::checkFirst(
            {f1.first(f1.capacity()), f2.first(f2.capacity()), f3.first(f3.capacity()), f4.first(f4.capacity())}, [&] {
                return reduced(sdkGetThailandIDInfo(static_cast<u8>(slot), f1.data(), f2.data(), f3.data(), f4.data()));
            });
    });
}

JNI_APP_ENTRY(sdkGetThailandIDInfoWithPhoto, (slot, j1, j2, j3, j4, jPhoto), jint slot, jbyteArray j1, jbyteArray j2,
              jbyteArray j3, jbyteArray j4, jbyteArray jPhoto) {
    return jni::run(env, method, jni::kFull, [&] {
        jni::OutBytes<SDK_THAIID_FIELD1_LEN> f1(env, j1);
        jni::OutBytes<SDK_THAIID_FIELD2_LEN> f2(env, j2);
        jni::OutBytes<SDK_THAIID_FIELD3_LEN> f3(env, j3);
        jni::OutBytes<SDK_THAIID_FIELD4_LEN> f4(env, j4);
        jni::OutBytes<SDK_THAIID_PHOTO_LEN> photo(env, jPhoto);
        return jni::checkFirst(
            {f1.first(f1.capacity()), f2.first(f2.capacity()), f3.first(f3.capacity()), f4.first(f4.capacity()),
             photo.first(photo.capacity())},
            [&] {
                return reduced(sdkGetThailandIDInfoWithPhoto(static_cast<u8>(slot), f1.data(), f2.data(), f3.data(),
                                                             f4.data(), photo.data()));
            });
    });
}
