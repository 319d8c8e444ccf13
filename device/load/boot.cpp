// Boot-loader commands, their external-port twins, the boot handshake and the firmware download.
#include <cstring>

#include "common/crypto/des_core.h"
#include "common/crypto/wipe.h"
#include "link/port/tunnel.h"
#include "load/commands.h"
#include "platform/platform.h"
#include "tarvix/link.h"
#include "tarvix/load.h"
#include "tarvix/util.h"
#include "tarvix_settings.h"

namespace load {
namespace {

// Puts the SP into its boot loader, proves both ends hold the handshake keys and downloads
// firmware in blocks. A command goes through an Exchange function, either direct or through the
// external port, and command() turns the status byte into the load family's result. The handshake
// runs its own two exchanges over the same function type, so one implementation serves both
// routes. A download needs a fixed order: jump, load type, size, data, check.
constexpr std::size_t kBootKey = 16;
constexpr std::size_t kChallenge = 8;
// Positive, unlike the negative results of a failed exchange, so a caller must test for non-zero,
// as DeviceJuntoApp does, and not just for a value below 0.
constexpr s32 kEchoMismatch = 254;
constexpr u8 kChallengeLimit = 255;  // challenge bytes stay below this (0 to 254)

// The handshake keys are build settings of 32 hexadecimal digits.
constexpr char kBootKey1Hex[] = TARVIX_SETTING_BOOT_KEY_1;
constexpr char kBootKey2Hex[] = TARVIX_SETTING_BOOT_KEY_2;
// sizeof counts the closing zero of the string, so 16 key bytes need 2 * 16 + 1 = 33.
static_assert(sizeof kBootKey1Hex == 2 * kBootKey + 1, "boot key 1 setting is 16 bytes of hexadecimal text");
static_assert(sizeof kBootKey2Hex == 2 * kBootKey + 1, "boot key 2 setting is 16 bytes of hexadecimal text");

// Packs two digits into a byte, so "3A" becomes 0x3A. The count passed is 32 digits, which leaves
// the closing zero out.
void bootKey(const char* hex, u8 out[kBootKey]) {
    sdkAscToBcd(reinterpret_cast<const u8*>(hex), static_cast<s32>(2 * kBootKey), out);
}

// Challenge bytes from the OS generator; 255 is redrawn so the bytes stay 0 to 254 without bias.
bool challenge(u8 out[kChallenge]) {
    std::size_t have = 0;
    while (have < kChallenge) {
        u8 pool[kChallenge];
        if (!platform::randomBytes(pool, sizeof pool)) return false;
        // A pool holding one 255 yields seven bytes; the loop then draws a second pool, takes its
        // first usable byte and ignores the rest.
        for (std::size_t i = 0; i < sizeof pool && have < kChallenge; ++i) {
            if (pool[i] < kChallengeLimit) out[have++] = pool[i];
        }
    }
    return true;
}

// Gathers the differences of all n bytes with no early exit, so the time taken does not tell where
// the first mismatch lies.
bool sameBytes(const u8* a, const u8* b, std::size_t n) {
    u8 diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<u8>(a[i] ^ b[i]);
    return diff == 0;
}

// Both keys sit in one object so that a single WipeOnExit clears them on every return from
// shakeHand.
struct Keys {
    u8 k1[kBootKey];
    u8 k2[kBootKey];
};

}  // namespace

s32 direct(sp::Cmd c, const sp::Request& r, u32 timeoutMs, sp::Response& rsp) {
    return sp::exchange(c, r, timeoutMs, rsp);
}

// A negative n means the exchange itself failed and is returned unmapped, since there is then no
// status byte to read.
s32 command(Exchange x, sp::Cmd c, const sp::Request& r, u32 timeoutMs) {
    sp::Response rsp;
    s32 n = x(c, r, timeoutMs, rsp);
    return n < 0 ? n : processLoadKeySpRet(rsp.status());
}

s32 tunnelled(sp::Cmd c, const sp::Request& r) { return command(sp::tunnel, c, r, sp::kDefaultTimeout); }

// Each side proves its key in turn. R goes out under k1 and must come back in plain, which shows
// the boot loader could undo it; the boot loader's own challenge is then returned under k2.
// timeoutMs applies to each exchange separately.
s32 shakeHand(Exchange x, u32 timeoutMs) {
    Keys keys;
    crypto::WipeOnExit<Keys> wipeKeys(keys);
    bootKey(kBootKey1Hex, keys.k1);
    bootKey(kBootKey2Hex, keys.k2);

    u8 r[kChallenge];
    if (!challenge(r)) return SDK_ERR;
    u8 block[kChallenge];
    crypto::desCryptBlock(keys.k1, kBootKey, true, r, block);

    // The first answer carries no status byte: the echo of R, then the boot loader's challenge.
    sp::Response rsp;
    s32 n = x(cmd::BOOT_SHAKE, sp::req(sp::bytes(block, sizeof block)).secret(), timeoutMs, rsp);
    if (n < 0) return n;
    const u8* echo = rsp.at(0, kChallenge);
    if (echo == nullptr || !sameBytes(echo, r, kChallenge)) return kEchoMismatch;
    const u8* r2 = rsp.at(kChallenge, kChallenge);
    if (r2 == nullptr) return SDK_RECVERR;
    // r2 points into rsp, so it has to be used before the next exchange refills that response.
    crypto::desCryptBlock(keys.k2, kBootKey, true, r2, block);

    n = x(cmd::BOOT_SHAKE, sp::req(sp::bytes(block, sizeof block)).secret(), timeoutMs, rsp);
    crypto::wipe(block, sizeof block);
    if (n < 0) return n;
    return processLoadKeySpRet(rsp.status());
}

}  // namespace load

extern "C" {

TARVIX_API s32 sdkJumpBoot(void) { return load::command(load::direct, cmd::BOOT_JUMP, sp::req(), sp::kDefaultTimeout); }
TARVIX_API s32 sdkLoadType(void) {
    return load::command(load::direct, cmd::BOOT_LOAD_APP, sp::req(), sp::kDefaultTimeout);
}
TARVIX_API s32 sdkLoadFontType(void) {
    return load::command(load::direct, cmd::BOOT_LOAD_FONT, sp::req(), sp::kDefaultTimeout);
}
// The size travels as four big-endian bytes, 0x00012345 as 00 01 23 45, and has its own limit of
// 20 s.
TARVIX_API s32 sdkLoadSize(u32 uiSize) {
    return load::command(load::direct, cmd::BOOT_LOAD_SIZE, sp::req(sp::be32(uiSize)), load::kSizeTimeoutMs);
}
TARVIX_API s32 sdkLoadData(u32 uiLen, const u8* pucData) {
    return load::command(load::direct, cmd::BOOT_LOAD_DATA, sp::req(sp::bytes(pucData, uiLen)), sp::kDefaultTimeout);
}
TARVIX_API s32 sdkCheckData(void) {
    return load::command(load::direct, cmd::BOOT_EXIT, sp::req(), sp::kDefaultTimeout);
}
// Sends the same code as sdkCheckData; here the difference is just the 100 ms limit.
TARVIX_API s32 sdkJumpApp(void) {
    return load::command(load::direct, cmd::BOOT_EXIT, sp::req(), load::kJumpAppTimeoutMs);
}

TARVIX_API s32 DeviceShakeHand(void) { return load::shakeHand(load::direct, sp::kDefaultTimeout); }
// DeviceJuntoApp repeats this up to 20 times while it times out, so a silent SP costs about 20 *
// 50 ms = 1 s.
TARVIX_API s32 DeviceShakeHand_onBoot(void) { return load::shakeHand(load::direct, load::kOnBootTimeoutMs); }

TARVIX_API s32 LoadFirmwareData(u32 uiLen, const u8* pucData) {
    if (uiLen > 0 && pucData == nullptr) return SDK_PARAMERR;
    for (u32 off = 0; off < uiLen; off += load::kBlock) {
        // The last block is the remainder: 2500 bytes go as 1024, 1024 and 452. A size of 0 sends
        // nothing and returns 0.
        const u32 n = uiLen - off < load::kBlock ? uiLen - off : load::kBlock;
        s32 ret = sdkLoadData(n, pucData + off);
        if (ret != 0) return ret;
    }
    return 0;
}

TARVIX_API s32 sdkUpdateFirmware(u32 uiSize, const u8* pucData) {
    // Checked before the jump, so a bad argument does not take the SP out of its application.
    if (uiSize > 0 && pucData == nullptr) return SDK_PARAMERR;
    s32 ret = sdkJumpBoot();
    if (ret != 0) return ret;
    ret = sdkLoadType();
    if (ret != 0) return ret;
    ret = sdkLoadSize(uiSize);
    if (ret != 0) return ret;
    ret = LoadFirmwareData(uiSize, pucData);
    if (ret != 0) return ret;
    return sdkCheckData();
}

TARVIX_API s32 sdkJumpBootT(void) { return load::tunnelled(cmd::BOOT_JUMP, sp::req()); }
TARVIX_API s32 sdkLoadTypeT(void) { return load::tunnelled(cmd::BOOT_LOAD_APP, sp::req()); }
TARVIX_API s32 sdkLoadSizeT(u32 uiSize) { return load::tunnelled(cmd::BOOT_LOAD_SIZE, sp::req(sp::be32(uiSize))); }
TARVIX_API s32 sdkLoadDataT(u32 uiLen, const u8* pucData) {
    return load::tunnelled(cmd::BOOT_LOAD_DATA, sp::req(sp::bytes(pucData, uiLen)));
}
TARVIX_API s32 sdkCheckDataT(void) { return load::tunnelled(cmd::BOOT_EXIT, sp::req()); }

TARVIX_API s32 DeviceShakeHandT(void) {
    // Both handshake exchanges go under one routing.
    sp::PortRoute route;
    if (route.result() != 0) return route.result();
    // portExchange relies on the route held above, whereas tunnel sets up the port for each
    // command by itself.
    return load::shakeHand(sp::portExchange, sp::kDefaultTimeout);
}
}
