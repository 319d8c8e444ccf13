// Receipt printer, label printer and cash drawer (class 0x60, label rows on 0C 35 to 0C 37):
// one-line commands, and the two raster transfers with their flow control.
#include "printer/printer.h"

#include <cstring>

#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"
#include "tarvix/prn.h"

namespace prn {
namespace {

constexpr u32 kPackage = SDK_PRN_PACKAGE;
constexpr u32 kMaxBusy = 5;           // busy answers retried before one is returned
constexpr u32 kRoomPollMs = 50;       // no room yet
constexpr u32 kBusyPauseMs = 10;      // a busy answer
constexpr u32 kRoomPauseUs = 50;      // between packages while there is room
constexpr u32 kLabelPollPauseMs = 1;  // between label status polls
constexpr s32 kLabelBusy = SDK_PRNERR_BASE - 1;
constexpr u8 kModeSub = 0x07, kLocationSub = 0x05, kBackSub = 0x02, kForwardSub = 0x04;
constexpr u8 kModeActive = 15, kModeIdle = 4;
constexpr std::size_t kLabelHead = 5;  // more flag, 00, bytes per line, lines (2)
constexpr u32 kBplMax = 255;           // bytes per line travel in one byte

// The label mode last accepted by the SP, for the life of the process.
u8 gLabelMode = 0;

// The busy statuses 3, 113 and 234; the last two come out as -1513 and -1634, inside the PIN pad's
// and the loader's ranges, as any status above 99 of a family does.
constexpr s32 kBusy3 = SDK_PRNERR_BASE - 3, kBusy113 = SDK_PRNERR_BASE - 113, kBusy234 = SDK_PRNERR_BASE - 234;

bool busy(s32 ret) { return ret == kBusy3 || ret == kBusy113 || ret == kBusy234; }
// The room query lets only the two high busy statuses through; 3 ends the wait.
bool busyWhileWaiting(s32 ret) { return ret == kBusy113 || ret == kBusy234; }

s32 one(sp::Cmd c, const sp::Request& r) { return sp::call(c, r, sp::kDefaultTimeout, processPrSpRet); }

// The printer's progress clock: an operation ends with SDK_TIMEOUT once SDK_PRN_STALL_MS pass
// without a package accepted, whatever the printer keeps answering meanwhile.
class Stall {
public:
    Stall() : since_(sdkSysGetTimer()) {}
    void progress() { since_ = sdkSysGetTimer(); }
    bool over() const { return sdkSysGetTimerEnd(since_, SDK_PRN_STALL_MS) != 0; }

private:
    u32 since_;
};

// Polls until the SP reports room; *k counts the busy answers met (five are let through).
s32 waitForRoom(const Stall& stall, u32* k) {
    for (;;) {
        s32 ret = checkRoom();
        sdkDebug("checkRestBufLen = %d\n", static_cast<int>(ret));
        if (ret == 0) return 0;
        if (ret == kNoRoom) {
            if (stall.over()) return SDK_TIMEOUT;
            platform::sleepMs(kRoomPollMs);
            continue;
        }
        if (!busyWhileWaiting(ret) || *k == kMaxBusy) return ret;
        sdkDebug("rescnt = %d\n", static_cast<int>(*k));
        platform::sleepMs(kBusyPauseMs);
        ++*k;
    }
}

// Polls the label printer after a busy package: 0 when it is ready for the resend.
s32 waitLabelReady(const Stall& stall, u32 attempts, bool* resentOnce) {
    if (attempts == 0 && !*resentOnce) {
        *resentOnce = true;
        return 0;
    }
    s32 ret = kLabelBusy;
    for (u32 i = 0; attempts == 0 || i < attempts; ++i) {
        if (stall.over()) return SDK_TIMEOUT;
        if (i > 0) platform::sleepMs(kLabelPollPauseMs);
        ret = sdkgetLabelPrnStatus();
        if (ret == 0) return 0;
    }
    return ret;
}

// One label package, resent while the printer answers busy and then ready.
s32 labelPackage(const Stall& stall, const u8* data, u8 more, u8 bpl, u16 lines, u32 attempts, bool* resentOnce) {
    for (;;) {
        if (stall.over()) return SDK_TIMEOUT;
        s32 ret = sendLabelPackage(data, more, bpl, lines);
        if (ret != kLabelBusy) return ret;
        ret = waitLabelReady(stall, attempts, resentOnce);
        if (ret != 0) return ret;
    }
}

}  // namespace

s32 bitmapPackage(const u8* data, u32 len, u32* room) {
    *room = 0;
    if (len > kPackage) return SDK_PARAMERR;
    sp::Response rsp;
    s32 n = sp::exchange(cmd::PRN_BITMAP, sp::req(sp::bytes(data, len)), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    std::uint16_t free = 0;
    if (rsp.be16(1, &free)) *room = free;
    return processPrSpRet(rsp.status());
}

s32 checkRoom() {
    sp::Response rsp;
    s32 n = sp::exchange(cmd::PRN_BITMAP, sp::Request(), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    s32 ret = processPrSpRet(rsp.status());
    if (ret != 0) return ret;
    std::uint16_t free = 0;
    if (!rsp.be16(1, &free)) return SDK_RECVERR;
    sdkDebug("resBuf = %d   Max = %d\n", static_cast<int>(free), static_cast<int>(kPackage));
    return free > kPackage ? 0 : kNoRoom;
}

}  // namespace prn

extern "C" {

// The family's status mapping.
TARVIX_API s32 processPrSpRet(u8 ucStatus) { return sp::mapStatus(SDK_PRNERR_BASE, ucStatus); }

TARVIX_API s32 sdkPrnStatus(void) { return prn::one(cmd::PRN_STATUS, sp::Request()); }
TARVIX_API s32 sdkPrnSetSpeed(u8 ucValue) { return prn::one(cmd::PRN_SPEED, sp::req(ucValue)); }
TARVIX_API s32 sdkPrnSetRowGap(u8 ucValue) { return prn::one(cmd::PRN_ROW_GAP, sp::req(ucValue)); }
TARVIX_API s32 sdkPrnSetFontSize(u8 ucValue) { return prn::one(cmd::PRN_FONT_SIZE, sp::req(ucValue)); }
TARVIX_API s32 sdkPrnSetAlign(u8 ucValue) { return prn::one(cmd::PRN_ALIGN, sp::req(ucValue)); }
TARVIX_API s32 sdkPrnSetFontLib(u8 ucValue) { return prn::one(cmd::PRN_FONT_LIB, sp::req(ucValue)); }
TARVIX_API s32 sdkPrnSetGray(u8 ucValue) { return prn::one(cmd::PRN_GRAY, sp::req(ucValue)); }
TARVIX_API s32 sdkOpenBox(void) { return prn::one(cmd::PRN_OPEN_BOX, sp::Request()); }
TARVIX_API s32 sdkPrnCutter(u8 ucMode) { return prn::one(cmd::PRN_CUTTER, sp::req(ucMode)); }
TARVIX_API s32 sdkContinuePrint(void) { return prn::one(cmd::PRN_CONTINUE, sp::req(std::uint8_t{1})); }
TARVIX_API s32 sdkSelectPrnId(u8 ucId) { return prn::one(cmd::PRN_SELECT_ID, sp::req(ucId)); }
TARVIX_API s32 sdkPrnPaperForward(u32 uiDistance) { return prn::one(cmd::PRN_FORWARD, sp::req(sp::be32(uiDistance))); }
TARVIX_API s32 sdkSetPrnType(u8 ucType) { return prn::one(cmd::PRN_TYPE, sp::req(ucType)); }
TARVIX_API s32 sdkSetLabelLength(u8 ucLength) { return prn::one(cmd::PRN_LABEL_LENGTH, sp::req(ucLength)); }

TARVIX_API s32 sdkPrnGetCoverStatus(u8* pucCover) {
    if (pucCover == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PRN_COVER, sp::Request(), sp::kDefaultTimeout, processPrSpRet,
                    sp::onSuccess(sp::field(1, 1, pucCover, 1)));
}

TARVIX_API s32 sdkPrnGetInfo(u32* puiInfo) {
    if (puiInfo == nullptr) return SDK_PARAMERR;
    return sp::call(cmd::PRN_INFO, sp::Request(), sp::kDefaultTimeout, processPrSpRet,
                    sp::onSuccess([puiInfo](const sp::Response& r) -> s32 {
                        if (r.dataLength() == 0) {
                            *puiInfo = 0;
                            return 0;
                        }
                        return r.copy(1, sizeof *puiInfo, puiInfo, sizeof *puiInfo);
                    }));
}

TARVIX_API s32 sdkPrnStr(const char* pcText) {
    if (pcText == nullptr) return SDK_PARAMERR;
    // The line feed must fit the request with the text.
    std::size_t n = strnlen(pcText, sp::kMsgBuf);
    if (n + 1 > sp::kMsgBuf) return SDK_PARAMERR;
    return prn::one(cmd::PRN_STR, sp::req(sp::bytes(pcText, n), std::uint8_t{0x0A}));
}

TARVIX_API s32 sdkPrnBitmap(const u8* pucData, u32 uiLen) {
    using namespace prn;
    if (pucData == nullptr && uiLen != 0) return SDK_PARAMERR;
    u32 full = uiLen / kPackage;
    sdkDebug("total %d pak\n uiBitmapLen = %d\n", static_cast<int>(full), static_cast<int>(uiLen));
    Stall stall;
    u32 k = 0;
    s32 ret = waitForRoom(stall, &k);
    if (ret != 0) return ret;
    ret = SDK_PRN_NOTHING;
    u32 retries = 0;
    for (u32 i = 0; i < full;) {
        u32 room = 0;
        ret = bitmapPackage(pucData + i * kPackage, kPackage, &room);
        sdkDebug("%d pak   sendPackage = %d ,restBufLen=%d *******************************\n", static_cast<int>(i),
                 static_cast<int>(ret), static_cast<int>(room));
        if (busy(ret)) {
            if (++retries > kMaxBusy) return ret;
            if (stall.over()) return SDK_TIMEOUT;
            platform::sleepMs(kBusyPauseMs);
            continue;
        }
        if (ret != 0) return ret;
        ++i;
        stall.progress();
        k = 0;
        if (room > kPackage) {
            platform::sleepUs(kRoomPauseUs);
        } else {
            // A failed wait would only make the next package fail the same way, later.
            ret = waitForRoom(stall, &k);
            if (ret != 0) return ret;
        }
        ret = 0;
        retries = k;
    }
    u32 rest = uiLen % kPackage;
    if (rest == 0) return ret;
    sdkDebug("send last pag*******************************\n");
    for (u32 busyAnswers = 0;;) {
        u32 room = 0;
        ret = bitmapPackage(pucData + full * kPackage, rest, &room);
        if (!busy(ret)) return ret;
        platform::sleepMs(kBusyPauseMs);
        if (++busyAnswers > kMaxBusy) return ret;
    }
}

TARVIX_API s32 sdksetPrnMode(const u8* pucMode) {
    if (pucMode == nullptr) return SDK_PARAMERR;
    return prn::one(cmd::LABEL_CONTROL, sp::req(prn::kModeSub, sp::bytes(pucMode, 3)));
}

TARVIX_API s32 sdkgetLabelPrnStatus(void) { return prn::one(cmd::LABEL_STATUS, sp::Request()); }
TARVIX_API s32 sdkLocationkFeed(void) { return prn::one(cmd::LABEL_CONTROL, sp::req(prn::kLocationSub)); }
TARVIX_API s32 sdkBackFeed(u8 ucDistance) { return prn::one(cmd::LABEL_CONTROL, sp::req(prn::kBackSub, ucDistance)); }
TARVIX_API s32 sdkForwardFeed(u8 ucDistance) {
    return prn::one(cmd::LABEL_CONTROL, sp::req(prn::kForwardSub, ucDistance));
}

TARVIX_API s32 sendLabelPackage(const u8* pucData, u8 ucMore, u8 ucBpl, u16 usLines) {
    std::size_t n = static_cast<std::size_t>(ucBpl) * usLines;
    if (pucData == nullptr && n != 0) return SDK_PARAMERR;
    return prn::one(cmd::LABEL_PACKAGE,
                    sp::req(ucMore, std::uint8_t{0}, ucBpl, sp::be16(usLines), sp::bytes(pucData, n)));
}

TARVIX_API s32 sdkPrnBitmap2(u8 ucMode, const u8* pucData, u32 uiBpl, u32 uiLines, u32 uiWaitAttempts) {
    using namespace prn;
    if (uiBpl == 0 || uiBpl > kBplMax) return SDK_PARAMERR;
    u32 firstLines = uiLines < SDK_PRN_LABEL_LINES ? uiLines : SDK_PRN_LABEL_LINES;
    if (kLabelHead + static_cast<std::size_t>(firstLines) * uiBpl > sp::kMsgBuf) return SDK_PARAMERR;
    if (pucData == nullptr && uiLines != 0) return SDK_PARAMERR;
    if (ucMode != gLabelMode) {
        const u8 record[3] = {ucMode, ucMode != 0 ? kModeActive : kModeIdle, 0};
        // The mode is the SP's once it has said so; a refused mode is tried again next time.
        if (sdksetPrnMode(record) == 0) gLabelMode = ucMode;
    }
    u8 bpl = static_cast<u8>(uiBpl);
    std::size_t size = static_cast<std::size_t>(SDK_PRN_LABEL_LINES) * uiBpl;
    u32 full = uiLines / SDK_PRN_LABEL_LINES;
    u32 restLines = uiLines % SDK_PRN_LABEL_LINES;
    if (full == 0 && restLines == 0) return SDK_PRN_NOTHING;
    Stall stall;
    bool resentOnce = false;
    for (u32 i = 0; i < full; ++i) {
        u8 more = (i + 1 == full && restLines == 0) ? 0 : 1;
        s32 ret = labelPackage(stall, pucData + i * size, more, bpl, SDK_PRN_LABEL_LINES, uiWaitAttempts, &resentOnce);
        if (ret != 0) return ret;
        stall.progress();
    }
    if (restLines == 0) return 0;
    return labelPackage(stall, pucData + full * size, 0, bpl, static_cast<u16>(restLines), uiWaitAttempts, &resentOnce);
}
}
