// The private daemon: pcscd in the foreground under "unshare -m", with a temporary folder bound
// over /run (so /run/pcscd is that folder's, made there), its reader.conf naming the vpcd driver.
#include "private_pcscd.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "hosts/pcsc/channel.h"

namespace pcsctest {
namespace {
namespace fs = std::filesystem;
using tooltest::Child;

// Two install locations for the same driver; the first one that exists is used.
const char* const kDriverPaths[] = {"/usr/lib/pcsc/drivers/serial/libifdvpcd.so",
                                    "/usr/lib/x86_64-linux-gnu/pcsc/drivers/serial/libifdvpcd.so"};
// The time spent asking the daemon in each step comes on top of these five seconds.
constexpr int kWaitSteps = 200;  // 200 x 25 ms for the daemon or a card to be seen

// Returns the first path that can be run or read, or an empty string. Reading is enough because
// the driver is a shared library, which need not carry the execute bit.
std::string found(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates) {
        if (::access(c.c_str(), X_OK) == 0 || ::access(c.c_str(), R_OK) == 0) return c;
    }
    return "";
}

// Looks in four fixed folders and not in PATH, so the answer does not depend on the caller's
// environment.
std::string onPath(const std::string& name) {
    std::vector<std::string> c;
    for (const char* d : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) c.push_back(std::string(d) + "/" + name);
    return found(c);
}

std::string driver() { return found(std::vector<std::string>(std::begin(kDriverPaths), std::end(kDriverPaths))); }

// Tries the port on all addresses and lets it go again, since the driver is the one that has to
// listen there. SO_REUSEADDR keeps old connections that are still closing from making a port look
// taken.
bool bindable(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Two free ports in a row: the driver listens on one per reader.
int freePortPair() {
    for (int tries = 0; tries < 200; ++tries) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        socklen_t len = sizeof a;
        int port = 0;
        // The port in the address is still 0, so the kernel picks a free one and getsockname tells
        // which.
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        // Closed before the checks below, or the port would be found in use by this very socket.
        if (fd >= 0) ::close(fd);
        // 65535 is left out because it has no next port. If the kernel gives 40000, both 40000 and
        // 40001 must be bindable.
        if (port > 0 && port < 65535 && bindable(port) && bindable(port + 1)) return port;
    }
    return 0;
}
}  // namespace

// The text is the reason a test prints when it skips; empty means that the daemon can be tried.
std::string PrivatePcscd::unavailable() {
    if (::geteuid() != 0) return "the private pcscd needs root (unshare -m and a bind mount over /run)";
    if (onPath("unshare").empty()) return "no unshare program";
    if (onPath("pcscd").empty()) return "no pcscd (apt-get install pcscd)";
    if (driver().empty()) return "no vpcd reader driver (apt-get install vsmartcard-vpcd)";
    return "";
}

PrivatePcscd& PrivatePcscd::shared() {
    // Built at the first call and destroyed when the process exits, so the tests of one process
    // share a daemon.
    static PrivatePcscd daemon;
    return daemon;
}

PrivatePcscd::PrivatePcscd() : dir_(temp_.path().string()) {
    // The ports come first because the reader configuration below is written with them.
    port_ = freePortPair();
    if (port_ == 0) {
        error_ = "no two free ports in a row";
        return;
    }
    fs::create_directories(dir_ + "/conf");
    fs::create_directories(dir_ + "/run");
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before start() runs the daemon.
    std::ofstream(dir_ + "/conf/vpcd") << "FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:" << port_ << "\nLIBPATH "
                                       << driver() << "\nCHANNELID " << port_ << "\n";
    // The daemon sees this folder as /run inside its own mount namespace; from outside, its socket
    // is found at this path. The variable is set before the first PC/SC call, and child processes
    // inherit it.
    socket_ = dir_ + "/run/pcscd/pcscd.comm";
    ::setenv("PCSCLITE_CSOCK_NAME", socket_.c_str(), 1);
    start();
}

void PrivatePcscd::start() {
    // A restart that works must also clear what an earlier start left here.
    error_.clear();
    // /run itself is covered (not /run/pcscd, which need not exist): the daemon's folder is made
    // in the temporary one, and nothing is left on the machine.
    const std::string script =
        "mount --bind \"$0\" /run && mkdir -p /run/pcscd && exec pcscd -f -c \"$1\" >\"$2\" 2>&1";
    // A test process that dies without its destructors takes the daemon with it.
    std::vector<std::string> args = {"-m"};
    // Placed between unshare and sh, and simply left out where setpriv is not installed. The
    // script ends in exec, so pcscd itself takes over the process that gets the signal.
    if (const std::string setpriv = onPath("setpriv"); !setpriv.empty())
        args.insert(args.end(), {setpriv, "--pdeathsig", "TERM"});
    // After the script, sh takes its arguments as $0, $1 and $2: the folder to bind, the
    // configuration folder and the log file.
    args.insert(args.end(), {"sh", "-c", script, dir_ + "/run", dir_ + "/conf", dir_ + "/pcscd.log"});
    daemon_ = std::make_unique<Child>(onPath("unshare"), args);
    if (daemon_->pid() <= 0) {
        error_ = "unshare could not be started";
        return;
    }
    for (int i = 0; i < kWaitSteps; ++i) {
        std::vector<hosts::pcsc::ReaderState> readers;
        // An answering service is not enough: both readers must be listed before a test may rely
        // on them.
        if (hosts::pcsc::listReaders(readers) == hosts::pcsc::Result::kOk && readers.size() == 2) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    error_ = "the private pcscd did not show its two readers; its log:\n" + log();
}

void PrivatePcscd::restart() {
    // The cards go while the daemon still runs, because eject() waits for it to report the reader
    // empty.
    for (int reader = 0; reader < 2; ++reader) eject(reader);
    if (daemon_ != nullptr) daemon_->stop();
    daemon_.reset();
    // The same folder, socket and ports: the client library keeps the socket's name.
    start();
}

PrivatePcscd::~PrivatePcscd() {
    // Direct resets instead of eject(): nobody will use the readers again, so there is no need to
    // wait for the daemon to notice.
    for (auto& c : cards_) c.reset();
    if (daemon_ != nullptr) daemon_->stop();
}

std::string PrivatePcscd::log() const {
    std::ifstream in(dir_ + "/pcscd.log");
    std::stringstream s;
    // The simulator's own error goes first, since the daemon's log cannot tell why a card never
    // arrived.
    if (!cardError_.empty()) s << cardError_ << "\n";
    s << in.rdbuf();
    return s.str();
}

// Polls until the reader is in the wanted state, and returns false when the steps run out. A
// failed listing counts as not yet, not as an answer.
bool PrivatePcscd::waitReaders(int reader, bool present) {
    const std::string name = reader == 0 ? kReader0 : kReader1;
    for (int i = 0; i < kWaitSteps; ++i) {
        std::vector<hosts::pcsc::ReaderState> readers;
        if (hosts::pcsc::listReaders(readers) == hosts::pcsc::Result::kOk) {
            for (const auto& r : readers) {
                if (r.name == name && r.present == present) return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool PrivatePcscd::insert(int reader, const std::string& kind, const std::vector<std::string>& options,
                          const std::string& keysDir) {
    // A card still in the reader is ended first, and its absence awaited, so that the wait below
    // cannot take the old card for the new one.
    eject(reader);
    cardError_.clear();
    // Reader 0 is on the first port of the pair and reader 1 on the next.
    std::vector<std::string> args = {"--vpcd", "127.0.0.1:" + std::to_string(port_ + reader), "--card", kind};
    args.insert(args.end(), options.begin(), options.end());
    cards_[reader] =
        std::make_unique<Child>(tooltest::program("tarvix-vcard"), args,
                                std::vector<std::string>{"TARVIX_SYSROOT=" + (keysDir.empty() ? dir_ : keysDir)});
    // When the word never comes, the exit code and error output are kept for log().
    if (!cards_[reader]->waitOut("inserted")) {
        const tooltest::Outcome o = cards_[reader]->finish();
        cardError_ = "tarvix-vcard ended (" + std::to_string(o.exit) + "): " + o.err;
        return false;
    }
    // The simulator's word covers only its own side; the daemon has to notice the card before a
    // connect can succeed.
    if (!waitReaders(reader, true)) {
        cardError_ = "the daemon did not see the card in reader " + std::to_string(reader);
        return false;
    }
    return true;
}

void PrivatePcscd::eject(int reader) {
    // Ejecting an empty reader costs no waiting, so callers need not check first.
    if (cards_[reader] == nullptr) return;
    cards_[reader].reset();
    // Without this wait the next listing could still show the card that has just gone.
    waitReaders(reader, false);
}

}  // namespace pcsctest
