// Arbitrary response bodies for the card families: the ATR and APDU copies on their own, then
// the contact, contactless and Thai ID calls with the SP answering over the host channel.
// Every output buffer is exactly its stated size on the heap, so a write past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cards/response.h"
#include "host_channel.h"
#include "link/channel/channel.h"
#include "link/frame.h"
#include "link/state.h"
#include "scp03_session.h"
#include "tarvix/icc.h"
#include "tarvix/link.h"
#include "tarvix/rf.h"
#include "tarvix/scp03.h"
#include "tarvix/thaiid.h"

namespace {

const std::uint8_t* gData = nullptr;
std::size_t gSize = 0;
std::size_t gPos = 0;
bool gSign = false;

std::size_t take(std::uint8_t* out, std::size_t n) {
    std::size_t k = 0;
    while (k < n && gPos < gSize) out[k++] = gData[gPos++];
    return k;
}

template <class T>
std::unique_ptr<T[]> exact(std::size_t n) {
    return std::make_unique<T[]>(n);
}

// With the channel open, the R-MAC of a counted APDU response (status, length, data, R-MAC,
// SW1 SW2) is put right so that the deciphering is reached.
void signApduResponse(u8* body, std::size_t len) {
    constexpr std::size_t kMac = channel::kMac;
    if (len < 3) return;
    const std::size_t n = (static_cast<std::size_t>(body[1]) << 8) | body[2];
    if (n < kMac + 2 || 3 + n > len) return;
    u8* data = body + 3;
    const std::size_t cipherLen = n - kMac - 2;
    auto in = exact<u8>(16 + cipherLen + 2);
    std::memcpy(in.get(), channel::session().chain, 16);
    std::memcpy(in.get() + 16, data, cipherLen);
    in[16 + cipherLen] = data[n - 2];
    in[16 + cipherLen + 1] = data[n - 1];
    u8 tag[16];
    if (CMAC(in.get(), static_cast<u32>(16 + cipherLen + 2), channel::session().srmac, 0, tag) != 0) abort();
    std::memcpy(data + cipherLen, tag, kMac);
}

s32 hostSend(const u8*, u32 size) { return static_cast<s32>(size); }
// Each answer: its length from two input bytes, bounded by the body buffer, then that many bytes.
s32 hostRecv(u8* body, u32) {
    std::uint8_t l[2] = {};
    take(l, 2);
    std::size_t n = ((static_cast<std::size_t>(l[0]) << 8) | l[1]) % (sp::kMsgBuf + 1);
    n = take(body, n);
    if (gSign) signApduResponse(body, n);
    return static_cast<s32>(n);
}

// The copies straight from a response built of the input: the stored count is the SP's,
// and nothing is copied unless the whole count arrived and fits.
void copyDirect(u8 how, const u8* p, std::size_t n) {
    struct Use {
        std::size_t lengthBytes;
        std::size_t limit;
    };
    constexpr Use kUses[] = {{2, SDK_ICC_RSP_MAX}, {2, SDK_RF_RSP_MAX}, {1, SDK_ICC_ATR_MAX}, {1, SDK_ICC_ATR_EXT_MAX}};
    const Use& u = kUses[how % 4];
    sp::Response r;
    if (n > r.capacity()) n = r.capacity();
    std::memcpy(r.raw(), p, n);
    r.setLength(n);
    auto dst = exact<u8>(u.limit);
    s32 len = -1;
    s32 ret = u.lengthBytes == 2 ? cards::copyApduResponse(r, dst.get(), u.limit, &len)
                                 : cards::copyResetAnswer(r, dst.get(), u.limit, &len);
    std::size_t count = 0;
    if (n >= 1 + u.lengthBytes) {
        for (std::size_t i = 0; i < u.lengthBytes; ++i) count = (count << 8) | p[1 + i];
    }
    if (len != static_cast<s32>(count)) abort();
    const bool fits = count <= u.limit && (count == 0 || 1 + u.lengthBytes + count <= n);
    if (fits ? ret != 0 : ret != SDK_RECVERR) abort();
    if (ret == 0 && count > 0 && std::memcmp(dst.get(), p + 1 + u.lengthBytes, count) != 0) abort();
}

constexpr u8 kSlot = 0;
constexpr u8 kRead[] = {0x00, 0xB0, 0x00, 0x00, 0x00};
constexpr u8 kVerify[] = {0x00, 0x20, 0x00, 0x80, 0x08, 0x24, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void checkLength(s32 ret, s32 len, std::size_t cap) {
    if (ret == 0 && (len < 0 || static_cast<std::size_t>(len) > cap)) abort();
}

void iccApdu(const u8* apdu, u32 apduLen) {
    auto rsp = exact<u8>(SDK_ICC_RSP_MAX);
    s32 len = 0;
    s32 ret = sdkIccExchangeAPDU(kSlot, apdu, apduLen, rsp.get(), &len);
    checkLength(ret, len, SDK_ICC_RSP_MAX);
}

void callThrough(u8 how) {
    switch (how % 10) {
        case 0: {
            auto atr = exact<u8>(SDK_ICC_ATR_MAX);
            s32 len = 0;
            checkLength(sdkIccReset(kSlot, &len, atr.get()), len, SDK_ICC_ATR_MAX);
            break;
        }
        case 1: {
            auto atr = exact<u8>(SDK_ICC_ATR_EXT_MAX);
            s32 len = 0;
            checkLength(sdkIccResetExt(kSlot, 0, 0, &len, atr.get()), len, SDK_ICC_ATR_EXT_MAX);
            break;
        }
        case 2:
            iccApdu(kRead, sizeof kRead);
            break;
        case 3:
            iccApdu(kVerify, sizeof kVerify);
            break;
        case 4: {
            // The channel as an opened session leaves it; the answers are unwrapped in the caller's buffer.
            fuzzscp03::start(1);
            channel::setOpen(true);
            gSign = gPos < gSize && (gData[gPos++] & 1) != 0;
            iccApdu(kRead, sizeof kRead);
            gSign = false;
            channel::reset();
            break;
        }
        case 5: {
            u8 type = 0, uidLen = 0, infoLen = 0;
            auto uid = exact<u8>(SDK_RF_UID_MAX);
            auto info = exact<u8>(SDK_RF_UID_MAX);
            sdkRfSearchCard(0, &type, &uidLen, uid.get(), &infoLen, info.get());
            break;
        }
        case 6: {
            auto rsp = exact<u8>(SDK_RF_RSP_MAX);
            s32 len = 0;
            checkLength(sdkRfExchangeAPDU(kRead, sizeof kRead, rsp.get(), &len), len, SDK_RF_RSP_MAX);
            break;
        }
        case 7: {
            auto ats = exact<u8>(SDK_RF_ATS_MAX);
            s32 len = 0;
            checkLength(sdkRfCpuReset(&len, ats.get()), len, SDK_RF_ATS_MAX);
            u16 type = 0;
            sdkCardType(&type);
            auto info = exact<u8>(1);
            sdkMiInfo(&type, info.get());
            auto id = exact<u8>(SDK_IDCARD_UID_LEN);
            sdkIDCardUid(id.get());
            break;
        }
        case 8: {
            u8 type = 0, uidLen = 0;
            auto uid = exact<u8>(SDK_RF_PICC_UID_MAX);
            sdkReadPICCUID(0, &type, &uidLen, uid.get());
            break;
        }
        default: {
            auto f1 = exact<u8>(SDK_THAIID_FIELD1_LEN);
            auto f2 = exact<u8>(SDK_THAIID_FIELD2_LEN);
            auto f3 = exact<u8>(SDK_THAIID_FIELD3_LEN);
            auto f4 = exact<u8>(SDK_THAIID_FIELD4_LEN);
            auto photo = exact<u8>(SDK_THAIID_PHOTO_LEN);
            sdkGetThailandIDInfoWithPhoto(kSlot, f1.get(), f2.get(), f3.get(), f4.get(), photo.get());
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzhost::useHostChannel(hostSend, hostRecv);
    if (size < 1) return 0;
    // The first byte picks the path: its low bit a direct copy or a call, the rest which one.
    if ((data[0] & 1) == 0) {
        copyDirect(static_cast<u8>(data[0] >> 1), data + 1, size - 1);
        return 0;
    }
    gData = data + 1;
    gSize = size - 1;
    gPos = 0;
    callThrough(static_cast<u8>(data[0] >> 1));
    return 0;
}
