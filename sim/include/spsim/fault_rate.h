// Faults at a rate: each answer the SP sends is spoilt with a set probability, the kind drawn at
// random from a chosen set, from a seeded generator so that a run can be repeated exactly. Beside
// the per-answer faults of Faults it spoils the line itself (noise before a frame, a byte flipped in
// a body, a frame split by a pause) and resets the SP in the middle of a command.
//
// Every fault is one a sound host can live with: it ends in a recovered answer or in a result code,
// never in another caller's answer. Noise therefore holds neither STX nor the NAK byte, and a late
// answer or a split comes well inside the receive limits; what a protocol with one-byte checks
// cannot tell apart from a real answer is left out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

#include "spsim/sim.h"

namespace spsim {

enum class FaultKind : std::uint8_t { Drop, Late, Nak, BadLrc, Truncate, LenZero, Noise, Flip, Split, Reset, Count };
inline constexpr std::size_t kFaultKinds = static_cast<std::size_t>(FaultKind::Count);

// Command-line names, e.g. "noise" or "reset".
const char* faultName(FaultKind k);

class FaultRate {
public:
    // "RATE[,KIND...]": RATE a probability 0..1 per answer, KINDs by name (all of them when none
    // is named). Empty on success, else why not.
    std::string parse(const std::string& setting);
    void setSeed(std::uint64_t seed);
    std::uint64_t seed() const { return seed_; }
    bool enabled() const { return rate_ > 0 && kinds_ != 0; }
    double rate() const { return rate_; }
    std::string kindList() const;
    // How long a reset SP stays silent before it answers again.
    void setBootMs(int ms) { bootMs_ = ms; }
    int bootMs() const { return bootMs_; }
    // Paused faults spoil nothing (a control to lay a run's ground before the noise starts).
    void pause(bool paused) { paused_ = paused; }
    // At most n more faults from now on (negative: no limit), for a test that wants one.
    void allow(int n) { allowed_ = n; }

    // Draws for one answer to cmd: Count when it goes out clean.
    FaultKind draw(const Command& cmd);
    // Spoils out by kind k (Reset and Drop leave it unanswered).
    void apply(FaultKind k, Outgoing& out);

    std::uint64_t injected(FaultKind k) const { return counts_[static_cast<std::size_t>(k)]; }
    // Each fault as one line "MS KIND CLS NUM" (monotonic milliseconds), for matching against a
    // host's record of its own calls.
    void logTo(std::FILE* f) { log_ = f; }
    // "kind=N ..." over every kind.
    std::string summary() const;

private:
    int between(int lo, int hi);
    std::string kindListOf(std::uint32_t kinds) const;
    std::mutex mutex_;
    double rate_ = 0;
    std::uint32_t kinds_ = 0;
    std::uint64_t seed_ = 0;
    int bootMs_ = 800;
    int limitMs_ = 3500;  // first-byte limit of the command last drawn for
    bool paused_ = false;
    int allowed_ = -1;
    std::mt19937_64 gen_;
    std::uint64_t counts_[kFaultKinds] = {};
    std::FILE* log_ = nullptr;
};

}  // namespace spsim
