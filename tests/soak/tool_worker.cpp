// The management service of the soak: the tarvix tool run once per call, looping over system
// information, a memory card in slot 1, the PIN pad's MAC and PIN block, the printer and the display.
// Each call carries its own marker (the card bytes, the MAC input, the card number of the PIN block,
// the printed and shown text) and its answer is checked against what the simulator must have.
#include "tool_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "spsim/pinpad.h"

extern char** environ;

namespace soak {
namespace {

// The initialisation the tool runs first: the boot-loader probe (firmware version, up to 20
// handshakes at the boot loader's rate, the jump), then up to 26 challenge attempts of 100 ms.
constexpr std::int64_t kInitDeadlineMs = exchangeDeadline(2000) + 20 * exchangeDeadline(100) + exchangeDeadline(100) +
                                         26 * (exchangeDeadline(100) + 10) + kLockWaitMs;
// Past this a tool call is stopped and counted as a hang.
constexpr int kHardLimitMs = 240000;

struct Ran {
    int exit = -1;
    std::string out, err;
};

}  // namespace

std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) envs.push_back(v);
    }
    envs.insert(envs.end(), extra.begin(), extra.end());
    return envs;
}

namespace {

Ran runTool(const std::string& tool, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    Ran r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    const std::vector<std::string> envs = environment(env);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(tool.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    const std::int64_t until = nowMs() + kHardLimitMs;
    bool openOut = true, openErr = true;
    while (openOut || openErr) {
        struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        const std::int64_t left = until - nowMs();
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(p, 2, static_cast<int>(left)) < 0) continue;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if ((p[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n <= 0) {
                (i == 0 ? openOut : openErr) = false;
                p[i].fd = -1;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The result codes the tool printed ("tarvix: WHAT: CODE MEANING").
std::vector<long> codesIn(const std::string& err) {
    std::vector<long> codes;
    static const std::regex kLine(R"(tarvix: [^\n]*?: (-[0-9]+) )");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), kLine); it != std::sregex_iterator(); ++it)
        codes.push_back(std::stol((*it)[1].str()));
    return codes;
}

std::string field(const std::string& out, const std::string& key) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            std::string v = line.substr(key.size());
            const std::size_t at = v.find_first_not_of(' ');
            return at == std::string::npos ? "" : v.substr(at);
        }
    }
    return "";
}

spsim::Bytes unhex(const std::string& s) { return spsim::hexBytes(s); }

class ToolWorker {
public:
    ToolWorker(const ToolSetup& s, RecordFile& rec) : s_(s), rec_(rec), gen_(s.seed ^ 0x70011ULL) {
        spsim::tdesEcb(unhex(s.masterKey), unhex(s.pinKeyUnderMaster), pinKey_, false);
        spsim::tdesEcb(unhex(s.masterKey), unhex(s.macKeyUnderMaster), macKey_, false);
    }

    void one() {
        switch (std::uniform_int_distribution<int>(0, 6)(gen_)) {
            case 0:
                info();
                break;
            case 1:
            case 2:
                memcard();
                break;
            case 3:
                mac();
                break;
            case 4:
                pin();
                break;
            case 5:
                print();
                break;
            default:
                display();
                break;
        }
    }

private:
    Ran call(const std::vector<std::string>& args) {
        return runTool(s_.tool, args, {"TARVIX_LOG_FILE=" + s_.logFile, "TARVIX_DEBUG_LEVEL=2"});
    }

    // A failed call: a code it may return, or a wrong answer.
    Outcome failure(const Ran& r, long familyBase, std::string& detail) {
        const std::vector<long> codes = codesIn(r.err);
        detail += " exit=" + std::to_string(r.exit);
        for (long c : codes) detail += " " + std::to_string(c);
        if ((r.exit != 1 && r.exit != 3) || codes.empty()) return Outcome::Wrong;
        for (long c : codes) {
            if (!isLinkCode(c) && !(familyBase != 0 && inFamily(c, familyBase))) return Outcome::Wrong;
        }
        return Outcome::Code;
    }

    static std::string oneLine(std::string s) {
        for (char& c : s) {
            if (c == '\n' || c == ' ') c = '_';
        }
        return s.substr(0, 300);
    }

    // calls: the library calls the command makes, each under the lock; waitMs: a wait of its own.
    void record(const std::string& family, Outcome o, std::int64_t start, int calls, std::string detail, const Ran& r,
                std::int64_t waitMs = 0) {
        if (o == Outcome::Wrong || o == Outcome::Crossed) detail += " out=" + oneLine(r.out) + " err=" + oneLine(r.err);
        rec_.op(family, o, start, nowMs(), kInitDeadlineMs + calls * (exchangeDeadline(3500) + kLockWaitMs) + waitMs,
                detail);
    }

    void info() {
        const std::int64_t start = nowMs();
        const Ran r = call({"info"});
        std::string detail;
        Outcome o = Outcome::Ok;
        // Whatever fields arrived must be the simulator's, whether or not others failed.
        const struct {
            const char* key;
            const char* want;
        } kFields[] = {{"firmware", "SPSIM-V2.3.1"},
                       {"serial number", "20250721000012345678"},
                       {"customer serial", "CUST-0042"},
                       {"device info", "model=SIM"}};
        for (const auto& f : kFields) {
            const std::string got = field(r.out, f.key);
            if (!got.empty() && got != f.want) {
                o = Outcome::Wrong;
                detail += std::string(" ") + f.key + "=" + got;
            }
        }
        if (o == Outcome::Ok && r.exit != 0) o = failure(r, 0, detail);
        record("info", o, start, 8, detail, r);
    }

    // Four places on the card, each with the bytes it may hold: the last write that succeeded, and
    // any later write that ended in a code (it may have been done or not).
    void memcard() {
        const int place = std::uniform_int_distribution<int>(0, 3)(gen_);
        const std::string addr = std::to_string(16 * place);
        auto& may = cardMay_[place];
        // A blank card's bytes until a write is known to have been done.
        if (may.empty()) may.insert("FFFFFFFFFFFFFFFF");
        if (std::uniform_int_distribution<int>(0, 1)(gen_) == 0) {
            std::uint8_t m[8];
            for (auto& b : m) b = static_cast<std::uint8_t>(gen_());
            const std::string marker = hex(m, sizeof m);
            const std::int64_t start = nowMs();
            const Ran r = call({"memcard", "--type", "at24", "--zone", "1", "--slot", "1", "write", addr, marker});
            std::string detail = "at " + addr;
            Outcome o = Outcome::Ok;
            if (r.exit == 0) {
                may = {marker};
            } else {
                o = failure(r, -1200, detail);
                may.insert(marker);
            }
            record("memcard", o, start, 4, detail, r);
            return;
        }
        const std::int64_t start = nowMs();
        const Ran r = call({"memcard", "--type", "at24", "--zone", "1", "--slot", "1", "read", addr, "8"});
        std::string detail = "at " + addr;
        Outcome o = Outcome::Ok;
        if (r.exit == 0) {
            std::string got;
            for (char c : r.out) {
                if (std::isxdigit(static_cast<unsigned char>(c))) got.push_back(c);
            }
            if (may.count(got) != 0) {
                may = {got};
            } else {
                bool elsewhere = false;
                for (const auto& other : cardMay_) elsewhere = elsewhere || other.second.count(got) != 0;
                o = elsewhere ? Outcome::Crossed : Outcome::Wrong;
                detail += " got " + got;
            }
        } else {
            o = failure(r, -1200, detail);
        }
        record("memcard", o, start, 4, detail, r);
    }

    void remember(std::deque<std::string>& recent, const std::string& v) {
        recent.push_back(v);
        if (recent.size() > 200) recent.pop_front();
    }

    void mac() {
        spsim::Bytes data(16);
        for (auto& b : data) b = static_cast<std::uint8_t>(gen_());
        const std::string want = hex(spsim::macAlg3(macKey_, data).data(), 8);
        const std::int64_t start = nowMs();
        const Ran r = call({"mac", "1", "1", hex(data.data(), data.size())});
        std::string detail;
        Outcome o = Outcome::Ok;
        if (r.exit == 0) {
            std::string got = field(r.out, "MAC:");
            if (got != want) {
                o = std::find(recentMacs_.begin(), recentMacs_.end(), got) != recentMacs_.end() ? Outcome::Crossed
                                                                                                : Outcome::Wrong;
                detail = "got " + got + " want " + want;
            }
        } else {
            o = failure(r, -1500, detail);
        }
        remember(recentMacs_, want);
        record("pinpad.mac", o, start, 1, detail, r);
    }

    void pin() {
        std::string pan = "4";
        for (int i = 0; i < 15; ++i) pan.push_back(static_cast<char>('0' + gen_() % 10));
        const std::int64_t start = nowMs();
        const Ran r = call({"pin", "--pan", pan, "--keys", "1234E"});
        std::string detail;
        Outcome o = Outcome::Ok;
        if (r.exit == 0) {
            const std::string got = panOfBlock(field(r.out, "PIN block:"));
            if (got != pan.substr(pan.size() - 13, 12)) {
                o = std::find(recentPans_.begin(), recentPans_.end(), got) != recentPans_.end() ? Outcome::Crossed
                                                                                                : Outcome::Wrong;
                detail = "block gives " + got;
            }
        } else {
            o = failure(r, -1500, detail);
        }
        remember(recentPans_, pan.substr(pan.size() - 13, 12));
        // PIN entry start, the block polled (up to 60 s of 200 ms polls), a cancel on failure.
        record("pinpad.pin", o, start, 3, detail, r, 60000);
    }

    // The 12 card-number digits a format-0 block was made with when its PIN is 1234, or "bad".
    std::string panOfBlock(const std::string& blockHex) {
        spsim::Bytes clear;
        if (!spsim::tdesEcb(pinKey_, unhex(blockHex), clear, false) || clear.size() != 8) return "bad";
        const std::uint8_t pinField[8] = {0x04, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::uint8_t panField[8];
        for (int i = 0; i < 8; ++i) panField[i] = clear[static_cast<std::size_t>(i)] ^ pinField[i];
        if (panField[0] != 0 || panField[1] != 0) return "bad";
        return hex(panField + 2, 6);
    }

    void print() {
        const std::string text = "SOAK " + std::to_string(gen_() % 1000000000);
        const std::int64_t start = nowMs();
        const Ran r = call({"print", "text", text});
        std::string detail;
        Outcome o = r.exit == 0 ? Outcome::Ok : failure(r, -1400, detail);
        record("printer", o, start, 4, detail, r);
    }

    void display() {
        const std::string text = "SOAK " + std::to_string(gen_() % 1000000000);
        const std::int64_t start = nowMs();
        const Ran r = call({"display", "text", "1", "1", text});
        std::string detail;
        Outcome o = r.exit == 0 ? Outcome::Ok : failure(r, 0, detail);
        // The display's own statuses map as the system family's: -1 .. -99.
        if (o == Outcome::Wrong && r.exit == 1) {
            bool all = true;
            for (long c : codesIn(r.err)) all = all && (isLinkCode(c) || (c < 0 && c > -100));
            if (all && !codesIn(r.err).empty()) o = Outcome::Code;
        }
        record("display", o, start, 4, detail, r);
    }

    const ToolSetup& s_;
    RecordFile& rec_;
    std::mt19937_64 gen_;
    spsim::Bytes pinKey_, macKey_;
    std::map<int, std::set<std::string>> cardMay_;
    std::deque<std::string> recentMacs_, recentPans_;
};

}  // namespace

void runToolWorker(const ToolSetup& s, RecordFile& rec, const std::atomic<bool>& stop) {
    ToolWorker w(s, rec);
    while (!stop) w.one();
}

int runToolOnce(const ToolSetup& s, const std::vector<std::string>& args, std::string* out) {
    const Ran r = runTool(s.tool, args, {"TARVIX_LOG_FILE=" + s.logFile, "TARVIX_DEBUG_LEVEL=2"});
    if (out != nullptr) *out = r.out + r.err;
    return r.exit;
}

}  // namespace soak
