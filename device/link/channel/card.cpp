// Card commands through the open channel: wrapped on the way to the card, answers unwrapped in
// the caller's buffer, the plain data held only until it has been copied out.
#include <cstring>

#include "common/crypto/wipe.h"
#include "link/channel/channel.h"
#include "tarvix/debug.h"
#include "tarvix/scp03.h"

namespace channel {
namespace {
constexpr s32 kWrapRefused = 2;  // the code the channel gives a command it cannot wrap
constexpr std::size_t kSw = 2;

u8 gUnwrapped[sp::kMsgBuf];  // a card answer is at most a body
}  // namespace

sp::Buffer unwrappedAnswer() { return sp::Buffer{gUnwrapped, sizeof gUnwrapped}; }

s32 wrapCommand(const u8* apdu, u32 len, u8* out, u32* outLen) {
    s32 ret = len + kWrapGrowth <= kWrapBuf ? WrapAPDU(apdu, len, out, outLen) : kWrapRefused;
    if (ret != 0) sdkDebug("WrapAPDU ERROR");
    return ret;
}

s32 unwrapAnswer(u8* rsp, s32* len) {
    u8* plain = gUnwrapped;
    crypto::WipeOnExit<decltype(gUnwrapped)> wipePlain(gUnwrapped);
    u32 plainLen = 0;
    s32 ret = *len >= static_cast<s32>(kSw)
                  ? UnwrapResp(rsp, static_cast<u32>(*len) - kSw, rsp[*len - 2], rsp[*len - 1], plain, &plainLen)
                  : kWrapRefused;
    if (ret != 0) {
        sdkDebug("UnwrapResp ERROR");
        return ret;
    }
    const u8 sw1 = rsp[*len - 2], sw2 = rsp[*len - 1];
    std::memcpy(rsp, plain, plainLen);
    rsp[plainLen] = sw1;
    rsp[plainLen + 1] = sw2;
    *len = static_cast<s32>(plainLen + kSw);
    return 0;
}

}  // namespace channel
