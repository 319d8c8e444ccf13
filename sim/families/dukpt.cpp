// TDES DUKPT key derivation as the SP computes it, on OpenSSL's DES.
#include "spsim/dukpt.h"

#include <bitset>

namespace spsim {
namespace {

constexpr std::uint32_t kCounterMask = 0x1FFFFF;  // low 21 bits of the KSN
constexpr int kMaxOnes = 10;
constexpr std::uint8_t kKeyMask[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};

std::uint32_t counterOf(const Dukpt& d) {
    return (static_cast<std::uint32_t>(d.ksn[7]) << 16 | d.ksn[8] << 8 | d.ksn[9]) & kCounterMask;
}

void setCounter(Dukpt& d, std::uint32_t c) {
    d.ksn[7] = static_cast<std::uint8_t>((d.ksn[7] & 0xE0) | (c >> 16 & 0x1F));
    d.ksn[8] = static_cast<std::uint8_t>(c >> 8);
    d.ksn[9] = static_cast<std::uint8_t>(c);
}

// One half of the non-reversible key generation: E_KL(reg ^ KR) ^ KR with single DES.
Bytes half(const Bytes& key, const Bytes& reg) {
    Bytes kl(key.begin(), key.begin() + 8), kr(key.begin() + 8, key.end());
    Bytes in(8), out;
    for (int i = 0; i < 8; ++i) in[i] = reg[i] ^ kr[i];
    tdesEcb(kl, in, out, true);
    for (int i = 0; i < 8; ++i) out[i] ^= kr[i];
    return out;
}

Bytes nonReversible(const Bytes& key, const Bytes& reg) {
    Bytes masked = key;
    for (int i = 0; i < 16; ++i) masked[i] ^= kKeyMask[i];
    Bytes left = half(masked, reg), right = half(key, reg);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

}  // namespace

Bytes dukptNext(Dukpt& d) {
    std::uint32_t c = counterOf(d) + 1;
    while (std::bitset<21>(c).count() > kMaxOnes) ++c;
    setCounter(d, c & kCounterMask);
    // The shift register is the KSN's right eight bytes with the counter cleared; each set bit of
    // the counter, from the top, is ORed in and moves the key one derivation on.
    Bytes reg(d.ksn.begin() + 2, d.ksn.end());
    reg[5] &= 0xE0;
    reg[6] = reg[7] = 0;
    Bytes key = d.ipek;
    for (std::uint32_t bit = 1u << 20; bit != 0; bit >>= 1) {
        if ((c & bit) == 0) continue;
        reg[5] |= static_cast<std::uint8_t>(bit >> 16);
        reg[6] |= static_cast<std::uint8_t>(bit >> 8);
        reg[7] |= static_cast<std::uint8_t>(bit);
        key = nonReversible(key, reg);
    }
    return key;
}

Bytes dukptVariant(const Bytes& key, DukptUse use) {
    Bytes k = key;
    auto mask = [&](int a, int b) {
        k[a] ^= 0xFF;
        k[b] ^= 0xFF;
    };
    switch (use) {
        case DukptUse::kPin:
            mask(7, 15);
            break;
        case DukptUse::kMacRequest:
            mask(6, 14);
            break;
        case DukptUse::kMacResponse:
            mask(4, 12);
            break;
        case DukptUse::kDataRequest: {
            mask(5, 13);
            Bytes out;
            tdesEcb(k, k, out, true);
            return out;
        }
    }
    return k;
}

}  // namespace spsim
