// Length-prefixed outputs of the card families.
#include "cards/response.h"

namespace cards {
namespace {

// A count of lengthBytes (1 or 2, big-endian) after the status byte, then that many bytes.
s32 copyCounted(const sp::Response& r, std::size_t lengthBytes, u8* dst, std::size_t limit, s32* len) {
    // A status-only answer reads as count 0, as the cleared receive buffer would give.
    std::size_t n = 0;
    if (r.has(1, lengthBytes)) {
        const std::uint8_t* p = r.at(1, lengthBytes);
        for (std::size_t i = 0; i < lengthBytes; ++i) n = (n << 8) | p[i];
    }
    *len = static_cast<s32>(n);
    if (n > limit) return SDK_RECVERR;
    if (n == 0) return 0;
    // A count the SP claims beyond what it sent is refused too, never read past the body.
    return r.copy(1 + lengthBytes, n, dst, limit);
}

}  // namespace

s32 copyApduResponse(const sp::Response& r, u8* dst, std::size_t limit, s32* len) {
    return copyCounted(r, 2, dst, limit, len);
}

s32 copyResetAnswer(const sp::Response& r, u8* dst, std::size_t limit, s32* len) {
    return copyCounted(r, 1, dst, limit, len);
}

s32 copyArrived(const sp::Response& r, u8* dst, std::size_t n) {
    std::size_t got = r.dataLength() < n ? r.dataLength() : n;
    if (got != 0) r.copy(1, got, dst, n);
    return got == n ? 0 : SDK_RECVERR;
}

// Offline PIN travels in VERIFY, CHANGE REFERENCE DATA and RESET RETRY COUNTER: the frames of
// those exchanges are dumped as their length and "**", never with the PIN block in clear.
bool carriesPin(const u8* apdu, u32 len) {
    constexpr u8 kVerify = 0x20, kChangeReference = 0x24, kResetRetryCounter = 0x2C;
    return apdu != nullptr && len >= 2 &&
           (apdu[1] == kVerify || apdu[1] == kChangeReference || apdu[1] == kResetRetryCounter);
}

}  // namespace cards
