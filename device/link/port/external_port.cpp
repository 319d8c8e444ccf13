// The external port: a pass-through channel of the SP to a device behind it (0C 34 set,
// 0C 35 package send and buffer query, 0C 36 poll), and the frame tunnel over it.
#include <cstring>

#include "link/dump.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "link/stream.h"
#include "platform/platform.h"
#include "tarvix/debug.h"

namespace sp {
namespace {

// Carries bytes to and from a device behind the SP's external port. Outgoing data runs through
// streamSend, which calls back into queryRoom and sendPackage by way of kExternalPortStream.
// Incoming data has to be polled for: sdkExternalPortRcv makes one poll, and sdkExternalPortRcvT
// repeats it until a whole frame beginning with STX has been gathered. A poll can succeed with
// length 0, so the waiting is bounded by counting polls.
constexpr u32 kPortTimeoutMs = 3000;
constexpr std::size_t kAssembly = 3048;
constexpr u32 kMaxPolls = 200;
constexpr u32 kPollPauseMs = 10;
constexpr u32 kPartialPauseMs = 5;
constexpr u32 kMaxTunnelBody = 300;
constexpr std::size_t kHeader = 4;  // STX, LEN, and at least one more byte

// The port's package answers carry the printer's statuses: the label printer streams through it.
s32 mapPackageStatus(u8 status) { return mapStatus(SDK_PRNERR_BASE, status); }

// Buffer query: 0 room, kWait while the SP holds 1024 free bytes or fewer, else a code.
s32 queryRoom() {
    Response rsp;
    s32 n = exchange(cmd::EXT_PORT_SEND, req(be16(0)), kPortTimeoutMs, rsp);
    if (n < 0) return n;
    s32 ret = mapPackageStatus(rsp.status());
    if (ret != 0) return ret;
    std::uint16_t room = 0;
    if (!rsp.be16(1, &room)) return SDK_RECVERR;
    sdkDebug("resBuf = %d   Max = %d\n", room, static_cast<int>(kStreamPackage));
    return room <= kStreamPackage ? kStreamWait : 0;
}

// Package send: result by the printer mapping, free space in *room.
s32 sendPackage(const u8* data, u32 size, u32* room) {
    Response rsp;
    s32 n = exchange(cmd::EXT_PORT_SEND, req(be16(static_cast<std::uint16_t>(size)), bytes(data, size)), kPortTimeoutMs,
                     rsp);
    if (n < 0) return n;
    s32 ret = mapPackageStatus(rsp.status());
    if (ret != 0) return ret;
    std::uint16_t free = 0;
    if (!rsp.be16(1, &free)) return SDK_RECVERR;
    *room = free;
    return 0;
}

// One poll. A failed exchange returns before *len is written, so a caller that reads the length
// after a failure has to set it beforehand.
s32 recvBody(u32* len, u8* buf, std::size_t size) {
    Response rsp;
    s32 n = exchange(cmd::EXT_PORT_RECV, req(), kPortTimeoutMs, rsp);
    if (n < 0) return n;
    std::uint16_t l = 0;
    // Outputs are written whenever a response arrived; the status decides the result.
    if (rsp.be16(1, &l) && rsp.copy(3, l, buf, size) == 0)
        *len = l;
    else
        *len = 0;
    return processSysSpRet(rsp.status());
}

}  // namespace

constexpr u32 kRoomPauseUs = 100;
// A send of length 0 gives this code without any exchange, so it is not mistaken for the 0 of a
// completed send.
constexpr s32 kEmptySend = 123;
// With maxQueries 0 each wait for room is bounded by kStreamRoomWaitMs and ends in SDK_TIMEOUT.
// The queries before a short last package follow each other without a pause.
const StreamOps kExternalPortStream{
    .sendPackage = sendPackage,
    .queryRoom = queryRoom,
    .busyAnswer = kStreamWait,
    .queryLog = "checkRestBufLen = %d\n",
    .pauseUs = kRoomPauseUs,
    .pauseBeforeLast = false,
    .maxQueries = 0,
    .busyResult = SDK_TIMEOUT,
    .emptyResult = kEmptySend,
};

}  // namespace sp

extern "C" {

TARVIX_API s32 sdkSetExternalPort(u8 ucEnable, u8 ucPort) {
    s32 ret = sp::call(cmd::EXT_PORT_SET, sp::req(ucEnable, ucPort), sp::kPortTimeoutMs, processSysSpRet);
    // Enabling is followed by one poll whose data is thrown away, so that bytes left waiting in
    // the port do not end up in front of the next answer. The poll's own result is ignored; the
    // caller gets that of the set command.
    if (ucEnable == 1) {
        u8 drain[sp::kMsgBuf];
        u32 len = 0;
        sdkExternalPortRcv(&len, drain);
    }
    return ret;
}

TARVIX_API s32 sdkExternalPortRcv(u32* puiLen, u8* pucBuf) {
    if (puiLen == nullptr || pucBuf == nullptr) return SDK_PARAMERR;
    return sp::recvBody(puiLen, pucBuf, sp::kMsgBuf);
}

TARVIX_API s32 sdkExternalPortSend(u32 uiLen, const u8* pucData) {
    return sp::streamSend(sp::kExternalPortStream, uiLen, pucData);
}

// Collects polls in assembly and returns the body length, with the body alone in pucBuf. Finding
// STX may take 200 polls 10 ms apart, about 2 s of pauses; completing the frame may take another
// 200 at 5 ms, about 1 s. A poll that fails ends the receive at once.
TARVIX_API s32 sdkExternalPortRcvT(u32* puiLen, u8* pucBuf) {
    if (puiLen == nullptr || pucBuf == nullptr) return SDK_PARAMERR;
    platform::sleepMs(sp::kPollPauseMs);
    u8 assembly[sp::kAssembly] = {};
    std::size_t have = 0;
    u32 polls = 0;
    bool started = false;
    std::size_t index = 0;
    u32 restPolls = 0;
    for (;;) {
        u8 chunk[sp::kMsgBuf];
        u32 got = 0;
        s32 ret = sdkExternalPortRcv(&got, chunk);
        sdkDebug("sdkExternalPortRcv = %d  len = %d\n", static_cast<int>(ret), static_cast<int>(got));
        if (ret != 0) return ret;
        // Needed even for the first chunk, which may hold 3088 bytes while assembly holds 3048.
        // Comparing with the room left keeps the subtraction from wrapping, as have never exceeds
        // kAssembly.
        if (got > sp::kAssembly - have) {
            sdkDebug("rcvLen error = %d", static_cast<int>(have + got));
            return SDK_RECVERR;
        }
        std::memcpy(assembly + have, chunk, got);
        have += got;
        // Nothing has arrived at all. These polls and those that brought bytes without STX draw on
        // the same count.
        if (have == 0) {
            ++polls;
            sdkDebug("rcvLen=0 timeCount = %d\n", static_cast<int>(polls));
            if (polls >= sp::kMaxPolls) {
                sdkDebug("SDK_TIMEOUT timeCount = %d\n", static_cast<int>(polls));
                return SDK_TIMEOUT;
            }
            platform::sleepMs(sp::kPollPauseMs);
            continue;
        }
        if (!started) {
            // Bytes ahead of STX stay in assembly and use up its room; index steps over them. Once
            // set, index is not searched for again, so a later 0x02 inside the body does no harm.
            for (std::size_t i = 0; i < have; ++i) {
                sdkDebug("buf[%d] = %02x\n", static_cast<int>(i), assembly[i]);
                if (assembly[i] == sp::kStx) {
                    started = true;
                    index = i;
                    sdkDebug("index = %d\n", static_cast<int>(index));
                    break;
                }
            }
            if (!started) {
                ++polls;
                sdkDebug("no 0x02 timeCount = %d\n", static_cast<int>(polls));
                if (polls >= sp::kMaxPolls) {
                    sdkDebug("SDK_TIMEOUT timeCount = %d\n", static_cast<int>(polls));
                    return SDK_TIMEOUT;
                }
                platform::sleepMs(sp::kPollPauseMs);
                continue;
            }
        }
        std::size_t fromStx = have - index;
        if (fromStx >= sp::kHeader) {
            // High byte first: 00 12 after STX means 18. The check for four bytes makes sure both
            // LEN bytes have arrived.
            u32 len = (static_cast<u32>(assembly[index + 1]) << 8) | assembly[index + 2];
            sdkDebug("bufTrueLen = %d   rcvLen = %d\n", static_cast<int>(len), static_cast<int>(fromStx));
            if (len > sp::kMaxTunnelBody) return SDK_ERR;
            // Four bytes surround the body: STX, two of LEN and the closing one. LEN 18 therefore
            // needs 22 bytes from STX on; with fewer, polling goes on.
            if (fromStx >= len + sp::kHeader) {
                // Brings STX to offset 0, so the body starts at 3. Source and target overlap when
                // index is small, hence memmove.
                std::memmove(assembly, assembly + index, len + sp::kHeader);
                *puiLen = len;
                std::memcpy(pucBuf, assembly + 3, len);
                sdkDebug("iRet = %d\n", static_cast<int>(len));
                sp::dumpBytes(pucBuf, static_cast<s32>(len));
                return static_cast<s32>(len);
            }
        }
        // The rest of a started frame gets a poll budget of its own, as large as the start's.
        if (++restPolls >= sp::kMaxPolls) {
            sdkDebug("SDK_TIMEOUT timeCount = %d\n", static_cast<int>(restPolls));
            return SDK_TIMEOUT;
        }
        platform::sleepMs(sp::kPartialPauseMs);
    }
}
}
