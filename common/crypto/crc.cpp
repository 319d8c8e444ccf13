// CRC-16 (polynomial 0x1021, MSB first) sixteen bytes a step and reflected CRC-32 eight, on tables
// built at compile time; each library's copy has its own.
#include "common/crypto/crc_core.h"

namespace crypto {
namespace {
constexpr u16 kCrc16Poly = 0x1021;
constexpr u32 kCrc32Poly = 0xEDB88320;
constexpr int kSlices = 8;
constexpr int kSlices16 = 16;

struct CrcTables {
    u16 crc16[kSlices16][256];  // as for crc32: slice k, the byte's effect k bytes before the end
    u32 crc32[kSlices][256];    // slice k: the byte's effect k bytes before the end of an 8-byte run
};

constexpr CrcTables makeTables() {
    CrcTables t{};
    for (u32 i = 0; i < 256; ++i) {
        u16 c16 = u16(i << 8);
        u32 c32 = i;
        for (int b = 0; b < 8; ++b) {
            c16 = u16((c16 & 0x8000) ? (c16 << 1) ^ kCrc16Poly : c16 << 1);
            c32 = (c32 & 1) ? (c32 >> 1) ^ kCrc32Poly : c32 >> 1;
        }
        t.crc16[0][i] = c16;
        t.crc32[0][i] = c32;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (int i = 0; i < 256; ++i) {
            u32 prev = t.crc32[k - 1][i];
            t.crc32[k][i] = (prev >> 8) ^ t.crc32[0][prev & 255];
        }
    }
    for (int k = 1; k < kSlices16; ++k) {
        for (int i = 0; i < 256; ++i) {
            u16 prev16 = t.crc16[k - 1][i];
            t.crc16[k][i] = u16((prev16 << 8) ^ t.crc16[0][prev16 >> 8]);
        }
    }
    return t;
}
constexpr CrcTables kT = makeTables();
}  // namespace

s32 crc16(const u8* data, u32 len, u16 init) {
    if (data == nullptr) return 0;
    // Sixteen bytes a step: the running value meets only the first two, so the sixteen
    // lookups do not wait on each other (the stored records run to nearly a kilobyte).
    u16 crc = init;
    const auto& t = kT.crc16;
    for (; len >= 16; len -= 16, data += 16) {
        const u16 a = u16(t[15][(crc >> 8) ^ data[0]] ^ t[14][(crc & 255) ^ data[1]] ^ t[13][data[2]] ^ t[12][data[3]] ^
                          t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]]);
        const u16 b = u16(t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^ t[3][data[12]] ^
                          t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]]);
        crc = u16(a ^ b);
    }
    for (; len >= 8; len -= 8, data += 8) {
        crc = u16(t[7][(crc >> 8) ^ data[0]] ^ t[6][(crc & 255) ^ data[1]] ^ t[5][data[2]] ^ t[4][data[3]] ^
                  t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    }
    for (; len > 0; --len) crc = u16((crc << 8) ^ t[0][((crc >> 8) ^ *data++) & 255]);
    return crc;
}

u32 crc32(const u8* data, u32 len, u32 previous) {
    if (data == nullptr) return 0;
    u32 crc = ~previous;
    const auto& t = kT.crc32;
    for (; len >= 8; len -= 8, data += 8) {
        u32 lo = crc ^ (u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24);
        crc = t[7][lo & 255] ^ t[6][(lo >> 8) & 255] ^ t[5][(lo >> 16) & 255] ^ t[4][lo >> 24] ^ t[3][data[4]] ^
              t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; len > 0; --len) crc = (crc >> 8) ^ t[0][(crc ^ *data++) & 255];
    return ~crc;
}

}  // namespace crypto
