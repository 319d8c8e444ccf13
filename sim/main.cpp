// tarvix-spsim: the virtual SP on a pty, linked as <sysroot>/dev/ttyMT1 (or --link PATH), and on
// request a loopback host-channel socket. Prints "ready ..." once it answers; runs until SIGINT/SIGTERM.
// One simulator per link: a lock file beside the link holds the pid of the one serving it. In a sysroot
// it also lays out what a terminal's system provides: the process-lock node and the platform property.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "simcards/readers.h"
#include "spsim/endpoints.h"
#include "spsim/fault_rate.h"
#include "spsim/sim.h"

namespace {
constexpr const char* kUsage =
    "usage: tarvix-spsim [--sysroot DIR] [--link PATH] [--host-socket PORT] [--baud N] [--faults ...]\n"
    "  --sysroot DIR       link the pty as DIR/dev/ttyMT1 (default $TARVIX_SYSROOT); DIR must exist.\n"
    "                      DIR/dev/share_int_dev is made for the process lock (it stays), and a\n"
    "                      DIR/system/build.prop without ro.qmr.platform.tag gets the line\n"
    "                      ro.qmr.platform.tag=qmrpt002 (platform tag 2: the SP on UART at dev/ttyMT1)\n"
    "  --link PATH         link the pty at PATH instead\n"
    "  --host-socket PORT  also serve the host channel (connect modes 2 and 3) on 127.0.0.1:PORT\n"
    "                      for com.pos.base.SocketHostChannel (-Dtarvix.hostchannel=127.0.0.1:PORT);\n"
    "                      0 picks a free port, printed on the ready line\n"
    "  --faults RATE[,KIND...]\n"
    "                      spoil each answer with probability RATE (0..1), the kind drawn from KINDs\n"
    "                      (default all): drop late nak badlrc truncate lenzero noise flip split reset\n"
    "  --seed N            seed of the fault draw (default random); printed on the faults line\n"
    "  --boot-ms N         how long a reset SP stays silent (default 800)\n"
    "  --fault-log FILE    append each fault as 'MS KIND CLS NUM' (monotonic milliseconds)\n"
    "  --baud N            pace the pty as a UART at N bits a second (10 bits a byte), both ways:\n"
    "                      requests are taken and answers delivered no faster (default: unpaced)\n"
    "  --help              this text\n"
    "\n"
    "TARVIX_SIM_CARDS puts cards in place at start, as a list of PLACE=KIND:\n"
    "  PLACE  slot0 .. slot3 (contact slots; slot0 is the customer slot) or field (contactless)\n"
    "  e.g.   TARVIX_SIM_CARDS=slot0=emv,slot1=thaiid,field=emv\n"
    "While it runs, 'tarvix icc insert KIND [--slot N]', 'tarvix icc eject' and 'tarvix rf present KIND'\n"
    "change the cards (simulator-only commands).\n"
    "With --faults, a 'faults rate R kinds K seed N' line comes before the ready line, and the count\n"
    "of each kind injected is printed as a 'faults ...' line when the simulator stops.\n"
    "KIND:\n";

void usage(std::FILE* out) {
    std::fputs(kUsage, out);
    for (const auto& k : simcards::cardKinds()) std::fprintf(out, "  %-9s %s\n", k.name, k.what);
    std::fputs("\nexit codes: 0 stopped by SIGINT/SIGTERM, 1 could not start, 2 bad command line\n", out);
}

int fail(const std::string& why) {
    std::fprintf(stderr, "tarvix-spsim: %s\n", why.c_str());
    return 1;
}

// A port number 0..65535, or -1.
long parsePort(const char* s) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    return end != s && *end == '\0' && v >= 0 && v <= 65535 ? v : -1;
}

// The node a terminal's driver provides for the process lock: the libraries take an flock on it, so two
// processes against one simulator wait for each other as on a terminal. It stays when the simulator
// stops: a process may still hold it, and a fresh node beside it would let a second one in.
constexpr const char* kLockNode = "/dev/share_int_dev";
// Without this property a sysroot is platform tag 19, whose SP is not at dev/ttyMT1.
constexpr const char* kPlatformProperty = "ro.qmr.platform.tag";
constexpr const char* kPlatformUart = "qmrpt002";

// Empty on success, else why not.
std::string makeLockNode(const std::string& sysroot) {
    const std::string path = sysroot + kLockNode;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) ? "" : path + " exists and is not a file";
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return "cannot create " + std::filesystem::path(path).parent_path().string() + ": " + ec.message();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? "" : "cannot create " + path + ": " + std::strerror(errno);
    // Every user's processes share the one lock, whatever the umask.
    const bool shared = ::fchmod(fd, 0666) == 0;
    ::close(fd);
    return shared ? "" : "cannot open " + path + " to every user: " + std::strerror(errno);
}

// Adds the platform line to system/build.prop when no line sets the property. Empty on success, else
// why not; *wrote tells whether the line was added.
std::string ensurePlatformLine(const std::string& sysroot, bool* wrote) {
    *wrote = false;
    const std::filesystem::path prop = std::filesystem::path(sysroot) / "system" / "build.prop";
    std::string text;
    if (std::ifstream in(prop); in) {
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const std::string key = std::string(kPlatformProperty) + "=";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) == 0) return "";
    }
    std::error_code ec;
    std::filesystem::create_directories(prop.parent_path(), ec);
    if (ec) return "cannot create " + prop.parent_path().string() + ": " + ec.message();
    std::ofstream out(prop, std::ios::app);
    if (!text.empty() && text.back() != '\n') out << '\n';
    out << key << kPlatformUart << '\n';
    out.close();
    if (!out) return "cannot write " + prop.string();
    *wrote = true;
    return "";
}

bool parseUnsigned(const char* s, unsigned long long* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtoull(s, &end, 10);
    return end != s && *end == '\0' && errno == 0 && s[0] != '-';
}

// Holds <link>.lock with an flock for the life of the process: a second simulator on the same link
// finds it taken and names the pid in it. The file goes when the holder stops.
class LinkLock {
public:
    explicit LinkLock(std::string path) : path_(std::move(path)) {}
    ~LinkLock() {
        if (fd_ < 0) return;
        ::unlink(path_.c_str());
        ::close(fd_);
    }

    // Empty on success, else why not.
    std::string take() {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return "cannot create " + path_ + ": " + std::strerror(errno);
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            char pid[32] = {};
            const ssize_t n = ::pread(fd_, pid, sizeof pid - 1, 0);
            ::close(fd_);
            fd_ = -1;
            std::string who = n > 0 ? std::string(pid, static_cast<std::size_t>(n)) : "?";
            while (!who.empty() && (who.back() == '\n' || who.back() == ' ')) who.pop_back();
            return "another tarvix-spsim (pid " + who + ") already serves this link (lock " + path_ + ")";
        }
        // The holder may have gone between our open and its unlink: then lock the file now at the path.
        struct stat mine {
        }, there{};
        if (::fstat(fd_, &mine) != 0 || ::stat(path_.c_str(), &there) != 0 || mine.st_ino != there.st_ino) {
            ::close(fd_);
            fd_ = -1;
            return take();
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
            return "cannot write " + path_ + ": " + std::strerror(errno);
        return "";
    }

private:
    std::string path_;
    int fd_ = -1;
};
}  // namespace

int main(int argc, char** argv) {
    std::string link;
    long hostPort = -1;
    std::string faultSetting;
    std::string faultLog;
    long long seed = -1;
    long long bootMs = -1;
    unsigned long long baud = 0;
    std::string sysroot = std::getenv("TARVIX_SYSROOT") != nullptr ? std::getenv("TARVIX_SYSROOT") : "";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = a == "--link" || a == "--sysroot" || a == "--host-socket" || a == "--faults" ||
                            a == "--seed" || a == "--boot-ms" || a == "--fault-log" || a == "--baud";
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (!valued) {
            std::fprintf(stderr, "tarvix-spsim: unknown argument '%s' (try --help)\n", argv[i]);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tarvix-spsim: %s needs a value (try --help)\n", argv[i]);
            return 2;
        }
        const char* value = argv[++i];
        if (a == "--faults") {
            faultSetting = value;
        } else if (a == "--seed" || a == "--boot-ms") {
            unsigned long long v = 0;
            if (!parseUnsigned(value, &v) || (a == "--boot-ms" && v > 60000)) {
                std::fprintf(stderr, "tarvix-spsim: %s '%s' is not a %s\n", argv[i - 1], value,
                             a == "--seed" ? "number" : "time 0..60000 ms");
                return 2;
            }
            (a == "--seed" ? seed : bootMs) = static_cast<long long>(v);
        } else if (a == "--baud") {
            if (!parseUnsigned(value, &baud) || baud < 300 || baud > 4000000) {
                std::fprintf(stderr, "tarvix-spsim: --baud '%s' is not a bit rate 300..4000000\n", value);
                return 2;
            }
        } else if (a == "--fault-log") {
            faultLog = value;
        } else if (a == "--link") {
            link = value;
        } else if (a == "--sysroot") {
            sysroot = value;
        } else {
            hostPort = parsePort(value);
            if (hostPort < 0) {
                std::fprintf(stderr, "tarvix-spsim: --host-socket '%s' is not a port 0..65535\n", value);
                return 2;
            }
        }
    }
    if (link.empty()) {
        if (sysroot.empty()) {
            std::fprintf(stderr, "tarvix-spsim: set TARVIX_SYSROOT, --sysroot or --link (try --help)\n");
            return 2;
        }
        struct stat st {};
        if (::stat(sysroot.c_str(), &st) != 0) return fail("sysroot " + sysroot + ": " + std::strerror(errno));
        if (!S_ISDIR(st.st_mode)) return fail("sysroot " + sysroot + " is not a folder");
        link = sysroot + "/dev/ttyMT1";
    }
    // Refused before anything is made, so a bad list never starts a simulator the caller did not want.
    if (const char* list = std::getenv("TARVIX_SIM_CARDS")) {
        simcards::ContactSlots slots;
        simcards::RfField field;
        const std::string refused = simcards::insertCards(list, slots, field);
        if (!refused.empty()) {
            return fail("TARVIX_SIM_CARDS: cannot use '" + refused + "' (places slot0..slot3 and field, kinds " +
                        simcards::cardKindNames() + ")");
        }
    }
    // The printer and display write their pages and screens under the sysroot.
    if (!sysroot.empty()) ::setenv("TARVIX_SYSROOT", sysroot.c_str(), 1);
    // Blocked before any endpoint thread starts, so the stop signals reach only sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    spsim::Sim sim;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> faultLogFile(nullptr, std::fclose);
    spsim::FaultRate& faults = sim.faultRate();
    if (!faultSetting.empty()) {
        if (std::string why = faults.parse(faultSetting); !why.empty()) {
            std::fprintf(stderr, "tarvix-spsim: --faults: %s\n", why.c_str());
            return 2;
        }
        faults.setSeed(seed >= 0 ? static_cast<std::uint64_t>(seed) : std::random_device{}());
        if (bootMs >= 0) faults.setBootMs(static_cast<int>(bootMs));
        if (!faultLog.empty()) {
            faultLogFile.reset(std::fopen(faultLog.c_str(), "a"));
            if (!faultLogFile) return fail("cannot open " + faultLog + ": " + std::strerror(errno));
            faults.logTo(faultLogFile.get());
        }
        std::printf("faults rate %g kinds %s seed %llu\n", faults.rate(), faults.kindList().c_str(),
                    static_cast<unsigned long long>(faults.seed()));
    }
    // The lock file sits beside the link, so its folder must exist first.
    const std::filesystem::path folder = std::filesystem::path(link).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot create " + folder.string() + ": " + ec.message());
    LinkLock lock(link + ".lock");
    if (std::string why = lock.take(); !why.empty()) return fail(why);
    spsim::PtyEndpoint pty(sim, link);
    if (!pty.ok()) return fail(pty.error());
    pty.setBaud(static_cast<std::uint32_t>(baud));
    std::unique_ptr<spsim::HostSocketEndpoint> host;
    if (hostPort >= 0) {
        host = std::make_unique<spsim::HostSocketEndpoint>(sim, static_cast<std::uint16_t>(hostPort));
        if (!host->ok()) return fail("cannot listen on 127.0.0.1:" + std::to_string(hostPort));
    }
    if (!sysroot.empty()) {
        if (std::string why = makeLockNode(sysroot); !why.empty()) return fail(why);
    }
    // Only a link where the sysroot's platform looks for its SP makes the platform line worth writing.
    bool wrotePlatform = false;
    if (!sysroot.empty() && link == sysroot + "/dev/ttyMT1") {
        if (std::string why = ensurePlatformLine(sysroot, &wrotePlatform); !why.empty()) return fail(why);
    }
    std::printf("ready %s -> %s", link.c_str(), pty.slavePath().c_str());
    if (host) std::printf(" host-channel %s", host->endpoint().c_str());
    std::printf("\n");
    std::fflush(stdout);
    // After the ready line, which scripts take as the first line of the simulator's output.
    if (wrotePlatform) {
        std::fprintf(stderr,
                     "tarvix-spsim: %s/system/build.prop had no %s line: wrote %s=%s (platform tag 2, the SP on "
                     "UART at dev/ttyMT1)\n",
                     sysroot.c_str(), kPlatformProperty, kPlatformProperty, kPlatformUart);
    }
    int sig = 0;
    sigwait(&stop, &sig);
    if (faults.enabled()) {
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        std::printf("faults %s\n", faults.summary().c_str());
        std::fflush(stdout);
    }
    return 0;
}
