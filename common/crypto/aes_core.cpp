// AES-128 with four round tables per direction, built from GF(2^8) at compile time.
#include "common/crypto/aes_core.h"

#include "common/crypto/bytes.h"

namespace crypto {
namespace {
using u8 = std::uint8_t;
using u32 = std::uint32_t;

constexpr u8 xtime(u8 v) { return u8((v << 1) ^ ((v & 0x80) ? 0x1B : 0)); }
constexpr u8 gmul(u8 a, u8 b) {
    u8 r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}
constexpr u8 rotl8(u8 v, int n) { return u8((v << n) | (v >> (8 - n))); }
constexpr u32 ror(u32 v, int n) { return n == 0 ? v : (v >> n) | (v << (32 - n)); }

struct Tables {
    u8 sbox[256];
    u8 inv[256];
    u32 te[4][256];
    u32 td[4][256];
};

constexpr Tables makeTables() {
    Tables t{};
    // S-box: multiplicative inverse through powers of the generator 3, then the affine map.
    u8 expo[256] = {}, logs[256] = {};
    u8 v = 1;
    for (int i = 0; i < 255; ++i) {
        expo[i] = v;
        logs[v] = u8(i);
        v = u8(v ^ xtime(v));
    }
    for (int x = 0; x < 256; ++x) {
        u8 invx = x == 0 ? 0 : expo[(255 - logs[x]) % 255];
        u8 s = u8(invx ^ rotl8(invx, 1) ^ rotl8(invx, 2) ^ rotl8(invx, 3) ^ rotl8(invx, 4) ^ 0x63);
        t.sbox[x] = s;
        t.inv[s] = u8(x);
    }
    for (int x = 0; x < 256; ++x) {
        u8 s = t.sbox[x], i = t.inv[x];
        u32 e = (u32(gmul(s, 2)) << 24) | (u32(s) << 16) | (u32(s) << 8) | gmul(s, 3);
        u32 d = (u32(gmul(i, 14)) << 24) | (u32(gmul(i, 9)) << 16) | (u32(gmul(i, 13)) << 8) | gmul(i, 11);
        for (int k = 0; k < 4; ++k) {
            t.te[k][x] = ror(e, 8 * k);
            t.td[k][x] = ror(d, 8 * k);
        }
    }
    return t;
}

constexpr Tables kT = makeTables();

inline u32 subWord(u32 w) {
    return (u32(kT.sbox[w >> 24]) << 24) | (u32(kT.sbox[(w >> 16) & 255]) << 16) | (u32(kT.sbox[(w >> 8) & 255]) << 8) |
           kT.sbox[w & 255];
}
inline u32 invMixColumn(u32 w) {
    return kT.td[0][kT.sbox[w >> 24]] ^ kT.td[1][kT.sbox[(w >> 16) & 255]] ^ kT.td[2][kT.sbox[(w >> 8) & 255]] ^
           kT.td[3][kT.sbox[w & 255]];
}
inline u32 b(u32 w, int byte) { return (w >> (24 - 8 * byte)) & 255; }
}  // namespace

void aes128Schedule(Aes128& s, const u8 key[kAes128Key]) {
    constexpr int kWords = 4 * (kAes128Rounds + 1);
    u8 rcon = 1;
    for (int i = 0; i < 4; ++i) s.enc[i] = loadBe32(key + 4 * i);
    for (int i = 4; i < kWords; ++i) {
        u32 w = s.enc[i - 1];
        if (i % 4 == 0) {
            w = subWord(rotl32(w, 8)) ^ (u32(rcon) << 24);
            rcon = xtime(rcon);
        }
        s.enc[i] = s.enc[i - 4] ^ w;
    }
    // Decryption keys in reverse round order, inner ones through InvMixColumns.
    for (int r = 0; r <= kAes128Rounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            u32 w = s.enc[4 * (kAes128Rounds - r) + c];
            s.dec[4 * r + c] = (r == 0 || r == kAes128Rounds) ? w : invMixColumn(w);
        }
    }
}

void aes128Encrypt(const Aes128& s, const u8* in, u8* out) {
    const u32* rk = s.enc;
    u32 s0 = loadBe32(in) ^ rk[0], s1 = loadBe32(in + 4) ^ rk[1], s2 = loadBe32(in + 8) ^ rk[2],
        s3 = loadBe32(in + 12) ^ rk[3];
    for (int r = 1; r < kAes128Rounds; ++r) {
        rk += 4;
        u32 t0 = kT.te[0][b(s0, 0)] ^ kT.te[1][b(s1, 1)] ^ kT.te[2][b(s2, 2)] ^ kT.te[3][b(s3, 3)] ^ rk[0];
        u32 t1 = kT.te[0][b(s1, 0)] ^ kT.te[1][b(s2, 1)] ^ kT.te[2][b(s3, 2)] ^ kT.te[3][b(s0, 3)] ^ rk[1];
        u32 t2 = kT.te[0][b(s2, 0)] ^ kT.te[1][b(s3, 1)] ^ kT.te[2][b(s0, 2)] ^ kT.te[3][b(s1, 3)] ^ rk[2];
        u32 t3 = kT.te[0][b(s3, 0)] ^ kT.te[1][b(s0, 1)] ^ kT.te[2][b(s1, 2)] ^ kT.te[3][b(s2, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [](u32 a, u32 bb, u32 c, u32 d) {
        return (u32(kT.sbox[b(a, 0)]) << 24) | (u32(kT.sbox[b(bb, 1)]) << 16) | (u32(kT.sbox[b(c, 2)]) << 8) |
               kT.sbox[b(d, 3)];
    };
    storeBe32(out, last(s0, s1, s2, s3) ^ rk[0]);
    storeBe32(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    storeBe32(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    storeBe32(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void aes128Decrypt(const Aes128& s, const u8* in, u8* out) {
    const u32* rk = s.dec;
    u32 s0 = loadBe32(in) ^ rk[0], s1 = loadBe32(in + 4) ^ rk[1], s2 = loadBe32(in + 8) ^ rk[2],
        s3 = loadBe32(in + 12) ^ rk[3];
    for (int r = 1; r < kAes128Rounds; ++r) {
        rk += 4;
        u32 t0 = kT.td[0][b(s0, 0)] ^ kT.td[1][b(s3, 1)] ^ kT.td[2][b(s2, 2)] ^ kT.td[3][b(s1, 3)] ^ rk[0];
        u32 t1 = kT.td[0][b(s1, 0)] ^ kT.td[1][b(s0, 1)] ^ kT.td[2][b(s3, 2)] ^ kT.td[3][b(s2, 3)] ^ rk[1];
        u32 t2 = kT.td[0][b(s2, 0)] ^ kT.td[1][b(s1, 1)] ^ kT.td[2][b(s0, 2)] ^ kT.td[3][b(s3, 3)] ^ rk[2];
        u32 t3 = kT.td[0][b(s3, 0)] ^ kT.td[1][b(s2, 1)] ^ kT.td[2][b(s1, 2)] ^ kT.td[3][b(s0, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [](u32 a, u32 bb, u32 c, u32 d) {
        return (u32(kT.inv[b(a, 0)]) << 24) | (u32(kT.inv[b(bb, 1)]) << 16) | (u32(kT.inv[b(c, 2)]) << 8) |
               kT.inv[b(d, 3)];
    };
    storeBe32(out, last(s0, s3, s2, s1) ^ rk[0]);
    storeBe32(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
    storeBe32(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
    storeBe32(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

}  // namespace crypto
