// DES core: round tables folded from the S-boxes and P at compile time, the
// halves kept rotated by one bit so that the E expansion is two word reads.
#include "common/crypto/des_core.h"

#include <array>

#include "common/crypto/bytes.h"
#include "common/crypto/wipe.h"

namespace crypto {
namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Runs single and three-stage DES on 8-byte blocks with lookup tables that makeTables derives from
// the bit tables below. A key passes through PC1, the 28-bit rotations and PC2 into a DesSchedule,
// whose word layout is the one feistel reads. A block passes through the initial permutation,
// sixteen rounds per schedule and the final permutation, its halves rotated right by one bit in
// between. desKeyed has to fill a DesKeyed before desKeyedBlock uses it; desCryptBlock does both
// for one block.
constexpr u8 kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                        14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                        27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
constexpr u8 kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr u8 kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                         35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                         46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr u8 kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                         26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                         51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr u8 kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr u8 kSbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2, 8, 4, 6,  15, 11, 1, 10, 9,  3,  14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7,  4,  12, 5, 6, 11, 0, 14, 9, 2, 7,
     11, 4, 1, 9, 12, 14, 2,  0, 6,  10, 13, 15, 3, 5, 8,  2, 1, 14, 7,  4, 10, 8, 13, 15, 12, 9, 0, 3,  5, 6,  11}};

// Output bit i (1 = most significant) takes input bit table[i - 1].
constexpr u64 permute(u64 in, int inBits, const u8* table, int outBits) {
    u64 out = 0;
    for (int i = 0; i < outBits; ++i) {
        // Table entries count from 1 at the most significant bit: in a 64-bit input, entry 58 is
        // read with a shift of 6, and for i = 0 it lands in bit 63.
        if ((in >> (inBits - table[i])) & 1) out |= u64(1) << (outBits - 1 - i);
    }
    return out;
}
constexpr u32 ror1(u32 v) { return (v >> 1) | (v << 31); }
constexpr u32 rol1(u32 v) { return (v << 1) | (v >> 31); }
// Each half turns on its own; no bit crosses from one to the other.
constexpr u64 rotateHalves(u64 v) { return (u64(ror1(u32(v >> 32))) << 32) | ror1(u32(v)); }
constexpr u64 unrotateHalves(u64 v) { return (u64(rol1(u32(v >> 32))) << 32) | rol1(u32(v)); }

struct Tables {
    // By box and six-bit input: the S-box output already moved through P and rotated, so a round
    // needs only lookups.
    u32 sp[8][64];
    u64 ip[8][256];   // by input byte: the permuted halves, rotated
    u64 fp[8][256];   // by byte of the rotated halves: the output block
    u64 pc1[16][16];  // by key nibble: C (28 bits) then D (28 bits)
    u64 pc2[14][16];  // by C D nibble: even S-box chunks (high word), odd chunks (low word)
};

constexpr Tables makeTables() {
    Tables t{};
    u8 fpTable[64] = {};
    // Inverts the initial permutation: kIp[0] is 58, so fpTable[57] becomes 1 and output bit 58
    // takes back input bit 1.
    for (int i = 0; i < 64; ++i) fpTable[kIp[i] - 1] = u8(i + 1);
    for (int box = 0; box < 8; ++box) {
        for (int x = 0; x < 64; ++x) {
            // The outer two bits choose the row and the middle four the column: x = 37 (100101)
            // gives row 3, column 2, so entry 50, which is 8 in the first box.
            int row = ((x >> 4) & 2) | (x & 1);
            int col = (x >> 1) & 15;
            u64 s = u64(kSbox[box][row * 16 + col]) << (28 - 4 * box);
            t.sp[box][x] = ror1(u32(permute(s, 32, kP, 32)));
        }
    }
    for (int j = 0; j < 8; ++j) {
        for (int v = 0; v < 256; ++v) {
            u64 in = u64(v) << (56 - 8 * j);
            // A permutation moves bits independently, so the result for a whole block is the OR of
            // its eight byte entries.
            t.ip[j][v] = rotateHalves(permute(in, 64, kIp, 64));
            t.fp[j][v] = permute(unrotateHalves(in), 64, fpTable, 64);
        }
    }
    for (int n = 0; n < 16; ++n) {
        // kPc1 names no multiple of 8, so the lowest bit of each key byte, its parity bit, has no
        // effect on the schedule.
        for (int v = 0; v < 16; ++v) t.pc1[n][v] = permute(u64(v) << (60 - 4 * n), 64, kPc1, 56);
    }
    // PC2 output bit j feeds S-box chunk (j - 1) / 6; even chunks go to the
    // high word at the place they are read from R, odd chunks to the low word.
    for (int n = 0; n < 14; ++n) {
        for (int v = 0; v < 16; ++v) {
            u64 k48 = permute(u64(v) << (52 - 4 * n), 56, kPc2, 48);
            u32 even = 0, odd = 0;
            for (int j = 0; j < 48; ++j) {
                if (!((k48 >> (47 - j)) & 1)) continue;
                int chunk = j / 6, offset = j % 6;
                // Bit j = 13 is chunk 2, offset 1, and goes to bit 22 of the even word, inside
                // bits 23 to 18 where feistel looks up box 2.
                u32 bit = u32(1) << (31 - 8 * (chunk / 2) - offset);
                (chunk % 2 == 0 ? even : odd) |= bit;
            }
            t.pc2[n][v] = (u64(even) << 32) | odd;
        }
    }
    return t;
}

constexpr Tables kT = makeTables();

inline u32 feistel(u32 r, u32 kEven, u32 kOdd) {
    u32 e = r ^ kEven;
    // With R rotated right by one, its last bit stands before its first, so the top six bits are
    // E's first chunk (32, 1 to 5) and the other even chunks follow at 8-bit steps. Odd chunks
    // start four bits later, hence the second word.
    u32 o = rotl32(r, 4) ^ kOdd;
    // P gives each box its own four output bits, so the eight entries never overlap and OR can
    // join them.
    return kT.sp[0][e >> 26] | kT.sp[2][(e >> 18) & 63] | kT.sp[4][(e >> 10) & 63] | kT.sp[6][(e >> 2) & 63] |
           kT.sp[1][o >> 26] | kT.sp[3][(o >> 18) & 63] | kT.sp[5][(o >> 10) & 63] | kT.sp[7][(o >> 2) & 63];
}

inline void rounds(u32& l, u32& r, const DesSchedule& s) {
    // Each pass is two rounds and uses four key words. The halves trade roles instead of being
    // swapped, so the order of the two lines matters.
    for (int i = 0; i < 32; i += 4) {
        l ^= feistel(r, s.k[i], s.k[i + 1]);
        r ^= feistel(l, s.k[i + 2], s.k[i + 3]);
    }
    // The last round does not swap; undoing the in-place swap here leaves
    // l, r as the next stage's halves without a final and initial permutation.
    u32 t = l;
    l = r;
    r = t;
}

inline void initialPermutation(const u8* in, u32& l, u32& r) {
    u64 v = kT.ip[0][in[0]] | kT.ip[1][in[1]] | kT.ip[2][in[2]] | kT.ip[3][in[3]] | kT.ip[4][in[4]] | kT.ip[5][in[5]] |
            kT.ip[6][in[6]] | kT.ip[7][in[7]];
    l = u32(v >> 32);
    r = u32(v);
}

inline void finalPermutation(u32 l, u32 r, u8* out) {
    u64 v = kT.fp[0][l >> 24] | kT.fp[1][(l >> 16) & 255] | kT.fp[2][(l >> 8) & 255] | kT.fp[3][l & 255] |
            kT.fp[4][r >> 24] | kT.fp[5][(r >> 16) & 255] | kT.fp[6][(r >> 8) & 255] | kT.fp[7][r & 255];
    storeBe64(out, v);
}

constexpr u32 kHalfMask = (u32(1) << 28) - 1;
// v must already fit in 28 bits, or stray high bits would come back at the bottom. For 0x8000000
// and n = 1 the top bit is masked off above and returns as 1.
inline u32 rotate28(u32 v, int n) { return ((v << n) | (v >> (28 - n))) & kHalfMask; }

}  // namespace

void desSchedule(DesSchedule& s, const u8 key[kDesKey], bool encrypt) {
    u64 cd = 0;
    for (int i = 0; i < 8; ++i) cd |= kT.pc1[2 * i][key[i] >> 4] | kT.pc1[2 * i + 1][key[i] & 15];
    // cd holds 56 bits, C above D, so C starts at bit 28.
    u32 c = u32(cd >> 28) & kHalfMask;
    u32 d = u32(cd) & kHalfMask;
    for (int round = 0; round < 16; ++round) {
        c = rotate28(c, kShifts[round]);
        d = rotate28(d, kShifts[round]);
        u64 k = 0;
        for (int n = 0; n < 7; ++n) {
            // Nibbles are taken from the top down, matching the order in which the pc2 tables were
            // built: 0 to 6 for C, 7 to 13 for D.
            k |= kT.pc2[n][(c >> (24 - 4 * n)) & 15] | kT.pc2[7 + n][(d >> (24 - 4 * n)) & 15];
        }
        // Decryption is the same rounds with the keys reversed: the first round key goes to slot
        // 15, words 30 and 31.
        int slot = encrypt ? round : 15 - round;
        s.k[2 * slot] = u32(k >> 32);
        s.k[2 * slot + 1] = u32(k);
    }
    // The sixteen shifts add up to 28, a full turn, so c and d hold the whole permuted key again
    // at this point and are wiped with cd.
    wipe(&cd, sizeof cd);
    wipe(&c, sizeof c);
    wipe(&d, sizeof d);
}

// The whole input is in l and r before out is written, which is what lets both name the same
// block.
void desBlock(const DesSchedule& s, const u8* in, u8* out) {
    u32 l, r;
    initialPermutation(in, l, r);
    rounds(l, r, s);
    finalPermutation(l, r, out);
}

// s1 is applied first. The direction of a stage lies only in the key order of its schedule, so
// this code serves both encryption and decryption.
void tdesBlock(const DesSchedule& s1, const DesSchedule& s2, const DesSchedule& s3, const u8* in, u8* out) {
    u32 l, r;
    initialPermutation(in, l, r);
    rounds(l, r, s1);
    rounds(l, r, s2);
    rounds(l, r, s3);
    finalPermutation(l, r, out);
}

bool desKeyed(DesKeyed& k, const u8* key, std::size_t keyLen, bool encrypt) {
    switch (keyLen) {
        case kDesKey:
            desSchedule(k.s[0], key, encrypt);
            k.stages = 1;
            return true;
        case 2 * kDesKey:
        case 3 * kDesKey: {
            // Decryption runs the stages in reverse key order: D(K3) E(K2) D(K1).
            const u8* k3 = keyLen == 2 * kDesKey ? key : key + 2 * kDesKey;
            desSchedule(k.s[0], encrypt ? key : k3, encrypt);
            // The middle stage runs against the other two. When all keys are equal, two stages
            // cancel and the result is that of single DES.
            desSchedule(k.s[1], key + kDesKey, !encrypt);
            desSchedule(k.s[2], encrypt ? k3 : key, encrypt);
            k.stages = 3;
            return true;
        }
        default:
            // Zero stages marks k as unusable: desKeyedBlock then does nothing, and the schedules
            // are left as they were.
            k.stages = 0;
            return false;
    }
}

// With a stage count other than 1 or 3, out is not written and the caller gets no sign of it, so
// desKeyed's result has to be checked first.
void desKeyedBlock(const DesKeyed& k, const u8* in, u8* out) {
    if (k.stages == 1) {
        desBlock(k.s[0], in, out);
    } else if (k.stages == 3) {
        tdesBlock(k.s[0], k.s[1], k.s[2], in, out);
    }
}

bool desCryptBlock(const u8* key, std::size_t keyLen, bool encrypt, const u8* in, u8* out) {
    DesKeyed k;
    // Set up before the key is expanded, so it covers the failing return as well.
    WipeOnExit<DesKeyed> guard(k);
    if (!desKeyed(k, key, keyLen, encrypt)) return false;
    desKeyedBlock(k, in, out);
    return true;
}

}  // namespace crypto
