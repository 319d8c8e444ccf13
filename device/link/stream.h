// Streaming data through the SP in 1024-byte packages as its buffer has room: shared by the
// external port (0C 35) and the Bluetooth printer pass-through (60 13).
#pragma once
#include "tarvix/types.h"

namespace sp {

inline constexpr u32 kStreamPackage = 1024;
inline constexpr u32 kStreamMaxPackages = 255;
inline constexpr s32 kStreamWait = -1;  // buffer query of the external port: "no room yet"

struct StreamOps {
    // Sends one package; result 0 or a code, the SP's free space in *room.
    s32 (*sendPackage)(const u8* data, u32 size, u32* room);
    // 0 when there is room, busyAnswer while there is not, anything else is a failure.
    s32 (*queryRoom)();
    s32 busyAnswer;
    const char* queryLog;  // one %d: each query's answer
    u32 pauseUs;           // between queries while busy
    bool pauseBeforeLast;  // the last package's wait pauses too
    u32 maxQueries;        // 0: bounded by kStreamRoomWaitMs instead
    s32 busyResult;        // result when the SP stays busy
    s32 emptyResult;       // result for a count of 0
};

// Without a stated bound the SP could keep a sender waiting for ever; past this it gives up.
inline constexpr u32 kStreamRoomWaitMs = 10000;

s32 streamSend(const StreamOps& ops, u32 count, const u8* data);

}  // namespace sp
