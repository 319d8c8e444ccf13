// tarvix-soak: a terminal's life in minutes. One virtual SP on one link spoils its answers at a
// rate; three processes use it at once, each on its own resources: the tarvix tool looping over
// families, a JVM running contact payments and taps through the kernel's bridge, and a native host
// running the kernel's step API on slot 2. Every call is checked, and the end table says what the
// link did and what the processes saw. Exit 0 when every must-be-0 figure is 0 and nothing grew.
//
//   tarvix-soak [--minutes M] [--seed N] [--rate R] [--kinds K,...] [--baud N] [--keep DIR]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "hosts/sysroot.h"
#include "record.h"
#include "spsim/fault_rate.h"
#include "spsim/pinpad.h"
#include "tarvix/link.h"
#include "tarvix/system.h"
#include "tool_worker.h"

extern char** environ;

namespace soak {
namespace {

namespace fs = std::filesystem;

// Development keys of PIN pad slot 1: the master key, and the PIN, MAC and data keys under it.
constexpr const char* kMaster = "0123456789ABCDEFFEDCBA9876543210";
// These three are held encrypted under kMaster, the form "keys load-work" is given; secrets()
// decrypts them to get the values it searches the logs for.
constexpr const char* kPinKey = "0988B74AD3BE646978CB827313F316ED";
constexpr const char* kMacKey = "1A4D672DCA6CB3351FD1B02B237AF9AE";
constexpr const char* kDataKey = "4230EF1CB268495515EA33B82BC66ACF";

struct Options {
    double minutes = 1;
    std::uint64_t seed = 0;
    // Tells an explicit --seed 0 from no seed at all, which go() replaces with a random one.
    bool seeded = false;
    // Kept as text: main checks it and startSp passes the same characters on to the simulator.
    std::string rate = "0.02";
    std::string kinds;
    std::string keep;
    std::string baud;
};

// The other programs of the run are looked for beside this executable, whatever the working
// directory or PATH.
std::string binDir() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// Both pointer arrays are built before the fork, so the child allocates nothing before it execs.
// They point into argv and envs, which must stay unchanged until then. execve does no PATH search,
// so argv[0] has to be a path. Returns -1 when the fork fails, which is why callers test for a pid
// above 0.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outFile) {
    std::vector<std::string> envs = environment(env);
    std::vector<char*> a, ep;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : envs) ep.push_back(s.data());
    ep.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execve(a[0], a.data(), ep.data());
        // A failed exec shows up in reap() as exit status 127. _exit leaves the stdio buffers
        // copied from the parent unflushed, so its pending output is not printed twice.
        _exit(127);
    }
    return pid;
}

// A file that does not exist reads as an empty string, which lets waitForText poll for output
// before the child has created it.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitForText(const std::string& path, const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (slurp(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits for a child, killing it after ms; its exit status or 128 + signal.
int reap(pid_t pid, int ms) {
    int status = 0;
    for (int waited = 0; waited < ms; waited += 50) {
        // WNOHANG returns 0 while the child still runs. A child ended by signal 11 gives 139, so a
        // crash cannot pass for exit 0.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // SIGKILL cannot be caught, so the blocking wait that follows ends and collects the child. The
    // 137 returned makes report() fail the run when a worker had to be killed.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 128 + SIGKILL;
}

// One simulator-only command (faults held back or let go), through the library under the lock.
bool holdFaults(bool hold) {
    // The request to hold the faults back travels while they are still being injected, so one try
    // may be spoiled; hence up to 50.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A try that did not get the lock must skip the close and unlock below.
        if (sdkProcessLock() != 0) continue;
        s32 r = checkDevice() == 1 ? 0 : sdkSysInit();
        if (r == 0 && (r = sdkDeviceOpen(3, 115200)) == 0) {
            const u8 code[2] = {spsim::kTestClass, spsim::kTestFaults};
            const u8 on = hold ? 0 : 1;
            u8 body[4096];
            r = sdkDeviceSendData(code, &on, 1);
            if (r >= 0) r = sdkDeviceRecvData(body, 500);
            // Success takes at least one reply byte, and that byte must be 0. An empty reply
            // leaves r at 0 and is tried again, like an error.
            if (r >= 1 && body[0] != 0) r = -1;
        }
        // Runs on failure too, since the lock is held here whatever r says; keeping it would shut
        // the other users of the link out.
        sdkDeviceClose(3);
        sdkProcessUnlock();
        if (r >= 1) return true;
    }
    return false;
}

struct Op {
    std::string worker, family, outcome;
    std::int64_t start = 0, end = 0, deadline = 0;
    std::string detail;
};
struct Mem {
    std::int64_t at = 0;
    // -1 stands for a figure that was not given.
    long rss = -1, fds = -1, refs = -1, heap = -1;
};

struct Window {
    std::string worker;
    std::int64_t start = 0, end = 0;
};

// What a process said of itself between its calls: the first figures after warm-up, and the last.
struct Growth {
    Mem warm, end;
    // Stays false when no "late" line was read; report() then counts the process as grown, because
    // there is no baseline to compare with.
    bool seen = false;
};

// Adds to ops and windows, so one call per process gathers them all in one list. growth is null
// for the tool, whose memory is not judged. A missing file adds nothing, and lines with another
// first word are passed over.
void readRecords(const std::string& worker, const std::string& path, std::vector<Op>& ops, Growth* growth,
                 std::vector<Window>& windows) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string what;
        l >> what;
        if (what == "op") {
            Op o;
            o.worker = worker;
            l >> o.family >> o.outcome >> o.start >> o.end >> o.deadline;
            // The detail keeps its leading space, which separates it from the deadline in the list
            // of failed calls.
            std::getline(l, o.detail);
            ops.push_back(o);
        } else if (what == "win") {
            Window w;
            w.worker = worker;
            // A line without two readable times is dropped rather than kept as a window at 0.
            if (l >> w.start >> w.end) windows.push_back(w);
        } else if (what == "mem" && growth != nullptr) {
            std::string phase;
            Mem m;
            l >> phase >> m.rss >> m.fds >> m.refs;
            // RecordFile::mem writes three figures; a fourth, when present, is the heap. A failed
            // read may store 0, so -1 is put back.
            if (!(l >> m.heap)) m.heap = -1;
            // The first "late" line becomes the baseline and is not replaced by later ones.
            if (phase == "late" && !growth->seen) {
                growth->warm = m;
                growth->seen = true;
            }
            // Overwritten by each later line, so a process that stops without an "end" line is
            // judged by its last "late" one.
            if (phase == "late" || phase == "end") growth->end = m;
        }
    }
}

struct Fault {
    std::int64_t at = 0;
    std::string kind;
};

// Takes the time and the kind from the start of each line and ignores what follows; lines without
// both are skipped.
std::vector<Fault> readFaults(const std::string& path) {
    std::vector<Fault> v;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        Fault f;
        if (l >> f.at >> f.kind) v.push_back(f);
    }
    return v;
}

// Secrets that must never reach a log in clear, as hex: the keys of the PIN pad, the PIN in the
// blocks a PIN makes (format 0 PIN field, the card's plaintext VERIFY block).
std::vector<std::pair<std::string, std::string>> secrets() {
    // Decrypts a key held under the master key. hex() gives upper case without spaces, the form
    // secretsIn() compares in, so any entry added to this list must have it too.
    auto clear = [](const char* under) {
        spsim::Bytes out;
        spsim::tdesEcb(spsim::hexBytes(kMaster), spsim::hexBytes(under), out, false);
        return hex(out.data(), out.size());
    };
    return {{"master key", kMaster},           {"PIN key", clear(kPinKey)},
            {"MAC key", clear(kMacKey)},       {"data key", clear(kDataKey)},
            {"PIN field", "041234FFFFFFFFFF"}, {"plaintext PIN block", "241234FFFFFFFFFF"}};
}

// Counts of each secret in a log, hex compared without spaces or case.
std::map<std::string, int> secretsIn(const std::string& path) {
    std::map<std::string, int> found;
    std::ifstream in(path);
    const auto list = secrets();
    for (std::string line; std::getline(in, line);) {
        std::string flat;
        for (char c : line) {
            // Dropping everything but hex digits makes a spaced dump such as "01 23 ab" read as
            // "0123AB".
            if (std::isxdigit(static_cast<unsigned char>(c))) flat.push_back(static_cast<char>(std::toupper(c)));
        }
        for (const auto& s : list) {
            // Counts lines, not occurrences: a line that holds the same secret twice adds 1.
            if (flat.find(s.second) != std::string::npos) ++found[s.first];
        }
    }
    return found;
}

// One soak run from start to verdict. go() starts the simulator, loads keys with faults held back,
// starts the workers, sleeps through the run and ends in stopAll(), which calls report() once the
// processes are gone. The directory dir_ is the meeting point: records, logs and the marker files
// jvm.ready, warm and stop all live there.
class Run {
public:
    explicit Run(const Options& o) : o_(o) {}

    int go() {
        // Stored back into the options, so the simulator, the tool and the JVM share it, and the
        // printed value can be given to --seed to repeat the draw.
        if (!o_.seeded) o_.seed = std::random_device{}();
        dir_ = o_.keep.empty() ? (root_.root() / "run").string() : o_.keep;
        fs::create_directories(dir_);
        // A kept folder of an earlier run: only the files a run writes go, so records never mix.
        for (const char* f :
             {"tool.rec", "kernel.rec", "jvm.rec", "tool.debug", "kernel.debug", "jvm.debug", "soak.debug",
              "faults.log", "spsim.out", "kernel.out", "jvm.out", "kernel.capk", "jvm.ready", "warm", "stop"}) {
            std::error_code ec;
            // The error is ignored because most of these are normally absent. A leftover jvm.ready
            // would end the wait for the JVM at once, and RecordFile would append to old records.
            fs::remove(fs::path(dir_) / f, ec);
        }
        std::printf("soak: %.1f minutes, fault rate %s, seed %llu, records in %s\n", o_.minutes, o_.rate.c_str(),
                    static_cast<unsigned long long>(o_.seed), dir_.c_str());
        // Shows the seed straight away even when stdout is a pipe, so it is known if the run is
        // cut short.
        std::fflush(stdout);
        root_.setProperty("ro.qmr.platform.tag", "qmrpt002");
        root_.setProperty("ro.product.model", "Q52M");
        root_.write("/dev/share_int_dev", "");
        if (!startSp()) return 1;
        const int setUp = prepare();
        // From here on a failure goes through stopAll(), which stops the simulator as well; a
        // value other than 0 makes it skip the report.
        if (setUp != 0) return stopAll(setUp);
        if (!startWorkers()) return stopAll(1);
        const std::int64_t began = nowMs();
        const std::int64_t total = static_cast<std::int64_t>(o_.minutes * 60000);
        // A fifth of the run, held between 15 s and 120 s: 1 minute gives 12 s, raised to 15; 5
        // minutes give 60 s; 20 minutes give 240 s, cut to 120. A run asked to last 6 s therefore
        // still takes about 15.
        const std::int64_t warm = std::max<std::int64_t>(std::min<std::int64_t>(total / 5, 120000), 15000);
        std::this_thread::sleep_for(std::chrono::milliseconds(warm));
        std::ofstream(dir_ + "/warm") << "warm\n";
        // Measured from the start, so time lost in the first sleep does not lengthen the run.
        const std::int64_t left = total - (nowMs() - began);
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        return stopAll(0);
    }

private:
    bool startSp() {
        // The --faults value is the rate alone or the rate and the kinds joined by a comma, the
        // same string main has already checked.
        std::vector<std::string> argv{binDir() + "/tarvix-spsim",
                                      "--sysroot",
                                      root_.root().string(),
                                      "--faults",
                                      o_.kinds.empty() ? o_.rate : o_.rate + "," + o_.kinds,
                                      "--seed",
                                      std::to_string(o_.seed),
                                      "--fault-log",
                                      dir_ + "/faults.log"};
        // Slot 1 a memory card for the tool, slot 2 the native host's payment card; the JVM puts its
        // own in slot 0 and the field.
        simPid_ = spawn(argv, {"TARVIX_SIM_CARDS=slot1=at24c02,slot2=emv-dda"}, dir_ + "/spsim.out");
        if (!waitForText(dir_ + "/spsim.out", "ready", 5000)) {
            std::fprintf(stderr, "tarvix-spsim did not start:\n%s", slurp(dir_ + "/spsim.out").c_str());
            return false;
        }
        std::error_code ec;
        // Taken once the simulator reports ready and before any worker runs. A copy that fails,
        // for instance because the source is missing, fails the start.
        fs::copy_file(root_.at("/emv-capk"), dir_ + "/kernel.capk", fs::copy_options::overwrite_existing, ec);
        return !ec;
    }

    // The terminal's ground, laid while the faults are held back: the PIN pad's keys.
    int prepare() {
        // This setup serves both the two key commands below and the tool worker's thread later.
        tool_.tool = binDir() + "/tarvix";
        tool_.logFile = dir_ + "/tool.debug";
        tool_.seed = o_.seed;
        tool_.masterKey = kMaster;
        tool_.pinKeyUnderMaster = kPinKey;
        tool_.macKeyUnderMaster = kMacKey;
        tool_.dataKeyUnderMaster = kDataKey;
        // For the library calls this process makes itself, so it is set before the first of them
        // in holdFaults(). The spawned JVM and native host get a log file of their own.
        setenv("TARVIX_LOG_FILE", (dir_ + "/soak.debug").c_str(), 1);
        if (!holdFaults(true)) {
            std::fprintf(stderr, "soak: the simulator did not take the command that holds its faults\n");
            return 1;
        }
        std::string out;
        // The master key has to go first because the working keys come encrypted under it; the ||
        // skips the second command when the first fails.
        if (runToolOnce(tool_, {"keys", "load-master", "1", kMaster}, &out) != 0 ||
            runToolOnce(tool_, {"keys", "load-work", "1", kPinKey, kMacKey, kDataKey}, &out) != 0) {
            std::fprintf(stderr, "soak: keys not loaded: %s\n", out.c_str());
            return 1;
        }
        // Without this the workers would run on a link that spoils nothing, so a failure ends the
        // run.
        if (!holdFaults(false)) return 1;
        return 0;
    }

    // The JVM first: the kernel's own initialisation through its bridge starts the device library
    // without the process lock, so it runs before anyone else uses the link.
    bool startWorkers() {
        const std::string bin = binDir();
        // Equal -Xms and -Xmx with AlwaysPreTouch make the whole Java heap resident from the
        // start, so filling it later does not look like growth in the JVM's RSS.
        jvmPid_ = spawn({TARVIX_SOAK_JAVA, "-Xms64m", "-Xmx64m", "-XX:+AlwaysPreTouch", "-XX:+UseSerialGC",
                         "-Djava.library.path=" TARVIX_SOAK_LIB_DIR, "-cp", TARVIX_SOAK_CLASS_PATH,
                         "com.pos.sdk.emv.SoakWorker", dir_, std::to_string(o_.seed), bin},
                        {"TARVIX_LOG_FILE=" + dir_ + "/jvm.debug"}, dir_ + "/jvm.out");
        if (!waitForFile(dir_ + "/jvm.ready", 120000)) {
            std::fprintf(stderr, "soak: the JVM did not start:\n%s", slurp(dir_ + "/jvm.out").c_str());
            return false;
        }
        kernelPid_ = spawn({bin + "/tarvix-soak-kernel", dir_}, {"TARVIX_LOG_FILE=" + dir_ + "/kernel.debug"},
                           dir_ + "/kernel.out");
        toolRec_ = std::make_unique<RecordFile>(dir_ + "/tool.rec");
        // The thread works on tool_, toolRec_ and stopTool_ of this object, so the record file
        // must exist before it starts and stopAll() must join it before the object goes.
        toolThread_ = std::thread([this] { runToolWorker(tool_, *toolRec_, stopTool_); });
        return true;
    }

    bool waitForFile(const std::string& path, int ms) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (fs::exists(path)) return true;
            int status = 0;
            // A JVM that has died ends the wait early. This waitpid has already collected it, so
            // the pid is cleared to keep stopAll() from waiting for it again.
            if (jvmPid_ > 0 && waitpid(jvmPid_, &status, WNOHANG) == jvmPid_) {
                jvmPid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Safe to call after a partial start: what was not started is skipped and counts as exit 0.
    // Workers are told to stop and waited for first, and the simulator goes last because their
    // final calls still need it to answer.
    int stopAll(int setUpFailure) {
        std::ofstream(dir_ + "/stop") << "stop\n";
        stopTool_ = true;
        if (toolThread_.joinable()) toolThread_.join();
        const int kernelExit = kernelPid_ > 0 ? reap(kernelPid_, 120000) : 0;
        const int jvmExit = jvmPid_ > 0 ? reap(jvmPid_, 120000) : 0;
        if (simPid_ > 0) {
            kill(simPid_, SIGTERM);
            reap(simPid_, 10000);
        }
        // After a failed set-up there is nothing to judge, so its code is returned without a
        // table.
        if (setUpFailure != 0) return setUpFailure;
        return report(kernelExit, jvmExit);
    }

    int report(int kernelExit, int jvmExit) {
        std::vector<Op> ops;
        std::vector<Window> windows;
        Growth kernel, jvm;
        readRecords("tool", dir_ + "/tool.rec", ops, nullptr, windows);
        readRecords("kernel", dir_ + "/kernel.rec", ops, &kernel, windows);
        readRecords("jvm", dir_ + "/jvm.rec", ops, &jvm, windows);
        const std::vector<Fault> faults = readFaults(dir_ + "/faults.log");

        std::map<std::string, std::map<std::string, int>> byFamily;
        int wrong = 0, crossed = 0, overruns = 0;
        for (const Op& o : ops) {
            ++byFamily[o.family][o.outcome];
            if (o.outcome == "wrong") ++wrong;
            if (o.outcome == "crossed") ++crossed;
            // A deadline of 0 also covers an op line whose deadline could not be read. A call from
            // 1000 to 3500 with a deadline of 2000 took 2500 and counts; one that takes exactly
            // 2000 does not.
            if (o.deadline <= 0 || o.end - o.start > o.deadline) ++overruns;
        }
        // A fault belongs to the process whose library call was talking to the SP then (the native
        // host and the JVM note each such call; the tool's calls are the rest), and within it to the
        // narrowest of its calls under way.
        std::map<std::string, std::map<std::string, int>> faultFate;
        for (const Fault& f : faults) {
            std::string owner = "tool";
            for (const Window& w : windows) {
                // The 2 ms let a fault logged just after the call's end still count: a window from
                // 1000 to 1040 takes one at 1042. There is no break, so if windows overlap the
                // last one read decides.
                if (w.start <= f.at && f.at <= w.end + 2) owner = w.worker;
            }
            const Op* in = nullptr;
            // With calls from 100 to 900 and from 300 to 400, a fault at 350 goes to the second,
            // 100 ms long against 800. Of two equally long calls the first read is kept.
            for (const Op& o : ops) {
                if (o.worker == owner && o.start <= f.at && f.at <= o.end &&
                    (in == nullptr || o.end - o.start < in->end - in->start))
                    in = &o;
            }
            // The last case takes both wrong and crossed calls.
            const std::string fate = in == nullptr           ? "between calls"
                                     : in->outcome == "ok"   ? "recovered"
                                     : in->outcome == "code" ? "as a code"
                                                             : "in a wrong call";
            ++faultFate[f.kind][fate];
        }

        std::printf("\n== soak table (seed %llu, fault rate %s, %.1f minutes)\n",
                    static_cast<unsigned long long>(o_.seed), o_.rate.c_str(), o_.minutes);
        std::printf("%-16s %8s %8s %8s %8s %8s\n", "calls by family", "total", "ok", "code", "wrong", "crossed");
        int total = 0;
        for (const auto& f : byFamily) {
            const auto& c = f.second;
            // at() throws for a missing key, so an outcome the family never had is tested for
            // first and read as 0.
            auto n = [&](const char* k) { return c.count(k) != 0 ? c.at(k) : 0; };
            const int t = n("ok") + n("code") + n("wrong") + n("crossed");
            total += t;
            std::printf("%-16s %8d %8d %8d %8d %8d\n", f.first.c_str(), t, n("ok"), n("code"), n("wrong"),
                        n("crossed"));
        }
        std::printf("%-16s %8d\n", "all", total);
        std::printf("\n%-16s %8s %10s %10s %14s %14s\n", "faults by kind", "injected", "recovered", "as a code",
                    "between calls", "in wrong call");
        int injected = 0;
        // Walks the simulator's list of kinds rather than the log, so a kind that was not injected
        // still gets a row of zeros.
        for (std::size_t k = 0; k < spsim::kFaultKinds; ++k) {
            const std::string name = spsim::faultName(static_cast<spsim::FaultKind>(k));
            auto& m = faultFate[name];
            const int t = m["recovered"] + m["as a code"] + m["between calls"] + m["in a wrong call"];
            injected += t;
            std::printf("%-16s %8d %10d %10d %14d %14d\n", name.c_str(), t, m["recovered"], m["as a code"],
                        m["between calls"], m["in a wrong call"]);
        }
        // The count from the fault log stands beside the simulator's own summary so the two can be
        // compared.
        std::printf("%-16s %8d   (simulator: %s)\n", "all", injected, simSummary().c_str());

        std::printf("\n%-34s %8s\n", "must be 0", "");
        std::printf("%-34s %8d\n", "wrong answers", wrong);
        std::printf("%-34s %8d\n", "answers crossed between processes", crossed);
        std::printf("%-34s %8d\n", "calls over their deadline", overruns);
        int secretHits = 0;
        for (const char* log : {"tool.debug", "kernel.debug", "jvm.debug", "soak.debug"}) {
            for (const auto& s : secretsIn(dir_ + "/" + log)) {
                secretHits += s.second;
                std::printf("  %s: %s x%d\n", log, s.first.c_str(), s.second);
            }
        }
        std::printf("%-34s %8d\n", "secrets in the level-2 logs", secretHits);

        // Growth: the native host's RSS within 512 kB; the JVM's malloc heap in use within 2 MB and its
        // RSS (a fixed Java heap; compiled code and class metadata grow in steps) within 16 MB;
        // descriptors and JNI global references no more than after warm-up (the JVM may close one of
        // its own, a jar or a temporary file, and fewer is not growth). Each process measures itself
        // between its calls.
        std::printf("\n%-30s %12s %12s\n", "after warm-up / at the end", "warm-up", "end");
        std::printf("%-30s %12ld %12ld\n", "native host RSS kB", kernel.warm.rss, kernel.end.rss);
        std::printf("%-30s %12ld %12ld\n", "native host descriptors", kernel.warm.fds, kernel.end.fds);
        std::printf("%-30s %12ld %12ld\n", "JVM RSS kB", jvm.warm.rss, jvm.end.rss);
        std::printf("%-30s %12ld %12ld\n", "JVM malloc heap in use kB", jvm.warm.heap, jvm.end.heap);
        std::printf("%-30s %12ld %12ld\n", "JVM descriptors", jvm.warm.fds, jvm.end.fds);
        std::printf("%-30s %12ld %12ld\n", "JVM JNI global references", jvm.warm.refs, jvm.end.refs);
        // The limits themselves are allowed: a native host going from 9000 to 9512 kB passes, to
        // 9513 it does not. A figure that is -1 at both ends compares as no growth.
        const bool grew = !kernel.seen || !jvm.seen || kernel.end.rss - kernel.warm.rss > 512 ||
                          kernel.end.fds > kernel.warm.fds || jvm.end.heap - jvm.warm.heap > 2048 ||
                          jvm.end.rss - jvm.warm.rss > 16384 || jvm.end.fds > jvm.warm.fds ||
                          jvm.end.refs > jvm.warm.refs;
        std::printf("%-30s %12s\n", "growth", grew ? "YES" : "none");
        std::printf("\nprocesses: native host exit %d, JVM exit %d\n", kernelExit, jvmExit);
        // total > 0 keeps a run that recorded no calls from passing on its zeros.
        const bool pass = wrong == 0 && crossed == 0 && overruns == 0 && secretHits == 0 && !grew && kernelExit == 0 &&
                          jvmExit == 0 && total > 0;
        if (!pass) {
            std::printf("\nfailed calls:\n");
            int shown = 0;
            for (const Op& o : ops) {
                const bool over = o.deadline <= 0 || o.end - o.start > o.deadline;
                // shown goes up for failed calls alone, since && evaluates it last; the first 20
                // are printed.
                if ((o.outcome == "wrong" || o.outcome == "crossed" || over) && shown++ < 20)
                    std::printf("  %s %s %s %lld ms (deadline %lld)%s\n", o.worker.c_str(), o.family.c_str(),
                                o.outcome.c_str(), static_cast<long long>(o.end - o.start),
                                static_cast<long long>(o.deadline), o.detail.c_str());
            }
            std::printf("records kept in %s\n", dir_.c_str());
            keepRecords();
        }
        std::printf("\nsoak %s (seed %llu)\n", pass ? "passed" : "FAILED", static_cast<unsigned long long>(o_.seed));
        return pass ? 0 : 1;
    }

    std::string simSummary() {
        std::istringstream in(slurp(dir_ + "/spsim.out"));
        std::string last;
        for (std::string line; std::getline(in, line);) {
            // The last matching line wins. substr(7) cuts "faults " and leaves the text from
            // "drop=" on; with no such line the summary is empty.
            if (line.rfind("faults drop=", 0) == 0) last = line.substr(7);
        }
        return last;
    }

    // A failed run's records outlive the temporary sysroot.
    void keepRecords() {
        // With --keep the records are already in a lasting place.
        if (!o_.keep.empty()) return;
        const char* tmp = std::getenv("TMPDIR");
        const fs::path to = fs::path(tmp != nullptr ? tmp : "/tmp") / ("tarvix-soak-" + std::to_string(o_.seed));
        std::error_code ec;
        // The folder is named after the seed, so a new failure with the same seed replaces the
        // earlier copy instead of mixing with it.
        fs::remove_all(to, ec);
        fs::copy(dir_, to, fs::copy_options::recursive, ec);
        if (!ec) std::printf("(copied to %s)\n", to.string().c_str());
    }

    Options o_;
    hosts::Sysroot root_;
    std::string dir_;
    ToolSetup tool_;
    // -1 means not started, or already collected by waitForFile().
    pid_t simPid_ = -1, kernelPid_ = -1, jvmPid_ = -1;
    std::unique_ptr<RecordFile> toolRec_;
    std::thread toolThread_;
    // Set by stopAll() while the tool's thread is running, hence atomic.
    std::atomic<bool> stopTool_{false};
};

// Null means help was asked for: the text goes to stdout and the result is 0. With a reason both
// go to stderr and the result is 2.
int usage(const char* why) {
    if (why != nullptr) std::fprintf(stderr, "tarvix-soak: %s\n", why);
    std::fprintf(why != nullptr ? stderr : stdout,
                 "usage: tarvix-soak [--minutes M] [--seed N] [--rate R] [--kinds K,...] [--baud N] [--keep DIR]\n"
                 "  --minutes M  how long the three processes run (default 1; fractions allowed)\n"
                 "  --seed N     the simulator's fault draw and the processes' choices (default random)\n"
                 "  --rate R     probability that the SP spoils an answer (default 0.02)\n"
                 "  --kinds K    fault kinds (default all; see tarvix-spsim --help)\n"
                 "  --baud N     the simulator paces its line at N bit/s (tarvix-spsim --baud)\n"
                 "  --keep DIR   write the records, logs and fault log into DIR and keep them\n"
                 "exit codes: 0 passed, 1 a must-be-0 figure is not 0 or something grew, 2 bad command line\n");
    return why != nullptr ? 2 : 0;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
    soak::Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return soak::usage(nullptr);
        // Apart from help, each option takes a value, so a last argument standing alone is refused
        // before its name is looked at.
        if (i + 1 >= argc) return soak::usage(("missing value after " + a).c_str());
        const std::string v = argv[++i];
        char* end = nullptr;
        if (a == "--minutes") {
            o.minutes = std::strtod(v.c_str(), &end);
            // Written as a negated range so that "nan", which strtod accepts, is refused too; an
            // empty value reads as 0 and fails the same test.
            if (*end != '\0' || !(o.minutes > 0 && o.minutes <= 24 * 60)) return soak::usage("--minutes: 0 to 1440");
        } else if (a == "--seed") {
            o.seed = std::strtoull(v.c_str(), &end, 10);
            // strtoull takes "-1" and wraps it to a huge number, and reads an empty string as 0
            // with nothing left over, so both are refused by hand.
            if (*end != '\0' || v.empty() || v[0] == '-') return soak::usage("--seed: a number");
            o.seeded = true;
        } else if (a == "--rate") {
            o.rate = v;
        } else if (a == "--kinds") {
            o.kinds = v;
        } else if (a == "--keep") {
            o.keep = v;
        } else if (a == "--baud") {
            o.baud = v;
        } else {
            return soak::usage(("unknown argument " + a).c_str());
        }
    }
    spsim::FaultRate check;
    // parse() returns the reason for a refusal, or an empty string. Checking here reports a bad
    // rate or kind as a command-line error before any process is started.
    if (std::string why = check.parse(o.kinds.empty() ? o.rate : o.rate + "," + o.kinds); !why.empty())
        return soak::usage(why.c_str());
    // Writing to a pipe whose reader has gone then returns an error instead of ending the run. An
    // ignored signal stays ignored across exec, so the spawned processes start with this setting
    // as well.
    signal(SIGPIPE, SIG_IGN);
    return soak::Run(o).go();
}
