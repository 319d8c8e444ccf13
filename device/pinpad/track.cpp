// Track data enciphered for the host: the track's BCD digits keep their places, with the eight
// bytes before the last one replaced by their encipherment under the PIN pad's data key.
#include <cstring>

#include "pinpad/commands.h"
#include "tarvix/debug.h"
#include "tarvix/util.h"

namespace pad {
namespace {
constexpr u8 kEndSentinel = '?';
constexpr u8 kTrackMode = 2;
constexpr std::size_t kBlock = 8;
constexpr std::size_t kBcdBuf = 64;
}  // namespace

s32 encryptTrack(u8 index, const u8* track, u32 len, u8* out, std::size_t cap) {
    if (out == nullptr || cap == 0) return SDK_PARAMERR;
    if (len == 0 || track == nullptr) {
        sdkDebug("pucInputData = %d\n puiDataLen =%d\n", 0, static_cast<int>(len));
        out[0] = 0;
        return SDK_PARAMERR;
    }
    // The BCD buffer holds 128 digits; below 17 there are not eight bytes before the last one.
    if (len < SDK_PAD_TRACK_MIN || len > SDK_PAD_TRACK_MAX || cap < len + 1) return SDK_PARAMERR;
    // Worked on a copy: the caller's text is input only.
    u8 text[SDK_PAD_TRACK_MAX + 1] = {};
    u8 bcd[kBcdBuf] = {};
    u8 asc[2 * kBcdBuf + 1] = {};
    crypto::WipeOnExit<decltype(text)> wipeText(text);
    crypto::WipeOnExit<decltype(bcd)> wipeBcd(bcd);
    crypto::WipeOnExit<decltype(asc)> wipeAsc(asc);
    std::memcpy(text, track, len);
    u8* end = static_cast<u8*>(std::memchr(text, kEndSentinel, len));
    if (end != nullptr) *end = 0;
    sdkDebug("strlen((s8 *)pucInputData = %d\n", static_cast<int>(std::strlen(reinterpret_cast<char*>(text))));
    sdkDebug("puiDataLen = %d\n", static_cast<int>(len));
    // The caller's count, not the cut length, decides how many characters are packed.
    const std::size_t b = (len + 1) / 2;
    sdkAscToBcd(text, static_cast<s32>(len), bcd);
    u8 block[kBlock];
    crypto::WipeOnExit<decltype(block)> wipeBlock(block);
    s32 ret = encryptData(index, kTrackMode, kBlock, bcd + b - kBlock - 1, block, kBlock);
    if (ret != 0) return ret;
    std::memcpy(bcd + b - kBlock - 1, block, kBlock);
    sdkBcdToAsc(bcd, static_cast<s32>(b), asc);
    std::memcpy(out, asc, len);
    out[len] = 0;
    return 0;
}

}  // namespace pad

extern "C" TARVIX_API s32 sdkPadEncryptTrackData(u8 ucIndex, u8, const u8* pucTrack, u32 uiLen, u8* pucOut) {
    return pad::encryptTrack(ucIndex, pucTrack, uiLen, pucOut, static_cast<std::size_t>(uiLen) + 1);
}
