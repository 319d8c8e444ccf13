// Thai national ID card: the applet selection with class-byte retries, four field reads and
// the photograph in 20 chunks, over the contact-card operations.
#include "tarvix/thaiid.h"

#include <cstdint>
#include <cstring>

#include "tarvix/debug.h"
#include "tarvix/errors.h"
#include "tarvix/icc.h"

namespace thaiid {
namespace {

// Reads the card in a fixed sequence: status check, reset, applet selection, then one read command
// for each area. Each command goes through exchange, which fills an Answer; readInto copies data
// to the caller only after the status word and the length have passed. The photo call runs the
// whole field call first and relies on the reset and selection it leaves behind, so it sends only
// reads. The first failure ends the sequence, and areas already copied stay in the caller's
// buffers.
constexpr u8 kSwOk1 = 0x90;
constexpr u8 kSwOk2 = 0x00;
constexpr std::size_t kPhotoChunk = 255;
// Whole chunks only: the division drops any remainder.
constexpr std::size_t kPhotoChunks = SDK_THAIID_PHOTO_LEN / kPhotoChunk;
constexpr std::uint16_t kPhotoOffset = 0x017B;

// The first try and the four retries, each with its class byte.
constexpr u8 kSelectClasses[] = {0x00, 0x00, 0x04, 0x80, 0x84};
// Class byte, instruction, two parameters, a length of 8, the 8-byte applet identifier and a
// closing length byte. Byte 0 is replaced on each try.
constexpr u8 kSelect[] = {0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00, 0x00, 0x00, 0x54, 0x48, 0x00, 0x01, 0x00};

// One read command, the least data it must return, and the code reported when it fails.
struct Field {
    u8 apdu[8];
    std::size_t size;
    s32 failure;
};
// The order must match outs in sdkGetThailandIDInfo. Bytes 2 and 3 hold the offset, high byte
// first, and bytes 5 and 6 the requested length, as in the photo command.
constexpr Field kFields[] = {
    {{0x80, 0xB0, 0x00, 0x04, 0x02, 0x00, 0x0D, 0x00}, SDK_THAIID_FIELD1_LEN, SDK_THAIID_FIELD1_ERR},
    {{0x80, 0xB0, 0x00, 0x11, 0x02, 0x00, 0xD1, 0x00}, SDK_THAIID_FIELD2_LEN, SDK_THAIID_FIELD2_ERR},
    {{0x80, 0xB0, 0x15, 0x79, 0x02, 0x00, 0x64, 0x00}, SDK_THAIID_FIELD3_LEN, SDK_THAIID_FIELD3_ERR},
    {{0x80, 0xB0, 0x01, 0x67, 0x02, 0x00, 0x12, 0x14}, SDK_THAIID_FIELD4_LEN, SDK_THAIID_FIELD4_ERR},
};

struct Answer {
    u8 data[SDK_ICC_RSP_MAX];
    s32 len = 0;
    bool ok() const { return len >= 2 && data[len - 2] == kSwOk1 && data[len - 1] == kSwOk2; }
    // Response data before the status word.
    std::size_t dataLength() const { return len >= 2 ? static_cast<std::size_t>(len - 2) : 0; }
};

s32 exchange(u8 slot, const u8* apdu, u32 len, Answer& a) {
    // Cleared first so that a failed exchange cannot leave the previous answer's length behind.
    a.len = 0;
    s32 ret = sdkIccExchangeAPDU(slot, apdu, len, a.data, &a.len);
    if (ret != 0) sdkDebug("sdkIccExchangeAPDU ret=%d", static_cast<int>(ret));
    return ret;
}

// Reads one file area; false when the exchange failed, the card refused, or fewer bytes came.
bool readInto(u8 slot, const u8* apdu, std::size_t size, u8* out, Answer& a) {
    // The command length is fixed at 8 bytes. Surplus data is accepted, but only size bytes are
    // copied.
    if (exchange(slot, apdu, 8, a) != 0 || !a.ok() || a.dataLength() < size) return false;
    std::memcpy(out, a.data, size);
    return true;
}

s32 select(u8 slot, Answer& a) {
    u8 apdu[sizeof kSelect];
    std::memcpy(apdu, kSelect, sizeof kSelect);
    for (u8 cla : kSelectClasses) {
        apdu[0] = cla;
        s32 ret = exchange(slot, apdu, sizeof apdu, a);
        // A transport error ends the tries at once; only a refusal by the card moves on to the
        // next class byte.
        if (ret != 0) return ret;
        if (a.ok()) return 0;
    }
    return SDK_THAIID_SELECT_ERR;
}

}  // namespace
}  // namespace thaiid

extern "C" {

TARVIX_API s32 sdkGetThailandIDInfo(u8 ucSlot, u8* pucField1, u8* pucField2, u8* pucField3, u8* pucField4) {
    u8* outs[] = {pucField1, pucField2, pucField3, pucField4};
    for (u8* out : outs) {
        if (out == nullptr) return SDK_PARAMERR;
    }
    s32 ret = sdkIccGetStatus(ucSlot);
    if (ret != 0) {
        sdkDebug("sdkIccGetStatus ret=%d", static_cast<int>(ret));
        return ret;
    }
    u8 atr[SDK_ICC_ATR_MAX];
    s32 atrLen = 0;
    ret = sdkIccReset(ucSlot, &atrLen, atr);
    if (ret != 0) {
        sdkDebug("sdkIccReset ret=%d", static_cast<int>(ret));
        return ret;
    }
    thaiid::Answer answer;
    ret = thaiid::select(ucSlot, answer);
    if (ret != 0) return ret;
    for (std::size_t i = 0; i < 4; ++i) {
        const thaiid::Field& f = thaiid::kFields[i];
        if (!thaiid::readInto(ucSlot, f.apdu, f.size, outs[i], answer)) return f.failure;
    }
    return 0;
}

TARVIX_API s32 sdkGetThailandIDInfoWithPhoto(u8 ucSlot, u8* pucField1, u8* pucField2, u8* pucField3, u8* pucField4,
                                             u8* pucPhoto) {
    if (pucPhoto == nullptr) return SDK_PARAMERR;
    s32 ret = sdkGetThailandIDInfo(ucSlot, pucField1, pucField2, pucField3, pucField4);
    if (ret != 0) return ret;
    thaiid::Answer answer;
    for (std::size_t n = 0; n < thaiid::kPhotoChunks; ++n) {
        // Chunk 1 starts at 379 + 255 = 634 = 0x027A, sent as 0x02 then 0x7A.
        std::uint16_t offset = static_cast<std::uint16_t>(thaiid::kPhotoOffset + thaiid::kPhotoChunk * n);
        const u8 apdu[8] = {0x80, 0xB0, static_cast<u8>(offset >> 8),         static_cast<u8>(offset),
                            0x02, 0x00, static_cast<u8>(thaiid::kPhotoChunk), 0x00};
        if (!thaiid::readInto(ucSlot, apdu, thaiid::kPhotoChunk, pucPhoto + thaiid::kPhotoChunk * n, answer))
            return SDK_THAIID_PHOTO_ERR_BASE + static_cast<s32>(n);
    }
    return 0;
}
}
