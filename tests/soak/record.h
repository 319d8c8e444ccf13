// What each soak process writes about its own calls, one line per call, and what the run reads back:
//   op FAMILY OUTCOME START END DEADLINE DETAIL   (monotonic milliseconds, the same clock in every
//                                                  process and in the simulator's fault log)
//   mem PHASE RSS_KB FDS GLOBAL_REFS               (-1 where a process cannot tell)
//   win START END                                  (one library call that talks to the SP: a fault
//                                                  the SP injected then belongs to this process)
// OUTCOME is ok (the value the simulator's state predicts), code (a result code the call may
// return), wrong (anything else) or crossed (an answer that carries another call's marker).
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace soak {

std::int64_t nowMs();

enum class Outcome { Ok, Code, Wrong, Crossed };
const char* outcomeName(Outcome o);

// The codes of a broken or lost exchange, which any call that talks to the SP may return under a
// noisy link, and the process lock's timeout.
bool isLinkCode(long code);
// A status code of one family's table (base - s, s 1..99).
bool inFamily(long code, long base);

// Receive limits of one exchange over the UART: the first byte within the command's timeout, each
// LEN byte and the rest within 500 ms, then the last-response ask (50 ms, and its own 500 ms
// stages), the port opened and drained twice; the lock's own wait (501 tries 20 ms apart).
inline constexpr std::int64_t kExchangeSlackMs = 500 * 3 + 50 + 500 * 3 + 2 * 200;
inline constexpr std::int64_t kLockWaitMs = 501 * 20 + 500;
constexpr std::int64_t exchangeDeadline(std::int64_t timeoutMs) { return timeoutMs + kExchangeSlackMs; }

class RecordFile {
public:
    explicit RecordFile(const std::string& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    bool ok() const { return f_ != nullptr; }
    void op(const std::string& family, Outcome o, std::int64_t start, std::int64_t end, std::int64_t deadline,
            const std::string& detail);
    void mem(const std::string& phase, long rssKb, long fds, long globalRefs);
    void window(std::int64_t start, std::int64_t end);

private:
    std::FILE* f_;
};

// Resident set (kB) and open descriptors of a process, -1 when unreadable.
long rssKb(long pid);
long openFds(long pid);

// Upper-case hex of bytes, no spaces.
std::string hex(const std::uint8_t* p, std::size_t n);

}  // namespace soak
