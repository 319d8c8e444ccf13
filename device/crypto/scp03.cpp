// SCP03 at security level 0x33 between the device library and the SP: AES-CMAC, key
// derivation, mutual authentication, command wrapping and response unwrapping.
#include "crypto/scp03.h"

#include <cstring>

#include "common/crypto/bytes.h"
#include "common/crypto/wipe.h"
#include "tarvix/load.h"
#include "tarvix/scp03.h"

extern "C" {
// Session state shared by the functions below: DeriveKeys fills the keys and cryptograms,
// Scp03MutAuth and WrapAPDU move MACchain and gCmdCount on, and UnwrapResp reads both. No lock is
// taken here, so callers must keep wrapping and unwrapping in sequence.
u8 SENCkey[16];
u8 SMACkey[16];
u8 SRMACkey[16];
u8 MACchain[16];
u8 gCcryptogram[8];
u8 gHcryptogram[8];
u32 gCmdCount;
}

namespace crypto {
namespace {
constexpr s32 kBadArgument = 2;
constexpr s32 kMacMismatch = 3;
constexpr s32 kBadCipherLength = 4;
constexpr s32 kCardCryptogramWrong = 16;

constexpr std::uint8_t kDoublingConstant = 0x87;  // x^128 + x^7 + x^2 + x + 1
constexpr std::uint8_t kPadByte = 0x80;

// Derivation constants of the session keys and cryptograms.
constexpr std::uint8_t kDeriveCardCryptogram = 0x00;
constexpr std::uint8_t kDeriveHostCryptogram = 0x01;
constexpr std::uint8_t kDeriveSenc = 0x04;
constexpr std::uint8_t kDeriveSmac = 0x06;
constexpr std::uint8_t kDeriveSrmac = 0x07;
constexpr u32 kKeyBits = 128;
constexpr u32 kCryptogramBits = 64;
constexpr u32 kMaxDeriveBits = 256;
constexpr std::size_t kLabelZeros = 11;

// EXTERNAL AUTHENTICATE header at security level 0x33, Lc of the host cryptogram and its MAC.
constexpr std::uint8_t kExtAuthHeader[] = {0x84, 0x82, scp03::kSecurityLevel, 0x00, 0x10};

constexpr std::size_t kHeader = 4;
// Largest plain data whose encryption plus MAC still fits a one-byte Lc.
constexpr std::size_t kMaxPlainData = 239;
constexpr std::size_t kMaxShortData = 255;

bool gOpen = false;

// Multiplies by x in GF(2^128): the block, read big-endian, moves left one bit, and a bit lost at
// the top is folded back into the last byte. Bytes 0x40 0x80, for instance, become 0x81 0x00. Each
// in[i + 1] is read before it can be overwritten, so out may be the same array as in.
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

// Collects the differences of all n bytes instead of leaving at the first, so the running time
// does not show where two MACs or cryptograms diverge.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

// SP 800-108 counter mode with AES-CMAC: the 16-byte label, then the context.
void derive(const std::uint8_t* key, std::uint8_t constant, u32 bits, const std::uint8_t* context,
            std::size_t contextLen, std::uint8_t* out) {
    // Rounds up to whole CMAC outputs: 64 or 128 bits take one block, 256 take two. left counts
    // the bytes still owed, so a 64-bit cryptogram copies 8 bytes of its 16-byte tag.
    const std::size_t blocks = (bits + kKeyBits - 1) / kKeyBits;
    std::size_t left = bits / 8;
    for (std::size_t i = 1; i <= blocks; ++i) {
        // The label fills exactly one AES block. For S-ENC at 128 bits it is eleven zeros followed
        // by 04 00 00 80 01, the last byte being the block counter that makes the second block of
        // a 256-bit output differ from the first.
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

// The ICV of command (0x00) or response (0x80) encryption: AES of the counter block under S-ENC.
void counterIcv(const Aes128& enc, std::uint8_t marker, std::uint8_t icv[kAesBlock]) {
    std::uint8_t block[kAesBlock] = {};
    // The marker keeps the two directions apart: with equal counters, command and response would
    // otherwise start CBC from the same ICV.
    block[0] = marker;
    storeBe32(block + kAesBlock - 4, gCmdCount);
    aes128Encrypt(enc, block, icv);
}

}  // namespace

// ---- CMAC -----------------------------------------------------------------------------

Cmac::Cmac(const std::uint8_t key[kAes128Key]) {
    aes128Schedule(schedule_, key);
    std::uint8_t l[kAesBlock] = {};
    // Encrypting the zero block gives the value both subkeys come from: K1 is its double and K2
    // the double of K1. It is wiped because either subkey can be recomputed from it.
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
    // A full block stays in pending_ until more data arrives. After 16 bytes have_ is 16 and
    // nothing is encrypted yet; after 20 the first block is in state_ and 4 bytes wait. With n ==
    // 0 the loop is skipped, so p may then be null.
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

// Ends the object's use: pending_ is masked here and nothing is reset, so another message needs a
// new Cmac. Input was already absorbed by update, so tag may be a buffer that was fed in, as
// WrapAPDU does with MACchain.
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

namespace scp03 {
// Scp03MutAuth does not touch this flag on success; marking the channel open is a separate step.
void setOpen(bool open) { gOpen = open; }

void reset() {
    gOpen = false;
    wipe(SENCkey, sizeof SENCkey);
    wipe(SMACkey, sizeof SMACkey);
    wipe(SRMACkey, sizeof SRMACkey);
    wipe(MACchain, sizeof MACchain);
    wipe(gCcryptogram, sizeof gCcryptogram);
    wipe(gHcryptogram, sizeof gHcryptogram);
    gCmdCount = 0;
}
}  // namespace scp03

}  // namespace crypto

extern "C" {

using crypto::kAesBlock;

TARVIX_API s32 getScp03Status(void) { return crypto::gOpen ? 1 : 0; }

TARVIX_API s32 CMAC(const u8* pucData, u32 uiLen, const u8* pucKey, u32 uiUnused, u8* pucOut) {
    (void)uiUnused;
    // A null data pointer is accepted with length zero, which yields the CMAC of the empty
    // message.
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
    // derive copies whole bytes, so a length such as 12 bits is refused. pucOut must have room for
    // uiBits / 8 bytes, at most 32.
    if (uiBits == 0 || uiBits % 8 != 0 || uiBits > crypto::kMaxDeriveBits) return crypto::kBadArgument;
    crypto::derive(pucKey, ucConstant, uiBits, pucContext, uiContextLen, pucOut);
    return 0;
}

TARVIX_API s32 DeriveKeys(const u8* pucEncKey, const u8* pucMacKey, const u8* pucHostChallenge,
                          const u8* pucCardChallenge) {
    using namespace crypto;
    if (pucEncKey == nullptr || pucMacKey == nullptr || pucHostChallenge == nullptr || pucCardChallenge == nullptr) {
        return kBadArgument;
    }
    u8 context[2 * scp03::kChallenge];
    // Host challenge first, then card challenge: both sides must use this order or every derived
    // key and cryptogram differs.
    std::memcpy(context, pucHostChallenge, scp03::kChallenge);
    std::memcpy(context + scp03::kChallenge, pucCardChallenge, scp03::kChallenge);
    derive(pucEncKey, kDeriveSenc, kKeyBits, context, sizeof context, SENCkey);
    derive(pucMacKey, kDeriveSmac, kKeyBits, context, sizeof context, SMACkey);
    derive(pucMacKey, kDeriveSrmac, kKeyBits, context, sizeof context, SRMACkey);
    // The cryptograms are keyed with the session S-MAC key, so this must follow its derivation
    // above. Their 64 bits fill the 8-byte buffers exactly.
    derive(SMACkey, kDeriveCardCryptogram, kCryptogramBits, context, sizeof context, gCcryptogram);
    derive(SMACkey, kDeriveHostCryptogram, kCryptogramBits, context, sizeof context, gHcryptogram);
    // A new session starts its MAC chain from zero; a value left from an earlier session would
    // spoil the first MAC.
    std::memset(MACchain, 0, sizeof MACchain);
    return 0;
}

TARVIX_API s32 Scp03MutAuth(const u8* pucEncKey, const u8* pucMacKey, const u8* pucHostChallenge) {
    using namespace crypto;
    if (pucEncKey == nullptr || pucMacKey == nullptr || pucHostChallenge == nullptr) return kBadArgument;
    u8 cardChallenge[scp03::kChallenge];
    u8 cardCryptogram[scp03::kCryptogram];
    // The session globals are still untouched here, so a failure at this step leaves them as they
    // were.
    s32 ret = sdkScp03InitUpdate(pucHostChallenge, cardChallenge, cardCryptogram);
    if (ret != 0) return ret;
    // The result can be ignored: DeriveKeys fails on null pointers alone, and those are ruled out
    // by now.
    DeriveKeys(pucEncKey, pucMacKey, pucHostChallenge, cardChallenge);
    // The card has to prove it holds the keys before the host cryptogram is sent. On a mismatch
    // the keys just derived are wiped again.
    if (!sameBytes(cardCryptogram, gCcryptogram, scp03::kCryptogram)) {
        scp03::reset();
        return kCardCryptogramWrong;
    }
    u8 tag[kAesBlock];
    WipeOnExit<decltype(tag)> wipeTag(tag);
    {
        // The MAC covers 29 bytes: the 16-byte zero chain, the 5-byte header and the 8-byte host
        // cryptogram. The header's Lc of 0x10 already counts the 8 MAC bytes that follow the
        // cryptogram.
        Cmac mac(SMACkey);
        mac.update(MACchain, sizeof MACchain);
        mac.update(kExtAuthHeader, sizeof kExtAuthHeader);
        mac.update(gHcryptogram, sizeof gHcryptogram);
        mac.final(tag);
    }
    ret = sdkScp03extAuth(gHcryptogram, tag);
    if (ret != 0) {
        scp03::reset();
        return ret;
    }
    // The whole 16-byte tag becomes the chaining value, and not before the external authentication
    // has succeeded. The first WrapAPDU continues from it.
    std::memcpy(MACchain, tag, sizeof MACchain);
    gCmdCount = 1;
    return 0;
}

TARVIX_API s32 WrapAPDU(const u8* pucApdu, u32 uiLen, u8* pucOut, u32* puiOutLen) {
    using namespace crypto;
    if (pucApdu == nullptr || pucOut == nullptr || puiOutLen == nullptr || uiLen < kHeader) return kBadArgument;
    std::size_t dataLen = 0;
    bool hasLe = false;
    // Five bytes mean header and Le; four mean the header alone and leave both defaults in place.
    if (uiLen == kHeader + 1) {
        hasLe = true;
    } else if (uiLen > kHeader + 1) {
        // Lc decides whether a trailing Le exists. With Lc = 2, a 7-byte APDU ends with its data
        // (7 - 4 - 1 = 2) and an 8-byte one has an Le (8 - 4 - 2 = 2).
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
    // Padding sets the limit: 239 bytes grow to 240, and with the MAC Lc is 248. 240 bytes would
    // grow to 256, beyond one byte.
    if (dataLen > kMaxPlainData || dataLen > kMaxShortData) return kBadArgument;

    // Header, new Lc, enciphered data: built in place in the caller's buffer.
    std::memcpy(pucOut, pucApdu, kHeader);
    // Skips the Lc position, which is filled once the cipher length is known. pucOut must not
    // overlap pucApdu, because Le is still read from the input after the output is written.
    u8* cipher = pucOut + kHeader + 1;
    std::size_t cipherLen = 0;
    if (dataLen > 0) {
        cipherLen = (dataLen / kAesBlock + 1) * kAesBlock;  // a 0x80 byte is always added
        std::memcpy(cipher, pucApdu + kHeader + 1, dataLen);
        cipher[dataLen] = kPadByte;
        std::memset(cipher + dataLen + 1, 0, cipherLen - dataLen - 1);
        Aes128 enc;
        WipeOnExit<Aes128> wipeEnc(enc);
        aes128Schedule(enc, SENCkey);
        u8 chain[kAesBlock];
        counterIcv(enc, 0x00, chain);
        // CBC in place: each block is XORed with the previous cipher block, the first with the
        // ICV.
        for (std::size_t off = 0; off < cipherLen; off += kAesBlock) {
            xorInto(cipher + off, chain, kAesBlock);
            aes128Encrypt(enc, cipher + off, cipher + off);
            std::memcpy(chain, cipher + off, kAesBlock);
        }
    }
    // Set before the MAC is computed, since the MAC covers the new Lc. Ten data bytes encrypt to
    // 16, so Lc becomes 24.
    pucOut[kHeader] = static_cast<u8>(cipherLen + scp03::kMac);
    {
        // MACchain is both input and output: the old value opens the message and the full new tag
        // replaces it, while the command carries just its first 8 bytes. Each command's MAC
        // therefore depends on those before it.
        Cmac mac(SMACkey);
        mac.update(MACchain, sizeof MACchain);
        mac.update(pucOut, kHeader + 1 + cipherLen);
        mac.final(MACchain);
    }
    std::size_t n = kHeader + 1 + cipherLen;
    std::memcpy(pucOut + n, MACchain, scp03::kMac);
    n += scp03::kMac;
    if (hasLe) pucOut[n++] = pucApdu[uiLen - 1];
    *puiOutLen = static_cast<u32>(n);
    ++gCmdCount;
    return 0;
}

TARVIX_API s32 UnwrapResp(const u8* pucData, u32 uiLen, u8 ucSw1, u8 ucSw2, u8* pucOut, u32* puiOutLen) {
    using namespace crypto;
    if (puiOutLen == nullptr || (pucData == nullptr && uiLen > 0) || pucOut == nullptr) return kBadArgument;
    *puiOutLen = 0;
    // Success and the 62/63 warnings carry a MAC. For other status words the call returns 0 with a
    // length of zero and ignores the data.
    const bool macked = (ucSw1 == 0x90 && ucSw2 == 0x00) || ucSw1 == 0x62 || ucSw1 == 0x63;
    if (!macked) return 0;
    if (uiLen < scp03::kMac) return kBadArgument;
    const std::size_t cipherLen = uiLen - scp03::kMac;
    u8 tag[kAesBlock];
    WipeOnExit<decltype(tag)> wipeTag(tag);
    {
        const u8 sw[2] = {ucSw1, ucSw2};
        Cmac mac(SRMACkey);
        // This is the chaining value left by the matching command, so a response must be unwrapped
        // before the next WrapAPDU replaces it. The response tag itself does not enter the chain.
        mac.update(MACchain, sizeof MACchain);
        mac.update(pucData, cipherLen);
        mac.update(sw, sizeof sw);
        mac.final(tag);
    }
    // Checked ahead of decryption, so a mismatch leaves pucOut unwritten.
    if (!sameBytes(tag, pucData + cipherLen, scp03::kMac)) return kMacMismatch;
    if (cipherLen == 0) return 0;
    if (cipherLen % kAesBlock != 0) return kBadCipherLength;

    Aes128 enc;
    WipeOnExit<Aes128> wipeEnc(enc);
    aes128Schedule(enc, SENCkey);
    u8 chain[kAesBlock];
    counterIcv(enc, 0x80, chain);
    for (std::size_t off = 0; off < cipherLen; off += kAesBlock) {
        // The cipher block is copied first because it chains into the next one; this also lets
        // pucOut equal pucData. pucOut needs room for cipherLen bytes, padding included.
        u8 block[kAesBlock];
        std::memcpy(block, pucData + off, kAesBlock);
        aes128Decrypt(enc, block, pucOut + off);
        xorInto(pucOut + off, chain, kAesBlock);
        std::memcpy(chain, block, kAesBlock);
    }
    // The plaintext ends before the last 0x80 of its final block; without one the block is dropped.
    std::size_t plainLen = cipherLen - kAesBlock;
    // Searches the final block backwards. With 5 data bytes in one block, the 0x80 sits at index
    // 5, i is 6 and plainLen becomes 5.
    for (std::size_t i = cipherLen; i > cipherLen - kAesBlock; --i) {
        if (pucOut[i - 1] == kPadByte) {
            plainLen = i - 1;
            break;
        }
    }
    wipe(pucOut + plainLen, cipherLen - plainLen);
    *puiOutLen = static_cast<u32>(plainLen);
    return 0;
}
}
