// Faults drawn at a rate from a seeded generator, and how each spoils an answer on the line.
#include "spsim/fault_rate.h"

#include <time.h>

#include <cstdlib>
#include <sstream>

namespace spsim {
namespace {
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kNak = 0xA5;
constexpr std::size_t kHead = 3;  // STX and LEN before the body
constexpr std::size_t kTruncateTo = 3;

constexpr const char* kNames[kFaultKinds] = {"drop",    "late",  "nak",  "badlrc", "truncate",
                                             "lenzero", "noise", "flip", "split",  "reset"};

// The shortest receive limit a host gives an answer's first byte, by command, where it is shorter
// than the ordinary 3500 ms: the last-response ask, the boot loader's handshake, the display's
// picture packages, the challenge and the jump out of the boot loader, the test commands (a host
// that feeds the virtual keypad waits a second, a soak run's control half that), the firmware
// version.
int firstByteLimitMs(const Command& c) {
    if ((c.cls == 0x0C && c.num == 0x00) || c.cls == 'O' || (c.cls == 0x26 && c.num == 0x0A)) return 50;
    if ((c.cls == 0x0C && c.num == 0x30) || c.cls == 'E') return 100;
    if (c.cls == kTestClass) return 500;
    if (c.cls == 0x0C && c.num == 0x01) return 2000;
    return 3500;
}

std::int64_t monotonicMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

const char* faultName(FaultKind k) {
    const auto i = static_cast<std::size_t>(k);
    return i < kFaultKinds ? kNames[i] : "none";
}

std::string FaultRate::parse(const std::string& setting) {
    std::stringstream in(setting);
    std::string item;
    std::getline(in, item, ',');
    char* end = nullptr;
    const double r = std::strtod(item.c_str(), &end);
    if (item.empty() || end == nullptr || *end != '\0' || !(r >= 0 && r <= 1))
        return "rate '" + item + "' is not a probability 0..1";
    std::uint32_t kinds = 0;
    while (std::getline(in, item, ',')) {
        std::size_t i = 0;
        while (i < kFaultKinds && item != kNames[i]) ++i;
        if (i == kFaultKinds) return "unknown fault kind '" + item + "' (kinds: " + FaultRate().kindListOf(~0u) + ")";
        kinds |= 1u << i;
    }
    rate_ = r;
    kinds_ = kinds != 0 ? kinds : (1u << kFaultKinds) - 1;
    return "";
}

std::string FaultRate::kindListOf(std::uint32_t kinds) const {
    std::string s;
    for (std::size_t i = 0; i < kFaultKinds; ++i) {
        if ((kinds & (1u << i)) == 0) continue;
        if (!s.empty()) s += ',';
        s += kNames[i];
    }
    return s;
}

std::string FaultRate::kindList() const { return kindListOf(kinds_); }

void FaultRate::setSeed(std::uint64_t seed) {
    seed_ = seed;
    gen_.seed(seed);
}

int FaultRate::between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }

FaultKind FaultRate::draw(const Command& cmd) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!enabled() || paused_ || allowed_ == 0) return FaultKind::Count;
    if (std::uniform_real_distribution<double>(0, 1)(gen_) >= rate_) return FaultKind::Count;
    if (allowed_ > 0) --allowed_;
    std::size_t on[kFaultKinds];
    std::size_t n = 0;
    for (std::size_t i = 0; i < kFaultKinds; ++i) {
        if ((kinds_ & (1u << i)) != 0) on[n++] = i;
    }
    const auto k = static_cast<FaultKind>(on[static_cast<std::size_t>(between(0, static_cast<int>(n) - 1))]);
    limitMs_ = firstByteLimitMs(cmd);
    ++counts_[static_cast<std::size_t>(k)];
    if (log_ != nullptr) {
        std::fprintf(log_, "%lld %s %02X %02X\n", static_cast<long long>(monotonicMs()), faultName(k), cmd.cls,
                     cmd.num);
        std::fflush(log_);
    }
    return k;
}

void FaultRate::apply(FaultKind k, Outgoing& out) {
    std::lock_guard<std::mutex> g(mutex_);
    Bytes& f = out.frame;
    out.answer = true;
    switch (k) {
        case FaultKind::Drop:
        case FaultKind::Reset:
            out.answer = false;
            break;
        case FaultKind::Late:
            // Late, but inside the first-byte limit: an answer after the host gave up would be read
            // as the answer to whatever the link carries next.
            out.delayMs = between(limitMs_ / 10, limitMs_ * 2 / 5);
            break;
        case FaultKind::Nak:
            f = {kNak};
            break;
        case FaultKind::BadLrc:
            f.back() ^= 0xFF;
            break;
        case FaultKind::Truncate:
            if (f.size() > kTruncateTo) f.resize(kTruncateTo);
            break;
        case FaultKind::LenZero:
            f = responseFrame(Bytes{});
            break;
        case FaultKind::Noise: {
            const int n = between(1, 8);
            for (int i = 0; i < n; ++i) {
                std::uint8_t b = 0;
                do {
                    b = static_cast<std::uint8_t>(between(0, 255));
                } while (b == kStx || b == kNak);
                out.noise.push_back(b);
            }
            break;
        }
        case FaultKind::Flip:
            if (f.size() > kHead + 1) {
                const auto at = static_cast<std::size_t>(between(kHead, static_cast<int>(f.size()) - 2));
                f[at] ^= static_cast<std::uint8_t>(between(1, 255));
            }
            break;
        case FaultKind::Split:
            // The pause stays under the host's limit for the bytes after the first.
            out.splitAt = static_cast<std::size_t>(between(1, static_cast<int>(f.size()) - 1));
            out.splitPauseMs = between(20, 250);
            break;
        case FaultKind::Count:
            break;
    }
}

std::string FaultRate::summary() const {
    std::string s;
    for (std::size_t i = 0; i < kFaultKinds; ++i) {
        if (!s.empty()) s += ' ';
        s += std::string(kNames[i]) + "=" + std::to_string(counts_[i]);
    }
    return s;
}

}  // namespace spsim
