// The secure channel over arbitrary bytes: responses to unwrap (as they came, or enciphered and
// MACed here the way the card does it) and command APDUs to wrap, with buffers exactly as stated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/crypto/aes_core.h"
#include "link/channel/channel.h"
#include "scp03_session.h"
#include "tarvix/scp03.h"

namespace {

constexpr std::size_t kBlock = crypto::kAesBlock;
constexpr std::size_t kRmac = channel::kMac;
constexpr std::size_t kWrapGrowth = 32;
constexpr std::size_t kMaxResponse = 300;  // what the CMAC of one response covers at most

bool macked(u8 sw1, u8 sw2) { return (sw1 == 0x90 && sw2 == 0x00) || sw1 == 0x62 || sw1 == 0x63; }

// The R-MAC the card appends: over the chaining value, the data and the status word.
void rmac(const u8* data, std::size_t n, u8 sw1, u8 sw2, u8 out[kRmac]) {
    u8 in[16 + kMaxResponse + 2];
    std::memcpy(in, channel::session().chain, 16);
    std::memcpy(in + 16, data, n);
    in[16 + n] = sw1;
    in[16 + n + 1] = sw2;
    u8 tag[16];
    if (CMAC(in, static_cast<u32>(16 + n + 2), channel::session().srmac, 0, tag) != 0) abort();
    std::memcpy(out, tag, kRmac);
}

// The card's side of a response: pad with 0x80, CBC under S-ENC from the response ICV, R-MAC.
std::size_t encipher(const u8* plain, std::size_t n, u8 sw1, u8 sw2, u8* out) {
    std::size_t cipherLen = n == 0 ? 0 : (n / kBlock + 1) * kBlock;
    if (cipherLen > 0) {
        std::memcpy(out, plain, n);
        out[n] = 0x80;
        std::memset(out + n + 1, 0, cipherLen - n - 1);
        crypto::Aes128 enc;
        crypto::aes128Schedule(enc, channel::session().senc);
        u8 chain[kBlock] = {0x80};
        chain[12] = static_cast<u8>(channel::session().count >> 24);
        chain[13] = static_cast<u8>(channel::session().count >> 16);
        chain[14] = static_cast<u8>(channel::session().count >> 8);
        chain[15] = static_cast<u8>(channel::session().count);
        crypto::aes128Encrypt(enc, chain, chain);
        for (std::size_t off = 0; off < cipherLen; off += kBlock) {
            for (std::size_t i = 0; i < kBlock; ++i) out[off + i] ^= chain[i];
            crypto::aes128Encrypt(enc, out + off, out + off);
            std::memcpy(chain, out + off, kBlock);
        }
    }
    rmac(out, cipherLen, sw1, sw2, out + cipherLen);
    return cipherLen + kRmac;
}

void unwrapAsCame(const u8* data, std::size_t n, u8 sw1, u8 sw2, bool sign) {
    auto in = std::make_unique<u8[]>(n);
    std::memcpy(in.get(), data, n);
    // With its MAC put right the check passes and the deciphering is reached.
    if (sign && n >= kRmac) rmac(in.get(), n - kRmac, sw1, sw2, in.get() + n - kRmac);
    auto out = std::make_unique<u8[]>(n);
    u32 outLen = 0xFFFFFFFF;
    s32 ret = UnwrapResp(in.get(), static_cast<u32>(n), sw1, sw2, out.get(), &outLen);
    if (ret != 0 && ret != 2 && ret != 3 && ret != 4) abort();
    if (ret != 0 && outLen != 0) abort();
    if (!macked(sw1, sw2) && (ret != 0 || outLen != 0)) abort();
    if (ret == 0 && outLen > (n >= kRmac ? n - kRmac : 0)) abort();
    if (sign && macked(sw1, sw2) && n >= kRmac) {
        const std::size_t cipherLen = n - kRmac;
        if (ret != (cipherLen % kBlock == 0 ? 0 : 4)) abort();
    }
}

void unwrapEnciphered(const u8* plain, std::size_t n, u8 sw1, u8 sw2) {
    if (!macked(sw1, sw2)) sw1 = 0x90, sw2 = 0x00;
    n = n > kMaxResponse - 2 * kBlock ? kMaxResponse - 2 * kBlock : n;
    u8 wire[kMaxResponse];
    const std::size_t len = encipher(plain, n, sw1, sw2, wire);
    auto in = std::make_unique<u8[]>(len);
    std::memcpy(in.get(), wire, len);
    auto out = std::make_unique<u8[]>(len);
    u32 outLen = 0;
    if (UnwrapResp(in.get(), static_cast<u32>(len), sw1, sw2, out.get(), &outLen) != 0) abort();
    // The pad byte is the last non-zero byte, so any data, 0x80 bytes and trailing zeros included, comes back whole.
    if (outLen != n || (n > 0 && std::memcmp(out.get(), plain, n) != 0)) abort();
}

void wrap(const u8* data, std::size_t n) {
    auto in = std::make_unique<u8[]>(n);
    std::memcpy(in.get(), data, n);
    auto out = std::make_unique<u8[]>(n + kWrapGrowth);
    u32 outLen = 0;
    const u32 before = channel::session().count;
    s32 ret = WrapAPDU(in.get(), static_cast<u32>(n), out.get(), &outLen);
    if (ret != 0 && ret != 2) abort();
    if (ret == 0) {
        if (outLen > n + kWrapGrowth || outLen < 4 + 1 + kRmac) abort();
        if (std::memcmp(out.get(), in.get(), 4) != 0 || channel::session().count != before + 1) abort();
    } else if (channel::session().count != before) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Mode, SW1, SW2, the counter's low byte, then the bytes.
    if (size < 4) return 0;
    fuzzscp03::start(1u + data[3]);
    const u8 sw1 = data[1], sw2 = data[2];
    const u8* body = data + 4;
    std::size_t n = size - 4;
    if (n > kMaxResponse - 2) n = kMaxResponse - 2;
    switch (data[0] % 4) {
        case 0:
            unwrapAsCame(body, n, sw1, sw2, false);
            break;
        case 1:
            unwrapAsCame(body, n, sw1, sw2, true);
            break;
        case 2:
            unwrapEnciphered(body, n, sw1, sw2);
            break;
        default:
            wrap(body, size - 4);
            break;
    }
    channel::reset();
    return 0;
}
