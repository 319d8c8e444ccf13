// AES-CMAC and the counter-mode key derivation (the exported CMAC and KDF faces too).
#include "crypto/cmac.h"

#include <cstring>

#include "common/crypto/wipe.h"
#include "tarvix/scp03.h"

namespace crypto {
namespace {
constexpr s32 kBadArgument = 2;
constexpr std::uint8_t kDoublingConstant = 0x87;  // x^128 + x^7 + x^2 + x + 1
constexpr std::uint8_t kPadByte = 0x80;
constexpr u32 kKeyBits = 128;
constexpr u32 kMaxDeriveBits = 256;
constexpr std::size_t kLabelZeros = 11;

void dbl(std::uint8_t out[kAesBlock], const std::uint8_t in[kAesBlock]) {
    const bool carry = (in[0] & 0x80) != 0;
    for (std::size_t i = 0; i < kAesBlock; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] << 1);
        if (i + 1 < kAesBlock) out[i] |= static_cast<std::uint8_t>(in[i + 1] >> 7);
    }
    if (carry) out[kAesBlock - 1] ^= kDoublingConstant;
}

void xorInto(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

}  // namespace

void kdf(const std::uint8_t* key, std::uint8_t constant, u32 bits, const std::uint8_t* context, std::size_t contextLen,
         std::uint8_t* out) {
    const std::size_t blocks = (bits + kKeyBits - 1) / kKeyBits;
    std::size_t left = bits / 8;
    for (std::size_t i = 1; i <= blocks; ++i) {
        std::uint8_t label[kAesBlock] = {};
        label[kLabelZeros] = constant;
        label[kLabelZeros + 1] = 0x00;  // separation indicator
        label[kLabelZeros + 2] = static_cast<std::uint8_t>(bits >> 8);
        label[kLabelZeros + 3] = static_cast<std::uint8_t>(bits);
        label[kLabelZeros + 4] = static_cast<std::uint8_t>(i);
        Cmac mac(key);
        mac.update(label, sizeof label);
        mac.update(context, contextLen);
        std::uint8_t tag[kAesBlock];
        WipeOnExit<decltype(tag)> wipeTag(tag);
        mac.final(tag);
        const std::size_t n = left < kAesBlock ? left : kAesBlock;
        std::memcpy(out, tag, n);
        out += n;
        left -= n;
    }
}

// ---- CMAC -----------------------------------------------------------------------------

Cmac::Cmac(const std::uint8_t key[kAes128Key]) {
    aes128Schedule(schedule_, key);
    std::uint8_t l[kAesBlock] = {};
    aes128Encrypt(schedule_, l, l);
    dbl(k1_, l);
    dbl(k2_, k1_);
    wipe(l, sizeof l);
}

Cmac::~Cmac() {
    wipe(&schedule_, sizeof schedule_);
    wipe(k1_, sizeof k1_);
    wipe(k2_, sizeof k2_);
    wipe(state_, sizeof state_);
    wipe(pending_, sizeof pending_);
}

void Cmac::update(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        if (have_ == kAesBlock) {  // more data follows, so the held block is not the last
            xorInto(state_, pending_, kAesBlock);
            aes128Encrypt(schedule_, state_, state_);
            have_ = 0;
        }
        const std::size_t take = n < kAesBlock - have_ ? n : kAesBlock - have_;
        std::memcpy(pending_ + have_, p, take);
        have_ += take;
        p += take;
        n -= take;
    }
}

void Cmac::final(std::uint8_t tag[kAesBlock]) {
    if (have_ == kAesBlock) {
        xorInto(pending_, k1_, kAesBlock);
    } else {
        // Incomplete (or empty) last block: 0x80 then zeros, and K2.
        pending_[have_] = kPadByte;
        std::memset(pending_ + have_ + 1, 0, kAesBlock - have_ - 1);
        xorInto(pending_, k2_, kAesBlock);
    }
    xorInto(state_, pending_, kAesBlock);
    aes128Encrypt(schedule_, state_, tag);
}

}  // namespace crypto

extern "C" {

TARVIX_API s32 CMAC(const u8* pucData, u32 uiLen, const u8* pucKey, u32 uiUnused, u8* pucOut) {
    (void)uiUnused;
    if ((pucData == nullptr && uiLen > 0) || pucKey == nullptr || pucOut == nullptr) return crypto::kBadArgument;
    crypto::Cmac mac(pucKey);
    mac.update(pucData, uiLen);
    mac.final(pucOut);
    return 0;
}

TARVIX_API s32 KDF(const u8* pucKey, u8 ucConstant, u32 uiBits, const u8* pucContext, u32 uiContextLen, u8* pucOut) {
    if (pucKey == nullptr || pucOut == nullptr || (pucContext == nullptr && uiContextLen > 0)) {
        return crypto::kBadArgument;
    }
    if (uiBits == 0 || uiBits % 8 != 0 || uiBits > crypto::kMaxDeriveBits) return crypto::kBadArgument;
    crypto::kdf(pucKey, ucConstant, uiBits, pucContext, uiContextLen, pucOut);
    return 0;
}
}
