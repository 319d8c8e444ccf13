// The kernel's compact conversions between card data formats; only the kernel's copy carries them.
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/util/convert.h"
#include "nalvo/emv_util.h"

namespace {
constexpr u8 kMaxUltobcdBytes = 6;
constexpr std::uint64_t kU32Max = std::numeric_limits<u32>::max();
}  // namespace

extern "C" {

u32 sdkEmvbintoul(const u8* pucBin, u8 ucLen) {
    if (pucBin == nullptr) return 0;
    u32 v = 0;
    for (u8 i = 0; i < ucLen; ++i) v = (v << 8) | pucBin[i];
    return v;
}

u32 sdkEmvbcdtoul(const u8* pucBcd, u8 ucLen) {
    if (pucBcd == nullptr) return 0;
    // Amounts reach twelve digits; a value past 32 bits saturates so that a limit check on it
    // still sees a large amount instead of its wrapped remainder.
    std::uint64_t v = 0;
    for (u8 i = 0; i < ucLen; ++i) {
        v = v * 100 + (pucBcd[i] >> 4) * 10 + (pucBcd[i] & 0x0F);
        if (v > kU32Max) return static_cast<u32>(kU32Max);
    }
    return static_cast<u32>(v);
}

s32 sdkEmvultobcd(u32 uiValue, u8* pucBcd, u8 ucLen) {
    if (pucBcd == nullptr || ucLen > kMaxUltobcdBytes) return 0;
    return util::packBcd(uiValue, ucLen, pucBcd) ? 2 * ucLen : 0;
}

void sdkEmvasctobcd(u8* pucBcd, const u8* pucAsc, u8 ucLen) {
    if (pucBcd == nullptr || pucAsc == nullptr || ucLen == 0) return;
    util::packAsc(pucAsc, ucLen, pucBcd, true);
}

void sdkEmvultobin(u32 uiValue, u8* pucBin) {
    if (pucBin == nullptr) return;
    for (int i = 3; i >= 0; --i, uiValue >>= 8) pucBin[i] = static_cast<u8>(uiValue);
}

u8 sdkEmvbytetobcd(u8 ucValue) { return static_cast<u8>(ucValue / 10 * 6 + ucValue); }

void sdkEmvbcdtobin(const u8* pucBcd, u8* pucBin, u8 ucLen) {
    if (pucBcd == nullptr) return;
    sdkEmvultobin(sdkEmvbcdtoul(pucBcd, ucLen), pucBin);
}

void sdkEmvbcdtoasc(u8* pucAsc, const u8* pucBcd, u8 ucDigits) {
    if (pucAsc == nullptr || pucBcd == nullptr) return;
    util::toHex(pucBcd, ucDigits / 2u, reinterpret_cast<char*>(pucAsc));
    if (ucDigits % 2 != 0) pucAsc[ucDigits - 1] = static_cast<u8>(util::kHexDigits[pucBcd[ucDigits / 2] >> 4]);
    pucAsc[ucDigits] = 0;
}

u8 sdkEmvdatebcdtobin(u8 ucBcd) { return static_cast<u8>((ucBcd >> 4) * 10 + (ucBcd & 0x0F)); }

s32 sdkGetRand(u8*, s32) { return -1; }

}  // extern "C"
