// The SCP03 session: key derivation, mutual authentication with the SP, command wrapping and
// response unwrapping, all on the one session record.
#include <cstring>

#include "common/crypto/bytes.h"
#include "common/crypto/wipe.h"
#include "crypto/cmac.h"
#include "link/channel/channel.h"
#include "tarvix/load.h"
#include "tarvix/scp03.h"

namespace channel {
namespace {
constexpr s32 kBadArgument = 2;
constexpr s32 kMacMismatch = 3;
constexpr s32 kBadCipherLength = 4;
constexpr s32 kCardCryptogramWrong = 16;

constexpr std::uint8_t kPadByte = 0x80;

// Derivation constants of the session keys and cryptograms.
constexpr std::uint8_t kDeriveCardCryptogram = 0x00;
constexpr std::uint8_t kDeriveHostCryptogram = 0x01;
constexpr std::uint8_t kDeriveSenc = 0x04;
constexpr std::uint8_t kDeriveSmac = 0x06;
constexpr std::uint8_t kDeriveSrmac = 0x07;
constexpr u32 kKeyBits = 128;
constexpr u32 kCryptogramBits = 64;

// EXTERNAL AUTHENTICATE header at security level 0x33, Lc of the host cryptogram and its MAC.
constexpr std::uint8_t kExtAuthHeader[] = {0x84, 0x82, kSecurityLevel, 0x00, 0x10};

constexpr std::size_t kHeader = 4;
// Largest plain data whose encryption plus MAC still fits a one-byte Lc.
constexpr std::size_t kMaxPlainData = 239;
constexpr std::size_t kMaxShortData = 255;

Session gSession{};

void xorInto(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

// The ICV of command (0x00) or response (0x80) encryption: AES of the counter block under S-ENC.
void counterIcv(const crypto::Aes128& enc, std::uint8_t marker, std::uint8_t icv[crypto::kAesBlock]) {
    std::uint8_t block[crypto::kAesBlock] = {};
    block[0] = marker;
    crypto::storeBe32(block + crypto::kAesBlock - 4, gSession.count);
    crypto::aes128Encrypt(enc, block, icv);
}

}  // namespace

Session& session() { return gSession; }

bool isOpen() { return gSession.open; }
void setOpen(bool open) { gSession.open = open; }

void reset() { crypto::wipe(&gSession, sizeof gSession); }

}  // namespace channel

extern "C" {

TARVIX_API s32 getScp03Status(void) { return channel::isOpen() ? 1 : 0; }

TARVIX_API s32 DeriveKeys(const u8* pucEncKey, const u8* pucMacKey, const u8* pucHostChallenge,
                          const u8* pucCardChallenge) {
    using namespace channel;
    if (pucEncKey == nullptr || pucMacKey == nullptr || pucHostChallenge == nullptr || pucCardChallenge == nullptr) {
        return kBadArgument;
    }
    u8 context[2 * kChallenge];
    std::memcpy(context, pucHostChallenge, kChallenge);
    std::memcpy(context + kChallenge, pucCardChallenge, kChallenge);
    crypto::kdf(pucEncKey, kDeriveSenc, kKeyBits, context, sizeof context, gSession.senc);
    crypto::kdf(pucMacKey, kDeriveSmac, kKeyBits, context, sizeof context, gSession.smac);
    crypto::kdf(pucMacKey, kDeriveSrmac, kKeyBits, context, sizeof context, gSession.srmac);
    crypto::kdf(gSession.smac, kDeriveCardCryptogram, kCryptogramBits, context, sizeof context,
                gSession.cardCryptogram);
    crypto::kdf(gSession.smac, kDeriveHostCryptogram, kCryptogramBits, context, sizeof context,
                gSession.hostCryptogram);
    std::memset(gSession.chain, 0, sizeof gSession.chain);
    return 0;
}

TARVIX_API s32 Scp03MutAuth(const u8* pucEncKey, const u8* pucMacKey, const u8* pucHostChallenge) {
    using namespace channel;
    if (pucEncKey == nullptr || pucMacKey == nullptr || pucHostChallenge == nullptr) return kBadArgument;
    u8 cardChallenge[kChallenge];
    u8 cardCryptogram[kCryptogram];
    s32 ret = sdkScp03InitUpdate(pucHostChallenge, cardChallenge, cardCryptogram);
    if (ret != 0) return ret;
    DeriveKeys(pucEncKey, pucMacKey, pucHostChallenge, cardChallenge);
    if (!sameBytes(cardCryptogram, gSession.cardCryptogram, kCryptogram)) {
        reset();
        return kCardCryptogramWrong;
    }
    u8 tag[crypto::kAesBlock];
    crypto::WipeOnExit<decltype(tag)> wipeTag(tag);
    {
        crypto::Cmac mac(gSession.smac);
        mac.update(gSession.chain, sizeof gSession.chain);
        mac.update(kExtAuthHeader, sizeof kExtAuthHeader);
        mac.update(gSession.hostCryptogram, sizeof gSession.hostCryptogram);
        mac.final(tag);
    }
    ret = sdkScp03extAuth(gSession.hostCryptogram, tag);
    if (ret != 0) {
        reset();
        return ret;
    }
    std::memcpy(gSession.chain, tag, sizeof gSession.chain);
    gSession.count = 1;
    return 0;
}

TARVIX_API s32 WrapAPDU(const u8* pucApdu, u32 uiLen, u8* pucOut, u32* puiOutLen) {
    using namespace channel;
    if (pucApdu == nullptr || pucOut == nullptr || puiOutLen == nullptr || uiLen < kHeader) return kBadArgument;
    std::size_t dataLen = 0;
    bool hasLe = false;
    if (uiLen == kHeader + 1) {
        hasLe = true;
    } else if (uiLen > kHeader + 1) {
        const std::size_t lc = pucApdu[kHeader];
        if (lc == uiLen - kHeader - 1) {
            dataLen = lc;
        } else if (lc == uiLen - kHeader - 2) {
            dataLen = lc;
            hasLe = true;
        } else {
            return kBadArgument;  // Lc agrees with neither form of a short APDU
        }
    }
    if (dataLen > kMaxPlainData || dataLen > kMaxShortData) return kBadArgument;

    // Header, new Lc, enciphered data: built in place in the caller's buffer.
    std::memcpy(pucOut, pucApdu, kHeader);
    u8* cipher = pucOut + kHeader + 1;
    std::size_t cipherLen = 0;
    if (dataLen > 0) {
        cipherLen = (dataLen / crypto::kAesBlock + 1) * crypto::kAesBlock;  // a 0x80 byte is always added
        std::memcpy(cipher, pucApdu + kHeader + 1, dataLen);
        cipher[dataLen] = kPadByte;
        std::memset(cipher + dataLen + 1, 0, cipherLen - dataLen - 1);
        crypto::Aes128 enc;
        crypto::WipeOnExit<crypto::Aes128> wipeEnc(enc);
        crypto::aes128Schedule(enc, gSession.senc);
        u8 chain[crypto::kAesBlock];
        counterIcv(enc, 0x00, chain);
        for (std::size_t off = 0; off < cipherLen; off += crypto::kAesBlock) {
            xorInto(cipher + off, chain, crypto::kAesBlock);
            aes128Encrypt(enc, cipher + off, cipher + off);
            std::memcpy(chain, cipher + off, crypto::kAesBlock);
        }
    }
    pucOut[kHeader] = static_cast<u8>(cipherLen + kMac);
    {
        crypto::Cmac mac(gSession.smac);
        mac.update(gSession.chain, sizeof gSession.chain);
        mac.update(pucOut, kHeader + 1 + cipherLen);
        mac.final(gSession.chain);
    }
    std::size_t n = kHeader + 1 + cipherLen;
    std::memcpy(pucOut + n, gSession.chain, kMac);
    n += kMac;
    if (hasLe) pucOut[n++] = pucApdu[uiLen - 1];
    *puiOutLen = static_cast<u32>(n);
    ++gSession.count;
    return 0;
}

TARVIX_API s32 UnwrapResp(const u8* pucData, u32 uiLen, u8 ucSw1, u8 ucSw2, u8* pucOut, u32* puiOutLen) {
    using namespace channel;
    if (puiOutLen == nullptr || (pucData == nullptr && uiLen > 0) || pucOut == nullptr) return kBadArgument;
    *puiOutLen = 0;
    const bool macked = (ucSw1 == 0x90 && ucSw2 == 0x00) || ucSw1 == 0x62 || ucSw1 == 0x63;
    if (!macked) return 0;
    if (uiLen < kMac) return kBadArgument;
    const std::size_t cipherLen = uiLen - kMac;
    u8 tag[crypto::kAesBlock];
    crypto::WipeOnExit<decltype(tag)> wipeTag(tag);
    {
        const u8 sw[2] = {ucSw1, ucSw2};
        crypto::Cmac mac(gSession.srmac);
        mac.update(gSession.chain, sizeof gSession.chain);
        mac.update(pucData, cipherLen);
        mac.update(sw, sizeof sw);
        mac.final(tag);
    }
    if (!sameBytes(tag, pucData + cipherLen, kMac)) return kMacMismatch;
    if (cipherLen == 0) return 0;
    if (cipherLen % crypto::kAesBlock != 0) return kBadCipherLength;

    crypto::Aes128 enc;
    crypto::WipeOnExit<crypto::Aes128> wipeEnc(enc);
    crypto::aes128Schedule(enc, gSession.senc);
    u8 chain[crypto::kAesBlock];
    counterIcv(enc, 0x80, chain);
    for (std::size_t off = 0; off < cipherLen; off += crypto::kAesBlock) {
        u8 block[crypto::kAesBlock];
        std::memcpy(block, pucData + off, crypto::kAesBlock);
        crypto::aes128Decrypt(enc, block, pucOut + off);
        xorInto(pucOut + off, chain, crypto::kAesBlock);
        std::memcpy(chain, block, crypto::kAesBlock);
    }
    // The plaintext ends before the last 0x80 of its final block; without one the block is dropped.
    std::size_t plainLen = cipherLen - crypto::kAesBlock;
    for (std::size_t i = cipherLen; i > cipherLen - crypto::kAesBlock; --i) {
        if (pucOut[i - 1] == kPadByte) {
            plainLen = i - 1;
            break;
        }
    }
    crypto::wipe(pucOut + plainLen, cipherLen - plainLen);
    *puiOutLen = static_cast<u32>(plainLen);
    return 0;
}
}
