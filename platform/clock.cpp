// Time and randomness. Shared by the Android and host builds (both are Linux);
// only setWallClock differs, and that is decided here by ANDROID.
#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace platform {
namespace {
// The test clock starts where the wall clock stood when it was switched on.
bool gTestClock = false;
bool gTestClockChecked = false;
std::int64_t gTestClockUs = 0;
std::int64_t gWallShiftUs = 0;
bool gPatient = true;

std::int64_t realNowUs() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    return static_cast<std::int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

bool testClockOn() {
    if (!gTestClockChecked) {
        gTestClockChecked = true;
        const char* env = std::getenv("TARVIX_TEST_CLOCK");
        if (env != nullptr && std::strcmp(env, "1") == 0) {
            gTestClock = true;
            gTestClockUs = realNowUs();
        }
    }
    return gTestClock;
}

std::int64_t nowUs() { return (testClockOn() ? gTestClockUs : realNowUs()) + gWallShiftUs; }
}  // namespace

namespace testclock {
void enable(bool on) {
    gTestClockChecked = true;
    if (on && !gTestClock) gTestClockUs = realNowUs();
    gTestClock = on;
}
bool enabled() { return testClockOn(); }
void advanceMs(std::uint32_t ms) { gTestClockUs += static_cast<std::int64_t>(ms) * 1000; }
std::uint64_t nowMs() { return static_cast<std::uint64_t>(gTestClockUs / 1000); }
void setPatient(bool on) { gPatient = on; }
bool patient() { return gPatient; }
}  // namespace testclock

void wallClock(struct timeval* now) {
    std::int64_t us = nowUs();
    now->tv_sec = static_cast<time_t>(us / 1000000);
    now->tv_usec = static_cast<suseconds_t>(us % 1000000);
}

std::int64_t wallSeconds() { return nowUs() / 1000000; }

int setWallClock(const struct timeval* to) {
    if (to == nullptr) return -1;
#if defined(ANDROID)
    return settimeofday(to, nullptr) == 0 ? 0 : -1;
#else
    std::int64_t target = static_cast<std::int64_t>(to->tv_sec) * 1000000 + to->tv_usec;
    // Measured from the unshifted clock, so a second call replaces the first shift instead of
    // adding to it. With the clock at 1000 s and a target of 1500 s the shift is 500 s.
    gWallShiftUs = target - (testClockOn() ? gTestClockUs : realNowUs());
    return 0;
#endif
}

// Multiplies before dividing to keep the milliseconds: at 1000000 ticks a second, 2500 ticks give
// 2, where dividing first would give 0.
std::uint64_t processorClock() { return static_cast<std::uint64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC; }

void sleepUs(std::uint32_t us) {
    if (testClockOn()) {
        gTestClockUs += us;
        return;
    }
    // nanosleep needs the nanoseconds below one second, hence the split: 2500000 us becomes 2 s
    // and 500000000 ns.
    struct timespec ts {
        static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000
    };
    // An interrupted nanosleep stores the time left in ts, so the retry sleeps only the remainder;
    // other errors end the wait.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void sleepMs(std::uint32_t ms) { sleepUs(ms * 1000u); }

void settleUs(std::uint32_t us) {
    if (testClockOn()) {
        gTestClockUs += us;
        return;
    }
    // A plain sleep ends up to the thread's timer slack late (50 us by default) and then waits to be
    // scheduled: a tenth of a 500 us settle time. The slack is cut to a microsecond for the sleep,
    // which ends a little before the deadline, and the rest is watched on the clock.
    constexpr std::int64_t kWatchNs = 25000;
    constexpr int kSlackNs = 1000;
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t end =
        static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec + static_cast<std::int64_t>(us) * 1000;
    if (static_cast<std::int64_t>(us) * 1000 > kWatchNs) {
        const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        if (slack > kSlackNs) prctl(PR_SET_TIMERSLACK, kSlackNs, 0, 0, 0);
        const std::int64_t wake = end - kWatchNs;
        const struct timespec at { static_cast<time_t>(wake / 1000000000), static_cast<long>(wake % 1000000000) };
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        if (slack > kSlackNs) prctl(PR_SET_TIMERSLACK, slack, 0, 0, 0);
    }
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec < end);
}

void idlePoll() {
    if (testClockOn()) gTestClockUs += 1000;
}

bool randomBytes(void* buf, std::size_t size) {
    auto* p = static_cast<unsigned char*>(buf);
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked, so the loop moves on and requests the
        // rest.
        ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
