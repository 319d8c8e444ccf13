// poll(2)-based waiting shared by the UART, serial and external-port paths.
#include "link/wait.h"

#include <poll.h>

#include <cerrno>

#include "platform/platform.h"
#include "tarvix/link.h"

namespace sp {
namespace {
// With the test clock, each empty wait looks at the descriptor for a moment of real time and moves
// the test clock by the slice. The first waits of a receive are patient: they look longer and the
// test clock stands still meanwhile, so that a simulator thread on a loaded machine still answers
// in time under a limit of 50 ms as under one of 5 s; once a receive has waited that long in real
// time, silence is silence and its limit goes by quickly.
constexpr int kTestRealWaitMs = 2;
constexpr int kTestPatientWaitMs = 20;
constexpr u32 kTestPatientWaits = 25;  // 0.5 s of real time per receive
constexpr u32 kTestSliceMs = 50;

// A descriptor in hang-up or error state polls ready at once; the read after it finds nothing.
constexpr u32 kHangupPauseMs = 5;

constexpr u32 kFreePolls = 16;
constexpr u32 kShortPauseUs = 100;
constexpr u32 kShortPausePolls = 200;
constexpr u32 kLongPauseUs = 1000;
}  // namespace

u32 remainingMs(u32 start, u32 limitMs) {
    u32 elapsed = sdkSysGetTimer() - start;
    return elapsed >= limitMs ? 0 : limitMs - elapsed;
}

namespace {
// Patient waits left for the receive under way; a wait longer than the last starts a new receive.
thread_local u32 tPatientLeft = 0;
thread_local u32 tLastWaitMs = 0;

// Real milliseconds to look for; patient is set when the test clock is to stand still after it.
int testRealWaitMs(u32 waitMs, bool& patient) {
    // A host that wrote every answer before the receive: a look at the descriptor, no real wait.
    if (!platform::testclock::patient()) {
        patient = false;
        return 0;
    }
    if (waitMs > tLastWaitMs) tPatientLeft = kTestPatientWaits;
    tLastWaitMs = waitMs;
    patient = tPatientLeft > 0;
    if (!patient) return kTestRealWaitMs;
    --tPatientLeft;
    return kTestPatientWaitMs;
}

void waitFor(int fd, short events, u32 waitMs) {
    if (waitMs == 0) return;
    struct pollfd p {
        fd, events, 0
    };
    bool testClock = platform::testclock::enabled();
    bool patient = false;
    const int realMs = testClock ? testRealWaitMs(waitMs, patient) : static_cast<int>(waitMs);
    int rc;
    do {
        rc = ::poll(&p, 1, realMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        if (testClock && !patient) platform::sleepMs(waitMs < kTestSliceMs ? waitMs : kTestSliceMs);
        return;
    }
    if (rc < 0 || (p.revents & events) == 0) {
        platform::sleepMs(waitMs < kHangupPauseMs ? waitMs : kHangupPauseMs);
    }
}
}  // namespace

void beginReceive() {
    tPatientLeft = kTestPatientWaits;
    tLastWaitMs = 0;
}

void waitReadable(int fd, u32 waitMs) { waitFor(fd, POLLIN, waitMs); }
void waitWritable(int fd, u32 waitMs) { waitFor(fd, POLLOUT, waitMs); }

void pacePoll(u32 emptyPolls) {
    if (emptyPolls < kFreePolls) {
        platform::idlePoll();
    } else {
        platform::sleepUs(emptyPolls < kShortPausePolls ? kShortPauseUs : kLongPauseUs);
    }
}

}  // namespace sp
