// Child processes with separate stdout and stderr pipes.
#include "child.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

// Runs a program with its stdout and stderr on two pipes and hands back both texts with the exit
// status. The constructor spawns the process, the wait calls read one pipe until a text shows up,
// and stop or finish drain both pipes and reap it. Whatever is read gathers in got_, so the final
// Outcome also holds what an earlier wait consumed.
extern char** environ;

namespace tooltest {

std::string buildDir() {
    const char* dir = std::getenv("TARVIX_BUILD_DIR");
    return dir != nullptr ? dir : "build";
}

// The cross suites start the build's programs (the target's) through the emulator in
// TARVIX_EMULATOR, and the simulator from the host's own build in TARVIX_NATIVE_BUILD_DIR:
// a terminal's SP is a processor of its own.
std::string program(const std::string& name) {
    const char* native = std::getenv("TARVIX_NATIVE_BUILD_DIR");
    if (native != nullptr && name == "tarvix-spsim") return std::string(native) + "/bin/" + name;
    return buildDir() + "/bin/" + name;
}

Child::Child(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    // An extra entry takes the place of an inherited one of the same name (a first entry wins for getenv).
    std::vector<std::string> storage;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extraEnv) replaced = replaced || x.rfind(name, 0) == 0;
        if (!replaced) storage.push_back(entry);
    }
    for (const auto& e : extraEnv) storage.push_back(e);
    std::vector<char*> envp, argv;
    for (auto& e : storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a;
    const char* emulator = std::getenv("TARVIX_EMULATOR");
    const char* native = std::getenv("TARVIX_NATIVE_BUILD_DIR");
    // Only the build's own programs are the target's; scripts and the native simulator run as they are.
    if (emulator != nullptr && path.rfind(buildDir() + "/", 0) == 0 &&
        !(native != nullptr && path.rfind(std::string(native) + "/", 0) == 0)) {
        std::istringstream words(emulator);
        for (std::string w; words >> w;) a.push_back(w);
    }
    a.push_back(path);
    a.insert(a.end(), args.begin(), args.end());
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, a[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

Child::~Child() {
    if (pid_ > 0) stop();
    for (int fd : {out_, err_}) {
        if (fd >= 0) ::close(fd);
    }
}

// Searches all text gathered so far, not just the last read: a text split over two reads is found,
// and one that came earlier returns at once.
bool Child::waitFor(int fd, std::string& into, const std::string& text) {
    char buf[4096];
    for (;;) {
        if (into.find(text) != std::string::npos) return true;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return into.find(text) != std::string::npos;
        into.append(buf, static_cast<std::size_t>(n));
    }
}

bool Child::waitOut(const std::string& text) { return waitFor(out_, got_.out, text); }
bool Child::waitErr(const std::string& text) { return waitFor(err_, got_.err, text); }

Outcome Child::stop() {
    // The guard matters: kill with pid -1 would signal every process this user may signal.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return finish();
}

Outcome Child::finish() {
    // Both pipes drained together, so a child filling one never blocks on it.
    char buf[4096];
    struct pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int open = 2;
    while (open > 0 && ::poll(p, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || p[i].revents == 0) continue;
            ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n <= 0) {
                // poll skips a negative descriptor, so the ended pipe no longer wakes the loop.
                p[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? got_.out : got_.err).append(buf, static_cast<std::size_t>(n));
        }
    }
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // A child ended by SIGKILL (9) gives 137.
        got_.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Keeps a later stop or the destructor from signalling a reaped pid, which the system may
        // have reused.
        pid_ = -1;
    }
    return got_;
}

std::vector<std::string> jvmEnv() {
    std::vector<std::string> env;
#ifdef TARVIX_JVM_ENV
    std::istringstream entries(TARVIX_JVM_ENV);
    for (std::string e; std::getline(entries, e, '|');) {
        if (!e.empty()) env.push_back(e);
    }
#endif
    return env;
}

Outcome run(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    Child c(path, args, extraEnv);
    return c.finish();
}

}  // namespace tooltest
