// The one seam between the libraries and the operating system: log, system
// properties, fixed device paths, time, randomness. Nothing else in the tree
// calls Android or opens a fixed path without going through here.
#pragma once
#include <sys/time.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- log ---------------------------------------------------------------------
// Writes one line to the system log with priority debug and tag "Debug".
// Host: "D/Debug: <line>" on stderr, or appended to $TARVIX_LOG_FILE.
void logWrite(const char* line);

// Tests divert log lines to a sink of their own; nullptr restores the default.
using LogSink = void (*)(const char* line, void* context);
void setLogSink(LogSink sink, void* context);

// ---- system properties ---------------------------------------------------------
// Copies the value of a system property into out (NUL-terminated, at most
// size - 1 characters) and returns its length; an absent property gives "".
// Host: name=value lines of $TARVIX_SYSROOT/system/build.prop.
int getProperty(const char* name, char* out, std::size_t size);

// ---- fixed paths -----------------------------------------------------------------
// Resolves a fixed system path ("/dev/ttyMT1", "/sys/...") for opening. On
// Android it stands as it is; on a host it is placed under $TARVIX_SYSROOT
// when that is set. Returns false when the result would not fit.
bool resolvePath(const char* fixedPath, char* out, std::size_t size);

// Convenience holder for a resolved path.
struct FixedPath {
    char text[512];
    bool ok;
    explicit FixedPath(const char* fixedPath) : text{}, ok(resolvePath(fixedPath, text, sizeof text)) {}
    const char* c_str() const { return text; }
};

// ---- time ------------------------------------------------------------------------
// Wall clock as gettimeofday gives it (shifted by setWallClock on hosts).
void wallClock(struct timeval* now);
// Seconds since the epoch, as time() gives it (same shift).
std::int64_t wallSeconds();
// Sets the wall clock. Android: settimeofday. Host: only this process's view
// moves, so tests never change the machine's clock. Returns 0 or -1.
int setWallClock(const struct timeval* to);
// Milliseconds of processor time used, as clock() gives it (scaled).
std::uint64_t processorClock();

void sleepMs(std::uint32_t ms);
void sleepUs(std::uint32_t us);
// A short wait that must not overshoot (the link's settle time): sleeps most of it, then watches
// the clock for the last few tens of microseconds. Test clock: moves on at once.
void settleUs(std::uint32_t us);
// Called by busy-wait loops after an empty poll. Real clock: returns at once;
// test clock: moves time on by one millisecond so the loop still ends.
void idlePoll();

// The test clock: time stands still except for sleeps and idle polls, which
// move it on instantly. Switched on by tests, or by TARVIX_TEST_CLOCK=1.
namespace testclock {
void enable(bool on);
bool enabled();
void advanceMs(std::uint32_t ms);
// Where the test clock stands, in milliseconds.
std::uint64_t nowMs();
// A receive on the test clock first waits in real time for a peer thread (about half a second), so
// that a simulator on a loaded machine still answers in time; on by default. A host that has written
// every answer before it receives (a fuzzer) switches it off, and each limit then goes by at once.
void setPatient(bool on);
bool patient();
}  // namespace testclock

// Milliseconds of a clock that setting the wall clock does not move, for deadlines; on the test clock
// it runs with the test clock. Inline, so that only a library that keeps such a deadline imports
// clock_gettime.
inline std::uint64_t monotonicMs() {
    if (testclock::enabled()) return testclock::nowMs();
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// ---- randomness --------------------------------------------------------------------
// Fills buf with bytes from the OS generator; returns false if it failed.
bool randomBytes(void* buf, std::size_t size);

}  // namespace platform
