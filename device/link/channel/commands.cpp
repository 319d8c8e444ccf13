// The channel's two SP commands (0C 56 INITIALIZE UPDATE, 0C 57 EXTERNAL AUTHENTICATE, mapped
// as the system family maps) and sdkSetSCP03Key, which opens the channel with them.
#include <cstring>

#include "common/crypto/wipe.h"
#include "link/channel/channel.h"
#include "platform/platform.h"
#include "tarvix/link.h"
#include "tarvix/load.h"
#include "tarvix/scp03.h"

namespace {
constexpr std::size_t kPart = 8;
}

extern "C" {

TARVIX_API s32 sdkScp03InitUpdate(const u8* pucHostChallenge, u8* pucCardChallenge, u8* pucCardCryptogram) {
    if (pucHostChallenge == nullptr || pucCardChallenge == nullptr || pucCardCryptogram == nullptr) {
        return SDK_PARAMERR;
    }
    sp::Response rsp;
    s32 n = sp::exchange(cmd::SCP03_INIT_UPDATE, sp::req(sp::bytes(pucHostChallenge, kPart)).secret(),
                         sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    s32 ret = processSysSpRet(rsp.status());
    if (ret != 0) return ret;
    const u8* challenge = rsp.at(1, kPart);
    const u8* cryptogram = rsp.at(1 + kPart, kPart);
    if (challenge == nullptr || cryptogram == nullptr) return SDK_RECVERR;
    std::memcpy(pucCardChallenge, challenge, kPart);
    std::memcpy(pucCardCryptogram, cryptogram, kPart);
    crypto::wipe(rsp.raw(), rsp.length());
    return 0;
}

TARVIX_API s32 sdkScp03extAuth(const u8* pucHostCryptogram, const u8* pucMac) {
    if (pucHostCryptogram == nullptr || pucMac == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::SCP03_EXT_AUTH,
                    sp::req(sp::bytes(pucHostCryptogram, kPart), sp::bytes(pucMac, kPart)).secret(),
                    sp::kDefaultTimeout, processSysSpRet);
}

TARVIX_API s32 sdkSetSCP03Key(const u8* pucEncKey, const u8* pucMacKey) {
    // No card command of another thread goes out, wrapped or plain, while the session changes.
    sp::LinkHold oneAtATime;
    channel::reset();  // a new session replaces the old one, which is closed from here on
    u8 hostChallenge[channel::kChallenge];
    if (!platform::randomBytes(hostChallenge, sizeof hostChallenge)) return SDK_ERR;
    s32 ret = Scp03MutAuth(pucEncKey, pucMacKey, hostChallenge);
    if (ret == 0) channel::setOpen(true);
    return ret;
}
}
