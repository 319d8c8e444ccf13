// Length-prefixed outputs of the card families.
#include "cards/response.h"

namespace cards {

s32 copyApduResponse(const sp::Response& r, u8* dst, std::size_t limit, s32* len) {
    return r.copyPrefixed(2, dst, limit, len);
}

s32 copyResetAnswer(const sp::Response& r, u8* dst, std::size_t limit, s32* len) {
    return r.copyPrefixed(1, dst, limit, len);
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
