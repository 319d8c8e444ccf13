// The device library's four 8-byte DES MACs and their dispatcher sdkMathMac.
#include <cstring>

#include "common/crypto/des_core.h"
#include "common/crypto/wipe.h"
#include "common/lib_copy.h"
#include "tarvix/crypto.h"

namespace {
using crypto::kDesBlock;
// Computes an 8-byte MAC in four ways that share the same block splitting, zero fill and argument
// check. MathMac1 chains every block under the full key, MathMac2 folds the message by XOR and
// encrypts once, MathMac3 chains under the first key part and ends with the full key, and MathMac4
// works on the hex text of the fold. Each builds its schedules for the call and keeps no state
// afterwards. sdkMathMac applies stricter checks and picks the method by index.
constexpr s32 kMacRefused = 1;
constexpr std::size_t kMaxKey = 24;
constexpr s32 kMethodCount = 4;

// The message as 8-byte blocks, the last one zero-filled; an empty message is one zero block.
struct Blocks {
    const u8* data;
    std::size_t len;
    // Rounds up: 8 bytes give 1 block, 9 give 2, 20 give 3.
    std::size_t count() const { return len == 0 ? 1 : (len + kDesBlock - 1) / kDesBlock; }
    void xorInto(std::size_t i, u8* state) const {
        std::size_t off = i * kDesBlock;
        // Stopping at len equals XOR with zero fill: for 20 bytes, block 2 changes only state[0]
        // to state[3].
        for (std::size_t j = 0; j < kDesBlock && off + j < len; ++j) state[j] ^= data[off + j];
    }
};

// Checks the arguments every MAC method shares and builds the full-key schedule.
bool prepare(const u8* data, s32 len, const u8* key, s32 keyLen, const u8* out, crypto::DesKeyed& full) {
    // Null data is allowed when len is 0. Lengths are checked for sign here because they are cast
    // to std::size_t later.
    if (key == nullptr || out == nullptr || len < 0 || (data == nullptr && len > 0) || keyLen < 0) return false;
    return crypto::desKeyed(full, key, std::size_t(keyLen), true);
}

// Folds all blocks into one, so the order of whole blocks does not affect the result.
void xorAll(const Blocks& m, u8* r) {
    std::memset(r, 0, kDesBlock);
    for (std::size_t i = 0; i < m.count(); ++i) m.xorInto(i, r);
}

// Writes 16 characters and no terminating NUL.
void toUpperHex(const u8* in, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < kDesBlock; ++i) {
        out[2 * i] = kDigits[in[i] >> 4];
        out[2 * i + 1] = kDigits[in[i] & 15];
    }
}
}  // namespace

s32 MathMac1(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut) {
    crypto::DesKeyed full;
    crypto::WipeOnExit<crypto::DesKeyed> guard(full);
    if (!prepare(pucData, siLen, pucKey, siKeyLen, pucOut, full)) return kMacRefused;
    Blocks m{pucData, std::size_t(siLen)};
    u8 state[kDesBlock] = {};
    for (std::size_t i = 0; i < m.count(); ++i) {
        // Chaining from a zero state: each block is mixed into the previous cipher output before
        // encryption.
        m.xorInto(i, state);
        crypto::desKeyedBlock(full, state, state);
    }
    std::memcpy(pucOut, state, kDesBlock);
    crypto::wipe(state, sizeof state);
    return 0;
}

s32 MathMac2(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut) {
    crypto::DesKeyed full;
    crypto::WipeOnExit<crypto::DesKeyed> guard(full);
    if (!prepare(pucData, siLen, pucKey, siKeyLen, pucOut, full)) return kMacRefused;
    u8 state[kDesBlock];
    xorAll(Blocks{pucData, std::size_t(siLen)}, state);
    crypto::desKeyedBlock(full, state, pucOut);
    crypto::wipe(state, sizeof state);
    return 0;
}

s32 MathMac3(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut) {
    crypto::DesKeyed full;
    crypto::WipeOnExit<crypto::DesKeyed> guard(full);
    if (!prepare(pucData, siLen, pucKey, siKeyLen, pucOut, full)) return kMacRefused;
    crypto::DesSchedule k1;
    crypto::WipeOnExit<crypto::DesSchedule> guardK1(k1);
    // Uses just the first 8 key bytes, after prepare has ruled out a null key.
    crypto::desSchedule(k1, pucKey, true);
    Blocks m{pucData, std::size_t(siLen)};
    u8 state[kDesBlock] = {};
    m.xorInto(0, state);
    crypto::desBlock(k1, state, state);
    // A message of one block stays at single DES under K1: no final TDEA step.
    std::size_t n = m.count();
    if (m.len > kDesBlock) {
        // Stops before the last block. With 20 bytes, blocks 0 and 1 run under K1 and block 2
        // under the full key.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            m.xorInto(i, state);
            crypto::desBlock(k1, state, state);
        }
        m.xorInto(n - 1, state);
        crypto::desKeyedBlock(full, state, state);
    }
    std::memcpy(pucOut, state, kDesBlock);
    crypto::wipe(state, sizeof state);
    return 0;
}

s32 MathMac4(const u8* pucData, s32 siLen, const u8* pucKey, s32 siKeyLen, u8* pucOut) {
    crypto::DesKeyed full;
    crypto::WipeOnExit<crypto::DesKeyed> guard(full);
    if (!prepare(pucData, siLen, pucKey, siKeyLen, pucOut, full)) return kMacRefused;
    u8 r[kDesBlock];
    char hex[2 * kDesBlock];
    xorAll(Blocks{pucData, std::size_t(siLen)}, r);
    toUpperHex(r, hex);
    crypto::desKeyedBlock(full, reinterpret_cast<const u8*>(hex), r);
    // The first 8 hex characters have been encrypted; the other 8 are mixed in before the second
    // encryption.
    for (std::size_t i = 0; i < kDesBlock; ++i) r[i] ^= u8(hex[kDesBlock + i]);
    crypto::desKeyedBlock(full, r, r);
    toUpperHex(r, hex);
    // The result is ASCII: 8 hex characters showing the first 4 cipher bytes, so 0x1A 0x2B starts
    // it as "1A2B".
    std::memcpy(pucOut, hex, kDesBlock);
    crypto::wipe(r, sizeof r);
    crypto::wipe(hex, sizeof hex);
    return 0;
}

s32 sdkMathMac(const u8* pucData, s32 siLen, u8* pucOut, const u8* pucKey, s32 siKeyLen, s32 siMethod) {
    using MacFn = s32 (*)(const u8*, s32, const u8*, s32, u8*);
    static constexpr MacFn kMethods[kMethodCount] = {MathMac1, MathMac2, MathMac3, MathMac4};
    // Null data is refused here even for length 0, unlike in the methods themselves.
    if (pucData == nullptr || pucOut == nullptr || pucKey == nullptr) return common::kArgErr;
    // Must come before the copy below, since the local key buffer holds 24 bytes.
    if (siKeyLen != 8 && siKeyLen != 16 && siKeyLen != 24) return common::kArgErr;
    if (siMethod < 0 || siMethod >= kMethodCount) return common::kArgErr;
    u8 key[kMaxKey] = {};
    std::memcpy(key, pucKey, std::size_t(siKeyLen));
    // Methods 0 to 3 map to MathMac1 to MathMac4. A negative siLen is caught there, and that
    // refusal becomes kArgErr.
    s32 ret = kMethods[siMethod](pucData, siLen, key, siKeyLen, pucOut);
    crypto::wipe(key, sizeof key);
    return ret == 0 ? 0 : common::kArgErr;
}
