/*
 * Turns the results of a soak process's calls into lines of text, and supplies the clock, the code
 * tests and the process figures that go with them. RecordFile appends to one file: op and mem
 * lines are flushed at once, while a win line waits in the stdio buffer for the next of those or
 * for the close.
 */
#include "record.h"

#include <time.h>

#include <filesystem>
#include <fstream>

namespace soak {

// Fractions of a millisecond are dropped: 1 s and 2999999 ns give 1002.
std::int64_t nowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const char* outcomeName(Outcome o) {
    switch (o) {
        case Outcome::Ok:
            return "ok";
        case Outcome::Code:
            return "code";
        case Outcome::Wrong:
            return "wrong";
        case Outcome::Crossed:
            return "crossed";
    }
    return "?";
}

bool isLinkCode(long code) { return code == -1001 || code == -1003 || code == -1004 || code == -9001 || code == -2; }

// Both ends are open: with base -2000, codes -2001 to -2099 pass, -2000 and -2100 do not.
bool inFamily(long code, long base) { return code < base && code > base - 100; }

// A failed open leaves f_ null, and the writers then return without doing anything.
RecordFile::RecordFile(const std::string& path) : f_(std::fopen(path.c_str(), "a")) {}
RecordFile::~RecordFile() {
    if (f_ != nullptr) std::fclose(f_);
}

void RecordFile::op(const std::string& family, Outcome o, std::int64_t start, std::int64_t end, std::int64_t deadline,
                    const std::string& detail) {
    if (f_ == nullptr) return;
    std::fprintf(f_, "op %s %s %lld %lld %lld %s\n", family.c_str(), outcomeName(o), static_cast<long long>(start),
                 static_cast<long long>(end), static_cast<long long>(deadline), detail.c_str());
    std::fflush(f_);
}

void RecordFile::mem(const std::string& phase, long rss, long fds, long refs) {
    if (f_ == nullptr) return;
    std::fprintf(f_, "mem %s %ld %ld %ld\n", phase.c_str(), rss, fds, refs);
    std::fflush(f_);
}

void RecordFile::window(std::int64_t start, std::int64_t end) {
    if (f_ == nullptr) return;
    std::fprintf(f_, "win %lld %lld\n", static_cast<long long>(start), static_cast<long long>(end));
}

long rssKb(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = -1;
            in >> kb;
            return kb;
        }
        // Drops the rest of the line so that the next word read is a key again.
        std::getline(in, key);
    }
    return -1;
}

// Asked about the calling process itself, the count includes the descriptor the directory scan
// holds open.
long openFds(long pid) {
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return ec ? -1 : n;
}

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += {kHex[p[i] >> 4], kHex[p[i] & 15]};
    return s;
}

}  // namespace soak
