// Package streaming with waits for room.
#include "link/stream.h"

#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace sp {
namespace {

// Sends data in packages of 1024 bytes, asking for room through the callbacks in StreamOps.
// streamSend waits before the first package, after a full one that reports 1024 free bytes or
// fewer, and before a short last one. waitForRoom repeats the query until the answer is no longer
// busyAnswer or its bound is reached. A result other than 0 ends the stream, and packages already
// sent stay sent.
s32 waitForRoom(const StreamOps& ops, bool pause) {
    u32 start = sdkSysGetTimer();
    for (u32 queries = 1;; ++queries) {
        s32 answer = ops.queryRoom();
        sdkDebug(ops.queryLog, static_cast<int>(answer));
        if (answer != ops.busyAnswer) return answer;
        // With maxQueries 3 the third busy answer gives up; with 0 the time since start decides.
        if (ops.maxQueries != 0 ? queries >= ops.maxQueries : sdkSysGetTimerEnd(start, kStreamRoomWaitMs) != 0) {
            return ops.busyResult;
        }
        if (pause) platform::sleepUs(ops.pauseUs);
    }
}

}  // namespace

s32 streamSend(const StreamOps& ops, u32 count, const u8* data) {
    if (count == 0) return ops.emptyResult;
    if (data == nullptr) return SDK_PARAMERR;
    // 2500 bytes make 2 full packages and a rest of 452.
    u32 full = count / kStreamPackage;
    u32 rest = count % kStreamPackage;
    // More than the package counter can carry would be dropped silently.
    if (full > kStreamMaxPackages) return SDK_PARAMERR;
    sdkDebug("total %d pak\n uiBitmapLen = %d\n", static_cast<int>(full + (rest != 0 ? 1 : 0)),
             static_cast<int>(count));
    s32 ret = waitForRoom(ops, true);
    if (ret != 0) return ret;
    for (u32 i = 0; i < full; ++i) {
        u32 room = 0;
        ret = ops.sendPackage(data + i * kStreamPackage, kStreamPackage, &room);
        sdkDebug("%d pak   sendPackage = %d *******************************\n", static_cast<int>(i),
                 static_cast<int>(ret));
        if (ret != 0) return ret;
        if (room <= kStreamPackage) {
            ret = waitForRoom(ops, true);
            if (ret != 0) return ret;
        }
    }
    if (rest == 0) return 0;
    sdkDebug("send last pag*******************************\n");
    ret = waitForRoom(ops, ops.pauseBeforeLast);
    if (ret != 0) return ret;
    u32 room = 0;
    return ops.sendPackage(data + full * kStreamPackage, rest, &room);
}

}  // namespace sp
