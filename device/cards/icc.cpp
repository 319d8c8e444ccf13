// Contact IC card (class 0x01): power, presence, reset and APDU exchange through the SP, and
// the T variants through the external port.
#include "tarvix/icc.h"

#include <cstring>

#include "cards/commands.h"
#include "cards/response.h"
#include "common/crypto/wipe.h"
#include "link/channel/channel.h"
#include "link/port/tunnel.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

// The public response size is the link's body buffer.
static_assert(SDK_ICC_RSP_MAX == sp::kMsgBuf);

namespace cards {
namespace {

constexpr u32 kResetTimeoutMs = 3000;
constexpr u32 kApduTimeoutMs = 5000;
constexpr u32 kLongApduTimeoutMs = 60000;
// Commands beginning FF C2 01 are the reader's own long-running ones.
constexpr u8 kLongApduPrefix[] = {0xFF, 0xC2, 0x01};

u32 apduTimeout(const u8* apdu, u32 len) {
    return len >= sizeof kLongApduPrefix && std::memcmp(apdu, kLongApduPrefix, sizeof kLongApduPrefix) == 0
               ? kLongApduTimeoutMs
               : kApduTimeoutMs;
}

bool apduArgsOk(const u8* send, u32 sendLen, const u8* recv, const s32* recvLen) {
    return (send != nullptr || sendLen == 0) && recv != nullptr && recvLen != nullptr && sendLen <= SDK_ICC_APDU_MAX;
}

// `plain` is the caller's command; it decides even when the frame carries its wrapped form.
sp::Request apduRequest(u8 slot, const u8* apdu, u32 len, const u8* plain, u32 plainLen) {
    sp::Request r = sp::req(slot, sp::be16(static_cast<std::uint16_t>(len)), sp::bytes(apdu, len));
    if (carriesPin(plain, plainLen)) r.secret();
    return r;
}

// Extended and T resets: the ATR is copied whatever the status, then the status decides.
s32 resetAnswerAnyStatus(const sp::Response& rsp, s32* atrLen, u8* atr) {
    copyResetAnswer(rsp, atr, SDK_ICC_ATR_EXT_MAX, atrLen);
    return processIcSpRet(rsp.status());
}

s32 tunnelCall(sp::Cmd c, const sp::Request& r) {
    sp::Response rsp;
    s32 n = sp::tunnel(c, r, sp::kDefaultTimeout, rsp);
    return n < 0 ? n : processIcSpRet(rsp.status());
}

s32 tunnelReset(sp::Cmd c, const sp::Request& r, s32* atrLen, u8* atr) {
    if (atrLen == nullptr || atr == nullptr) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::tunnel(c, r, sp::kDefaultTimeout, rsp);
    return n < 0 ? n : resetAnswerAnyStatus(rsp, atrLen, atr);
}

}  // namespace
}  // namespace cards

extern "C" {

// The family's status mapping.
TARVIX_API s32 processIcSpRet(u8 ucStatus) { return sp::mapStatus(SDK_ICCERR_BASE, ucStatus); }

TARVIX_API s32 sdkIccPowerOn(u8 ucSlot) {
    return sp::call(cmd::ICC_POWER_ON, sp::req(ucSlot), sp::kDefaultTimeout, processIcSpRet);
}

TARVIX_API s32 sdkIccPowerDown(u8 ucSlot) {
    return sp::call(cmd::ICC_POWER_DOWN, sp::req(ucSlot), sp::kDefaultTimeout, processIcSpRet);
}

TARVIX_API s32 sdkIccGetStatus(u8 ucSlot) {
    return sp::call(cmd::ICC_STATUS, sp::req(ucSlot), sp::kDefaultTimeout, processIcSpRet);
}

TARVIX_API s32 sdkIccReset(u8 ucSlot, s32* psiAtrLen, u8* pucAtr) {
    if (psiAtrLen == nullptr || pucAtr == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::ICC_RESET, sp::req(ucSlot), cards::kResetTimeoutMs, processIcSpRet,
                    sp::onSuccess([=](const sp::Response& r) {
                        return cards::copyResetAnswer(r, pucAtr, SDK_ICC_ATR_MAX, psiAtrLen);
                    }));
}

TARVIX_API s32 sdkIccResetExt(u8 ucSlot, u8 ucOpt1, u8 ucOpt2, s32* psiAtrLen, u8* pucAtr) {
    if (psiAtrLen == nullptr || pucAtr == nullptr) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::exchange(cmd::ICC_RESET_EXT, sp::req(ucSlot, ucOpt1, ucOpt2), cards::kResetTimeoutMs, rsp);
    return n < 0 ? n : cards::resetAnswerAnyStatus(rsp, psiAtrLen, pucAtr);
}

TARVIX_API s32 sdkIccExchangeAPDU(u8 ucSlot, const u8* pucSend, u32 uiSendLen, u8* pucRecv, s32* psiRecvLen) {
    if (!cards::apduArgsOk(pucSend, uiSendLen, pucRecv, psiRecvLen)) return SDK_PARAMERR;
    // The timeout follows the caller's plain command, not its wrapped form.
    u32 timeout = cards::apduTimeout(pucSend, uiSendLen);
    const u8* apdu = pucSend;
    u32 apduLen = uiSendLen;
    // The channel's counters move with every wrapped command: wrapping, exchange and unwrapping are
    // one step, so another thread's command cannot come between them.
    sp::LinkHold oneAtATime;
    const bool secure = channel::isOpen();
    u8 wrapped[channel::kWrapBuf];
    if (secure) {
        s32 ret = channel::wrapCommand(pucSend, uiSendLen, wrapped, &apduLen);
        if (ret != 0) return ret;
        apdu = wrapped;
    }
    sp::Response rsp;
    s32 n = sp::exchange(cmd::ICC_APDU, cards::apduRequest(ucSlot, apdu, apduLen, pucSend, uiSendLen), timeout, rsp);
    if (n < 0) {
        sdkDebug("sdkIccExchangeAPDU ERROR");
        return n;
    }
    // The status byte is looked at last: whatever it says, the response has been copied
    // (and unwrapped) first.
    s32 ret = cards::copyApduResponse(rsp, pucRecv, SDK_ICC_RSP_MAX, psiRecvLen);
    if (ret == 0 && secure) ret = channel::unwrapAnswer(pucRecv, psiRecvLen);
    return ret != 0 ? ret : processIcSpRet(rsp.status());
}

TARVIX_API s32 sdkIccGetStatusT(u8 ucSlot) { return cards::tunnelCall(cmd::ICC_STATUS, sp::req(ucSlot)); }

TARVIX_API s32 sdkIccPowerDownT(u8 ucSlot) { return cards::tunnelCall(cmd::ICC_POWER_DOWN, sp::req(ucSlot)); }

TARVIX_API s32 sdkIccResetT(u8 ucSlot, s32* psiAtrLen, u8* pucAtr) {
    return cards::tunnelReset(cmd::ICC_RESET, sp::req(ucSlot), psiAtrLen, pucAtr);
}

TARVIX_API s32 sdkIccResetExtT(u8 ucSlot, u8 ucOpt1, u8 ucOpt2, s32* psiAtrLen, u8* pucAtr) {
    return cards::tunnelReset(cmd::ICC_RESET_EXT_T, sp::req(ucSlot, ucOpt1, ucOpt2), psiAtrLen, pucAtr);
}

TARVIX_API s32 sdkIccExchangeAPDUT(u8 ucSlot, const u8* pucSend, u32 uiSendLen, u8* pucRecv, s32* psiRecvLen) {
    if (!cards::apduArgsOk(pucSend, uiSendLen, pucRecv, psiRecvLen)) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::tunnel(cmd::ICC_APDU, cards::apduRequest(ucSlot, pucSend, uiSendLen, pucSend, uiSendLen),
                       sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    s32 ret = cards::copyApduResponse(rsp, pucRecv, SDK_ICC_RSP_MAX, psiRecvLen);
    if (ret == 0 && !cards::carriesPin(pucSend, uiSendLen)) sdkDebugHexMsg("pucRecv", pucRecv, *psiRecvLen);
    return ret != 0 ? ret : processIcSpRet(rsp.status());
}
}
