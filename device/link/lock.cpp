// The inter-process lock: the open descriptor of /dev/share_int_dev, whose driver admits one
// opener. An exclusive flock on it makes the lock hold on any Linux node as well.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/util/reentrant.h"
#include "platform/platform.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace sp {
namespace {

constexpr const char* kLockNode = "/dev/share_int_dev";
constexpr int kRetries = 500;
constexpr u32 kRetryPauseMs = 20;
constexpr s32 kNodeAbsent = -1;
constexpr s32 kRefused = -2;

pthread_mutex_t gLockMutex = PTHREAD_MUTEX_INITIALIZER;
int gLockFd = -1;
pthread_t gHolder{};
// Takes by the holding thread: a host callback that calls a locking method nests inside the
// outer call, and only the outermost release may let another process in.
u32 gDepth = 0;

// Threads of this process retrying for the lock. One that arrives while others retry takes its turn
// behind them: a holder that lets go and takes the lock again at once would otherwise beat, every
// time, a thread that looks only every 20 ms, and that thread's call would end in SDK_LOCKTIMEOUT.
u32 gRetrying = 0;

// One call's place among the retrying threads, from its first refusal (or deferral) to its end.
class Retrying {
public:
    Retrying() = default;
    ~Retrying() {
        if (!in_) return;
        common::MutexHold guard(gLockMutex);
        --gRetrying;
    }
    Retrying(const Retrying&) = delete;
    Retrying& operator=(const Retrying&) = delete;

    // True when this call may try now: it retries already, its thread holds the lock, or no other
    // thread retries. Otherwise it joins them and waits one pause first.
    bool mayTry() {
        common::MutexHold guard(gLockMutex);
        if (in_ || gRetrying == 0 || (gLockFd >= 0 && pthread_equal(gHolder, pthread_self()))) return true;
        enter();
        return false;
    }
    void refused() {
        common::MutexHold guard(gLockMutex);
        if (!in_) enter();
    }

private:
    void enter() {
        ++gRetrying;
        in_ = true;
    }
    bool in_ = false;
};

}  // namespace
}  // namespace sp

extern "C" {

TARVIX_API s32 openShareIntDev(void) {
    common::MutexHold guard(sp::gLockMutex);
    platform::FixedPath path(sp::kLockNode);
    struct stat st {};
    if (!path.ok || ::stat(path.c_str(), &st) != 0) {
        if (!path.ok || errno == ENOENT) {
            sdkDebug("openShareIntDev: %s not found\n", sp::kLockNode);
        } else {
            sdkDebug("openShareIntDev: %s\n", std::strerror(errno));
        }
        return sp::kNodeAbsent;
    }
    // The same thread asking again already holds the lock: a second descriptor would only
    // lock it out of itself.
    if (sp::gLockFd >= 0 && pthread_equal(sp::gHolder, pthread_self())) {
        ++sp::gDepth;
        return 0;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        sdkDebug("open /dev/share_int_dev error, Fd=%d\n", fd);
        return sp::kRefused;
    }
    sp::gLockFd = fd;
    sp::gHolder = pthread_self();
    sp::gDepth = 1;
    sdkDebug("open /dev/share_int_dev sucess\n");
    return 0;
}

TARVIX_API void closeShareIntDev(void) {
    common::MutexHold guard(sp::gLockMutex);
    // Another thread's release has nothing of this lock to give back.
    if (sp::gLockFd < 0 || !pthread_equal(sp::gHolder, pthread_self())) return;
    if (--sp::gDepth > 0) return;
    sdkDebug("close /dev/share_int_dev\n");
    ::close(sp::gLockFd);
    sp::gLockFd = -1;
}

TARVIX_API s32 sdkProcessLock(void) {
    sp::Retrying turn;
    for (int attempt = 0; attempt <= sp::kRetries; ++attempt) {
        if (turn.mayTry()) {
            s32 r = openShareIntDev();
            if (r == 0) return 0;
            if (r == sp::kNodeAbsent) {
                sdkDebug("sdkProcessLock: /dev/share_int_dev not found, skip lock\n");
                return 0;
            }
            turn.refused();
        }
        if (attempt < sp::kRetries) platform::sleepMs(sp::kRetryPauseMs);
    }
    sdkDebug("sdkProcessLock: timeout waiting for device\n");
    return SDK_LOCKTIMEOUT;
}

TARVIX_API void sdkProcessUnlock(void) { closeShareIntDev(); }
}
