// The exchange path of every card command, the default exchange and random callbacks.
#include "cmd/apdu.h"

#include <sys/time.h>

#include <cstdint>
#include <cstring>

#include "cmd/log_mask.h"
#include "data/params.h"
#include "nalvo/debug.h"
#include "platform/platform.h"
#include "tarvix/icc.h"
#include "tarvix/link.h"
#include "tarvix/rf.h"

namespace emv {
// Carries command APDUs to the card and brings the answers back. Both transceive functions end in
// send, which calls the registered exchange callback; ExchangeApdu has the shape of that callback
// and chooses between the host channel and the two device readers. The answers point into one
// shared buffer, so a body must be used or copied before the next command is sent. GetRand fills a
// buffer with random bytes, and GenRandValue turns bytes from the random callback into a bounded
// number.
bool gContactlessTxn = false;
}

namespace cmd {
namespace {
constexpr std::size_t kSwLen = 2;
constexpr u8 kIccSlot = 0;
u8 gRsp[EMV_APDU_RSP_MAX];
HostExchange gHost = nullptr;
}  // namespace

Apdu::Apdu(u8 cla, u8 ins, u8 p1, u8 p2) {
    buf_[0] = cla;
    buf_[1] = ins;
    buf_[2] = p1;
    buf_[3] = p2;
}

bool Apdu::data(const u8* p, std::size_t n) {
    // Data after Le is refused because le() has already put its zero where Lc belongs. Nothing
    // sets ok_ back to true, so one refusal spoils the object for good.
    if (hasData_ || le_ || n > 255 || (n > 0 && p == nullptr)) {
        ok_ = false;
        return false;
    }
    hasData_ = true;
    // Lc is written even for n = 0. With 7 data bytes, Lc lands at offset 4 and the data at 5 to
    // 11, which leaves n_ at 12, or a len() of 13 once Le is added.
    buf_[n_++] = static_cast<u8>(n);
    if (n > 0) std::memcpy(buf_ + n_, p, n);
    n_ += n;
    return true;
}

namespace {
bool send(const u8* apdu, std::size_t len, bool secret, Answer* out) {
    logCommand(apdu, len, secret);
    if (_gtEmvCallback.EmvCbExchangeApdu == nullptr) return false;
    // Goes in as the capacity of gRsp and comes back as the answer's length. ExchangeApdu does not
    // read the incoming value and applies EMV_APDU_RSP_MAX itself.
    u32 n = sizeof gRsp;
    const s32 r = _gtEmvCallback.EmvCbExchangeApdu(apdu, static_cast<u32>(len), gRsp, &n);
    if (r != 0) {
        sdkPrintfDebug("EmvCbExchangeApdu ret=%d\n", static_cast<int>(r));
        return false;
    }
    // Fewer than two bytes would make n - kSwLen wrap to a huge body length below.
    if (n < kSwLen || n > sizeof gRsp) {
        sdkPrintfDebug("IC Resp LEN : %u refused\n", static_cast<unsigned>(n));
        return false;
    }
    logResponse(gRsp, n);
    if (n - kSwLen > EMV_CMD_BODY_MAX) {
        sdkPrintfDebug("IC Resp body above %d refused\n", EMV_CMD_BODY_MAX);
        return false;
    }
    out->body = gRsp;
    out->bodyLen = n - kSwLen;
    out->sw1 = gRsp[n - 2];
    out->sw2 = gRsp[n - 1];
    return true;
}

u32 elapsedMs(std::uint64_t fromUs) {
    struct timeval now {};
    platform::wallClock(&now);
    const std::uint64_t us =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec);
    return static_cast<u32>((us - fromUs) / 1000u);
}
std::uint64_t nowUs() {
    struct timeval now {};
    platform::wallClock(&now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec);
}
}  // namespace

bool transceiveRaw(const u8* apdu, std::size_t len, Answer* out) { return send(apdu, len, false, out); }

// A badly built command is not sent, and its caller cannot tell this from a failed exchange.
bool transceive(const Apdu& apdu, Answer* out) {
    if (!apdu.ok()) return false;
    return send(apdu.bytes(), apdu.len(), apdu.secrecy() == Secret::Data, out);
}

// No capacity is passed, so body needs room for EMV_CMD_BODY_MAX bytes. The length is written even
// when it is zero.
void deliver(const Answer& a, u32* bodyLen, u8* body, u8* sw) {
    if (bodyLen != nullptr) *bodyLen = static_cast<u32>(a.bodyLen);
    if (body != nullptr && a.bodyLen > 0) std::memcpy(body, a.body, a.bodyLen);
    if (sw != nullptr) {
        sw[0] = a.sw1;
        sw[1] = a.sw2;
    }
}

std::size_t skipPadding(const u8* p, std::size_t len) {
    std::size_t at = 0;
    while (at < len && (p[at] == 0x00 || p[at] == 0xFF)) ++at;
    return at;
}

void setHostExchange(HostExchange fn) { gHost = fn; }
}  // namespace cmd

extern "C" {
s32 ExchangeApdu(const u8* pucCmd, u32 uiCmdLen, u8* pucResp, u32* puiRespLen) {
    if (pucCmd == nullptr || pucResp == nullptr || puiRespLen == nullptr) return -1;
    const bool contactless = emv::gContactlessTxn || _gtEmvTransParam.ucTransKernalType != 0;
    const std::uint64_t start = cmd::nowUs();
    s32 r = -1;
    u32 n = 0;
    // The host's NFC channel also takes contactless APDUs without the callback switch.
    const bool viaHost =
        _gtEmvTermParam.ucUseCallBackApdu != 0 || (contactless && _gtEmvTermParam.ucNativeNfcActive != 0);
    if (viaHost && cmd::gHost != nullptr) {
        r = cmd::gHost(contactless, pucCmd, uiCmdLen, pucResp, &n);
    } else {
        // Other processes talk to the same SP: each APDU is one period of the device library's
        // process lock, which costs nothing when this thread holds it already (a host-bridge call).
        s32 got = 0;
        r = sdkProcessLock();
        if (r == 0) {
            r = contactless ? sdkRfExchangeAPDU(pucCmd, uiCmdLen, pucResp, &got)
                            : sdkIccExchangeAPDU(cmd::kIccSlot, pucCmd, uiCmdLen, pucResp, &got);
            sdkProcessUnlock();
        } else {
            sdkPrintfDebug("APDU not sent: process lock %d\n", static_cast<int>(r));
        }
        n = got > 0 ? static_cast<u32>(got) : 0;
    }
    sdkPrintfDebug("APDU time=%u\n", static_cast<unsigned>(cmd::elapsedMs(start)));
    if (r != 0 || n > EMV_APDU_RSP_MAX) return -1;
    *puiRespLen = n;
    return 0;
}

s32 GetRand(u8* pucOut, u32 uiCount) {
    if (pucOut == nullptr && uiCount > 0) return -2;
    if (uiCount == 0) return 0;
    if (!platform::randomBytes(pucOut, uiCount)) {
        // Nothing predictable may stand in for an unpredictable number.
        std::memset(pucOut, 0, uiCount);
        sdkPrintfDebug("GetRand: OS generator failed\n");
        return -2;
    }
    return 0;
}

s32 GenRandValue(u32* puiValue, u32 uiMax) {
    if (puiValue == nullptr || _gtEmvCallback.EmvCbGetRand == nullptr) return -2;
    u8 b[4];
    // The full range needs its own path: uiMax + 1 would wrap to 0 and the modulo below would
    // divide by zero.
    if (uiMax == 0xFFFFFFFFu) {
        const s32 r = _gtEmvCallback.EmvCbGetRand(b, sizeof b);
        if (r != 0) return r;
        *puiValue = (u32{b[0]} << 24) | (u32{b[1]} << 16) | (u32{b[2]} << 8) | b[3];
        return 0;
    }
    // uiMax itself is a possible result. For uiMax = 9 the range is 10 and the limit 4294967289,
    // so the six draws from 4294967290 up are rejected; they would otherwise favour 0 to 5.
    const u32 range = uiMax + 1;
    // Values at or above the last whole multiple of the range are drawn again, so every result is equally likely.
    const u32 limit = 0xFFFFFFFFu - (0xFFFFFFFFu % range + 1) % range;
    // Bounds the loop when the callback keeps delivering rejected values. After 64 of them the
    // result is -2 and the output is left unwritten.
    constexpr int kDrawsMax = 64;
    for (int i = 0; i < kDrawsMax; ++i) {
        const s32 r = _gtEmvCallback.EmvCbGetRand(b, sizeof b);
        if (r != 0) return r;
        const u32 v = (u32{b[0]} << 24) | (u32{b[1]} << 16) | (u32{b[2]} << 8) | b[3];
        if (v <= limit) {
            *puiValue = v % range;
            return 0;
        }
    }
    return -2;
}
}
