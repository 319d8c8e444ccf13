// Waiting without spinning: descriptors are waited on in poll(2), and loops that can only
// poll a device (SPI ready byte, I2C) are paced. Both follow the test clock.
#pragma once
#include "tarvix/types.h"

namespace sp {

// Milliseconds left of a limit that started at start (0 once expired).
u32 remainingMs(u32 start, u32 limitMs);

// Waits until fd is readable or at most waitMs have passed. With the test clock on, a short
// real wait is made and the test clock moves on instead, so long limits run out at once.
void waitReadable(int fd, u32 waitMs);
void waitWritable(int fd, u32 waitMs);
// A receive starts: its first waits get the test clock's patience again.
void beginReceive();

// Pause after the n-th empty poll of a device that cannot be waited on: none for the first
// few (an SP that is about to answer costs nothing), then a growing pause.
void pacePoll(u32 emptyPolls);

}  // namespace sp
