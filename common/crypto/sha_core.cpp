// SHA-1 and SHA-256 (FIPS 180): the processor's hash instructions where it has them, else
// unrolled compression over a rolling 16-word schedule.
#include "common/crypto/sha_core.h"

#include <cstring>
#include <utility>

#include "common/crypto/bytes.h"
#include "common/crypto/sha_hw.h"
#include "common/crypto/wipe.h"

namespace crypto {
namespace {
using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Computes SHA-1 and SHA-256 digests of whole messages and compresses single blocks for callers
// that keep their own state. finish hands the full blocks and then the padded tail to a compress
// function, which tries the hardware path and otherwise loads sixteen big-endian words per block
// and runs the unrolled rounds. The state h carries over from block to block, so blocks must come
// in message order. The rounds overwrite w, so it is loaded afresh for each block.
inline u32 rol(u32 v, int n) { return (v << n) | (v >> (32 - n)); }
// As in rol, n must be 1 to 31, since 0 would shift by the full 32 bits.
inline u32 ror(u32 v, int n) { return (v >> n) | (v << (32 - n)); }

// The schedule expansion with the one-bit rotation that makes it SHA-1, not SHA-0.
inline u32 sha1Next(u32* w, int t) {
    // Modulo 16 these are the words 3, 8, 14 and 16 back: t = 16 reads 13, 8, 2 and 0, then
    // replaces word 0, the oldest.
    u32 v = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
}

template <int T>
inline void sha1Round(u32& a, u32& b, u32& c, u32& d, u32& e, u32* w) {
    u32 x = T < 16 ? w[T] : sha1Next(w, T);
    u32 f, k;
    if constexpr (T < 20) {
        // Takes c where b has a 1 bit and d elsewhere.
        f = d ^ (b & (c ^ d));
        k = 0x5A827999;
    } else if constexpr (T < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
    } else if constexpr (T < 60) {
        // The majority of the three bits.
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDC;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    // The new first variable is built in e, so the next round must be called with the names
    // shifted by one place.
    e += rol(a, 5) + f + k + x;
    b = rol(b, 30);
}

// Five rounds with the variables renamed instead of moved.
template <int T>
inline void sha1Five(u32& a, u32& b, u32& c, u32& d, u32& e, u32* w) {
    // After five rounds the names are back in their starting places, so groups can be chained
    // unchanged.
    sha1Round<T>(a, b, c, d, e, w);
    sha1Round<T + 1>(e, a, b, c, d, w);
    sha1Round<T + 2>(d, e, a, b, c, w);
    sha1Round<T + 3>(c, d, e, a, b, w);
    sha1Round<T + 4>(b, c, d, e, a, w);
}

// The comma fold runs left to right, which the rolling schedule depends on; sixteen groups of five
// make 80 rounds.
template <int... T>
inline void sha1All(u32& a, u32& b, u32& c, u32& d, u32& e, u32* w, std::integer_sequence<int, T...>) {
    (sha1Five<T * 5>(a, b, c, d, e, w), ...);
}

inline void sha1Block(u32* h, u32* w) {
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    sha1All(a, b, c, d, e, w, std::make_integer_sequence<int, 16>{});
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

template <int T>
inline void sha256Round(u32 a, u32 b, u32 c, u32& d, u32 e, u32 f, u32 g, u32& h, u32* w) {
    u32 x;
    if constexpr (T < 16) {
        x = w[T];
    } else {
        u32 w15 = w[(T + 1) & 15], w2 = w[(T + 14) & 15];
        u32 s0 = ror(w15, 7) ^ ror(w15, 18) ^ (w15 >> 3);
        u32 s1 = ror(w2, 17) ^ ror(w2, 19) ^ (w2 >> 10);
        // Round 16 adds words 0, 1, 9 and 14, the last two being 7 and 2 back, and stores the sum
        // over word 0.
        x = w[T & 15] += s0 + s1 + w[(T + 9) & 15];
    }
    u32 t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + (g ^ (e & (f ^ g))) + kSha256K[T] + x;
    u32 t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) | (c & (a | b)));
    // Only d and h change; sha256Eight shifts the arguments by one place per round instead of
    // moving values.
    d += t1;
    h = t1 + t2;
}

template <int T>
inline void sha256Eight(u32* s, u32* w) {
    sha256Round<T>(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], w);
    sha256Round<T + 1>(s[7], s[0], s[1], s[2], s[3], s[4], s[5], s[6], w);
    sha256Round<T + 2>(s[6], s[7], s[0], s[1], s[2], s[3], s[4], s[5], w);
    sha256Round<T + 3>(s[5], s[6], s[7], s[0], s[1], s[2], s[3], s[4], w);
    sha256Round<T + 4>(s[4], s[5], s[6], s[7], s[0], s[1], s[2], s[3], w);
    sha256Round<T + 5>(s[3], s[4], s[5], s[6], s[7], s[0], s[1], s[2], w);
    sha256Round<T + 6>(s[2], s[3], s[4], s[5], s[6], s[7], s[0], s[1], w);
    sha256Round<T + 7>(s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[0], w);
}

template <int... T>
inline void sha256All(u32* s, u32* w, std::integer_sequence<int, T...>) {
    (sha256Eight<T * 8>(s, w), ...);
}

// Pads into one or two final blocks: 0x80, zeros, the bit count big-endian.
template <typename Compress>
void finish(const u8* data, std::size_t len, Compress compress) {
    std::size_t whole = len / kShaBlock;
    if (whole > 0) compress(data, whole);
    u8 tail[2 * kShaBlock] = {};
    std::size_t rest = len % kShaBlock;
    // For an empty message nothing is copied, so data may then be null.
    if (rest > 0) std::memcpy(tail, data + whole * kShaBlock, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte length must both fit: 55 leftover bytes fill one block exactly,
    // 56 need a second.
    std::size_t tailBlocks = rest < kShaBlock - 8 ? 1 : 2;
    storeBe64(tail + tailBlocks * kShaBlock - 8, std::uint64_t(len) * 8);
    compress(tail, tailBlocks);
    wipe(tail, sizeof tail);
}
}  // namespace

void sha1CompressWords(u32 h[5], const u32 words[16]) {
    u32 w[16];
    // The rounds overwrite their schedule, so they work on a copy and the caller's words stay
    // intact.
    std::memcpy(w, words, sizeof w);
    sha1Block(h, w);
    wipe(w, sizeof w);
}

void sha1Compress(u32 h[5], const u8* block, std::size_t blocks) {
    // A true result ends the call, so the hardware path must have taken in all the blocks by then.
    if (sha1Hardware(h, block, blocks)) return;
    u32 w[16];
    for (std::size_t n = 0; n < blocks; ++n, block += kShaBlock) {
        for (int i = 0; i < 16; ++i) w[i] = loadBe32(block + 4 * i);
        sha1Block(h, w);
    }
    wipe(w, sizeof w);
}

void sha256Compress(u32 h[8], const u8* block, std::size_t blocks) {
    if (sha256Hardware(h, block, blocks)) return;
    u32 w[16];
    for (std::size_t n = 0; n < blocks; ++n, block += kShaBlock) {
        for (int i = 0; i < 16; ++i) w[i] = loadBe32(block + 4 * i);
        u32 s[8];
        // The rounds run on a copy because the old state is added back afterwards.
        std::memcpy(s, h, sizeof s);
        sha256All(s, w, std::make_integer_sequence<int, 8>{});
        for (int i = 0; i < 8; ++i) h[i] += s[i];
    }
    wipe(w, sizeof w);
}

void sha1(const u8* data, std::size_t len, u8 out[kSha1Digest]) {
    u32 h[5];
    std::memcpy(h, kSha1Init, sizeof h);
    finish(data, len, [&](const u8* b, std::size_t n) { sha1Compress(h, b, n); });
    for (int i = 0; i < 5; ++i) storeBe32(out + 4 * i, h[i]);
    wipe(h, sizeof h);
}

void sha256(const u8* data, std::size_t len, u8 out[kSha256Digest]) {
    u32 h[8];
    std::memcpy(h, kSha256Init, sizeof h);
    finish(data, len, [&](const u8* b, std::size_t n) { sha256Compress(h, b, n); });
    for (int i = 0; i < 8; ++i) storeBe32(out + 4 * i, h[i]);
    wipe(h, sizeof h);
}

}  // namespace crypto
