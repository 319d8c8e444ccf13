// Printer data streamed through the SP to a Bluetooth printer (60 13, printer mapping).
#include <pthread.h>

#include "link/exchange.h"
#include "link/stream.h"
#include "printer/printer.h"
#include "tarvix/debug.h"

extern "C" {
u32 prIn = 0;
u32 preLen = 0;
}

namespace prn {
void resetStreams() {
    prIn = 0;
    preLen = 0;
}
}  // namespace prn

namespace sp {
namespace {

constexpr u32 kChecks = 50;
constexpr u32 kCheckPauseUs = 50000;

pthread_mutex_t mywr = PTHREAD_MUTEX_INITIALIZER;

s32 bluePackage(const u8* data, u32 size, u32* room) { return sdkBlue(size, data, room); }
s32 blueQuery() { return BlueCheckBuf(); }

const StreamOps kBlueStream{
    .sendPackage = bluePackage,
    .queryRoom = blueQuery,
    .busyAnswer = SDK_BTPRN_BUSY,
    .queryLog = "BlueCheckBuf = %d\n",
    .pauseUs = kCheckPauseUs,
    .pauseBeforeLast = true,
    .maxQueries = kChecks,
    .busyResult = SDK_BTPRN_STILLBUSY,
    .emptyResult = 0,
};

}  // namespace
}  // namespace sp

extern "C" {

TARVIX_API s32 sdkBlue(u32 uiLen, const u8* pucData, u32* puiFree) {
    if (uiLen > 0xFFFF) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n =
        sp::exchange(cmd::BLUE_PRINT, sp::req(sp::be16(static_cast<std::uint16_t>(uiLen)), sp::bytes(pucData, uiLen)),
                     sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    std::uint16_t room = 0;
    const bool told = rsp.be16(1, &room);
    if (puiFree != nullptr && told) *puiFree = room;
    s32 ret = processPrSpRet(rsp.status());
    // A success that does not say the free space would leave the caller's count standing.
    return ret == 0 && puiFree != nullptr && !told ? SDK_RECVERR : ret;
}

TARVIX_API s32 BlueCheckBuf(void) {
    sp::Response rsp;
    s32 n = sp::exchange(cmd::BLUE_PRINT, sp::req(sp::be16(0)), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    s32 ret = processPrSpRet(rsp.status());
    if (ret != 0) return ret;
    const std::uint8_t* room = rsp.at(1, 2);
    if (room == nullptr) return SDK_RECVERR;
    std::uint32_t free = (static_cast<std::uint32_t>(room[0]) << 8) | room[1];
    sdkDebug("resBuf = %d  %02X%02X\n", static_cast<int>(free), room[0], room[1]);
    return free <= sp::kStreamPackage ? SDK_BTPRN_BUSY : 0;
}

TARVIX_API s32 sendBluePri(u32 uiLen, const u8* pucData) { return sp::streamSend(sp::kBlueStream, uiLen, pucData); }

TARVIX_API s32 sdkBluePri(u32 uiLen, const u8* pucData) {
    pthread_mutex_lock(&sp::mywr);
    ++prIn;
    s32 ret = sendBluePri(uiLen, pucData);
    sdkDebug("sendBluePri = %d\n", static_cast<int>(ret));
    pthread_mutex_unlock(&sp::mywr);
    return ret;
}

TARVIX_API void releasePrintBuff(void) { prn::resetStreams(); }
}
