// UART endpoint: a pty linked into the sysroot, answered by a thread.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "spsim/endpoints.h"

namespace spsim {
namespace {
// The bit rate the library set on its side: on Linux the master reports the slave's settings.
std::uint32_t lineRate(int master) {
    struct termios tio {};
    if (tcgetattr(master, &tio) != 0) return 0;
    static const struct {
        speed_t code;
        std::uint32_t rate;
    } kRates[] = {{B921600, 921600}, {B460800, 460800}, {B230400, 230400}, {B115200, 115200}, {B57600, 57600},
                  {B38400, 38400},   {B19200, 19200},   {B9600, 9600},     {B4800, 4800},     {B2400, 2400}};
    // The speed is a platform code, not necessarily a number of bits per second, hence the table.
    // A rate outside it is reported as 0, like a failed query.
    const speed_t code = cfgetospeed(&tio);
    for (const auto& r : kRates) {
        if (r.code == code) return r.rate;
    }
    return 0;
}
}  // namespace

PtyEndpoint::PtyEndpoint(Sim& sim, const std::string& linkPath) : sim_(sim), link_(linkPath) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error_ = std::string("no pty: ") + std::strerror(errno);
        if (master_ >= 0) ::close(master_);
        // With -1 here, inject and the destructor leave the descriptor alone.
        master_ = -1;
        return;
    }
    slave_ = ptsname(master_);
    // Keeping a slave descriptor open holds the pty up while the library has not opened it or has
    // closed it again.
    heldSlave_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    struct termios tio {};
    if (heldSlave_ >= 0 && tcgetattr(heldSlave_, &tio) == 0) {
        // Raw mode stops the terminal layer from echoing, translating line ends or waiting for
        // whole lines, which would damage binary frames.
        cfmakeraw(&tio);
        tcsetattr(heldSlave_, TCSANOW, &tio);
    }
    makeLink();
    if (!error_.empty()) return;
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    // Started last, since the thread uses the descriptors set up above; after a link failure there
    // is no thread and error_ tells why.
    thread_ = std::thread([this] { run(); });
}

// A stale link from an earlier run is replaced; anything else in the way is left alone and refused.
void PtyEndpoint::makeLink() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path link(link_);
    if (!link.parent_path().empty()) {
        fs::create_directories(link.parent_path(), ec);
        if (ec) {
            error_ = "cannot create " + link.parent_path().string() + ": " + ec.message();
            return;
        }
    }
    // Looks at the link itself, not its target: a stale link whose pty is gone would otherwise
    // seem absent and make the creation below fail.
    const fs::file_status st = fs::symlink_status(link, ec);
    if (fs::exists(st) && !fs::is_symlink(st)) {
        error_ = link_ + " exists and is not a link; remove it or choose another path";
        return;
    }
    if (fs::is_symlink(st)) fs::remove(link, ec);
    fs::create_symlink(slave_, link, ec);
    if (ec) {
        error_ = "cannot link " + link_ + ": " + ec.message();
        return;
    }
    madeLink_ = true;
}

PtyEndpoint::~PtyEndpoint() {
    // The order matters: flag, wake byte, join, and only then closing, so the thread never works
    // on closed descriptors. Nothing reads the wake byte, so it also ends each later wait at once.
    stop_ = true;
    if (wake_[1] >= 0) {
        char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    // Only a link this endpoint made, still pointing at its pty, is taken away.
    std::error_code ec;
    // If another endpoint has since taken over the path, the link names a different slave and
    // stays.
    if (madeLink_ && std::filesystem::read_symlink(link_, ec) == slave_) std::filesystem::remove(link_, ec);
    for (int fd : {master_, heldSlave_, wake_[0], wake_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

// Goes straight to the master, without pacing or framing.
void PtyEndpoint::inject(const Bytes& bytes) {
    if (master_ >= 0 && !bytes.empty()) (void)!::write(master_, bytes.data(), bytes.size());
}

bool PtyEndpoint::waitUntil(PacedLine::Clock::time_point at) {
    for (;;) {
        // Worked out anew each round, because a signal can end ppoll early. False means the
        // endpoint is stopping.
        const auto left = at - PacedLine::Clock::now();
        if (left <= PacedLine::Clock::duration::zero()) return !stop_;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // ppoll takes nanoseconds, where poll's whole milliseconds would be too coarse for slices
        // of about 250 us; 1.5 s splits into 1 s and 500000000 ns.
        const struct timespec ts { static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000) };
        struct pollfd w {
            wake_[0], POLLIN, 0
        };
        if (::ppoll(&w, 1, &ts, nullptr) > 0) return false;
    }
}

bool PtyEndpoint::send(const Bytes& bytes) {
    return line_.send(
        bytes, [this](const std::uint8_t* p, std::size_t n) { (void)!::write(master_, p, n); },
        [this](PacedLine::Clock::time_point at) { return waitUntil(at); });
}

bool PtyEndpoint::pause(int ms) {
    // A negative timeout would make poll wait without end.
    if (ms <= 0) return true;
    struct pollfd w {
        wake_[0], POLLIN, 0
    };
    // True when the time ran out, false when the wake pipe ended the pause.
    return ::poll(&w, 1, ms) <= 0;
}

void PtyEndpoint::run() {
    // A paced line wakes every few hundred microseconds: the default 50 us timer slack would
    // stretch each of those waits.
    prctl(PR_SET_TIMERSLACK, 1000, 0, 0, 0);
    // Lives outside the loop so that a request spread over several reads is joined.
    RequestParser parser;
    std::uint8_t buf[4096];
    while (!stop_) {
        struct pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int rc = ::poll(p, 2, -1);
        if (rc < 0 && errno == EINTR) continue;
        // Checked before reading, so a stop wins over input still waiting.
        if (rc < 0 || (p[1].revents & POLLIN) != 0) break;
        if ((p[0].revents & POLLIN) == 0) {
            ::usleep(1000);  // hang-up while no slave is open: nothing to read yet
            continue;
        }
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        // Waits until the bytes would have arrived on a real line, before any of them is parsed.
        if (!line_.received(static_cast<std::size_t>(n), [this](auto at) { return waitUntil(at); })) return;
        std::vector<Bytes> frames;
        parser.feed(buf, static_cast<std::size_t>(n), frames);
        // Asked after each read, so a rate the library changes between requests is noticed.
        const std::uint32_t rate = lineRate(master_);
        for (const Bytes& f : frames) {
            Outgoing out;
            {
                // Held across all three calls so that another thread's request cannot see this
                // line's rate; respond locks the same recursive mutex again. It is released before
                // the slow sending below.
                std::lock_guard<std::recursive_mutex> g(sim_.mutex());
                sim_.setLineRate(rate);
                out = sim_.respond(f);
                sim_.setLineRate(0);
            }
            if (!out.answer) continue;
            if (!pause(out.delayMs)) return;
            if (!send(out.noise)) return;
            // A split at 3 of a 10-byte frame sends 3 bytes, pauses, then sends 7; a split at 0 or
            // past the end sends the frame whole.
            if (out.splitAt > 0 && out.splitAt < out.frame.size()) {
                if (!send(Bytes(out.frame.begin(), out.frame.begin() + static_cast<std::ptrdiff_t>(out.splitAt))))
                    return;
                if (!pause(out.splitPauseMs)) return;
                if (!send(Bytes(out.frame.begin() + static_cast<std::ptrdiff_t>(out.splitAt), out.frame.end()))) return;
            } else if (!send(out.frame)) {
                return;
            }
        }
    }
}

}  // namespace spsim
