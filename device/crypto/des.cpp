// The device library's DES entry points: block, TDEA, cached schedule and sdkMathDes.
#include <cstring>

#include "common/crypto/des_core.h"
#include "common/crypto/wipe.h"
#include "common/lib_copy.h"
#include "tarvix/crypto.h"

namespace {
using crypto::desCryptInPlace;
using crypto::kDesBlock;
using crypto::kDesKey;
}  // namespace

namespace {
// Offers DES on single blocks and short runs, with the cipher itself left to the shared core. Most
// entry points build their schedule for each call, while des() keeps one process-wide schedule and
// rebuilds it when key or direction changes. Direction codes differ: ucFlag, and siMode in Tdes,
// select encryption with 1, whereas sdkMathDes uses 0.
constexpr int kModeEncrypt = 0;
constexpr int kModeDecrypt = 1;
constexpr s32 kTdesMaxBlocks = 128;

// The cache of des(): one schedule, the key and direction it was built for.
struct DesCache {
    crypto::DesSchedule schedule;
    u8 key[kDesKey];
    bool encrypt;
};
DesCache gDesCache;
bool gDesCacheReady = false;

// Sets key, direction and schedule together, because des() trusts the first two to describe the
// third.
void desCacheReset() {
    std::memset(gDesCache.key, 0, sizeof gDesCache.key);
    gDesCache.encrypt = true;
    crypto::desSchedule(gDesCache.schedule, gDesCache.key, true);
    gDesCacheReady = true;
}
}  // namespace

void desdata(u8* pucData, const u8* pucKey, u8 ucFlag) { desCryptInPlace(pucData, pucKey, kDesKey, ucFlag == 1); }
void DesData16(u8* pucData, const u8* pucKey, u8 ucFlag) { desCryptInPlace(pucData, pucKey, 2 * kDesKey, ucFlag == 1); }
void DesData24(u8* pucData, const u8* pucKey, u8 ucFlag) { desCryptInPlace(pucData, pucKey, 3 * kDesKey, ucFlag == 1); }

void MacDes(u8* pucData, const u8* pucKey, s32 siKeyLen) {
    if (siKeyLen < 0) return;
    desCryptInPlace(pucData, pucKey, std::size_t(siKeyLen), true);
}

// Optional before des(), which resets the cache itself on first use. Success is 1 here, not 0.
s32 s_DesInit(void) {
    desCacheReset();
    return 1;
}

void des(const u8* pucIn, u8* pucOut, const u8* pucKey, u8 ucFlag) {
    if (pucIn == nullptr || pucOut == nullptr || pucKey == nullptr) return;
    bool encrypt = ucFlag == 1;
    // Must precede the comparison: until a schedule has been built, a match with the stored key
    // would prove nothing.
    if (!gDesCacheReady) desCacheReset();
    if (encrypt != gDesCache.encrypt || std::memcmp(pucKey, gDesCache.key, kDesKey) != 0) {
        std::memcpy(gDesCache.key, pucKey, kDesKey);
        gDesCache.encrypt = encrypt;
        crypto::desSchedule(gDesCache.schedule, pucKey, encrypt);
    }
    crypto::desBlock(gDesCache.schedule, pucIn, pucOut);
}

// Reads 16 key bytes and treats each block independently, without chaining. Zero blocks succeed
// and write nothing; 128 blocks, or 1024 bytes, is the limit.
s32 Tdes(const u8* pucIn, u8* pucOut, const u8* pucKey, s32 siMode, s32 siBlocks) {
    if (pucIn == nullptr || pucOut == nullptr || pucKey == nullptr || siBlocks < 0 || siBlocks > kTdesMaxBlocks) {
        return common::kArgErr;
    }
    // Same result as des() three times per block (K1, K2 reversed, K1), with
    // the schedules built once per call instead of three times per block.
    crypto::DesKeyed k;
    crypto::WipeOnExit<crypto::DesKeyed> guard(k);
    crypto::desKeyed(k, pucKey, 2 * kDesKey, siMode == 1);
    for (s32 i = 0; i < siBlocks; ++i) {
        crypto::desKeyedBlock(k, pucIn + i * kDesBlock, pucOut + i * kDesBlock);
    }
    return 0;
}

s32 sdkMathDes(const u8* pucIn, u8* pucOut, const u8* pucKey, s32 siKeyLen, s32 siMode) {
    if (pucIn == nullptr || pucOut == nullptr || pucKey == nullptr) return common::kArgErr;
    if (siMode != kModeEncrypt && siMode != kModeDecrypt) return common::kArgErr;
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (siKeyLen < 0 || !crypto::desCryptBlock(pucKey, std::size_t(siKeyLen), siMode == kModeEncrypt, pucIn, pucOut)) {
        return common::kArgErr;
    }
    return 0;
}
