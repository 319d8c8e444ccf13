// The terminal as the tool reaches it: initialisation, the process lock around each library call
// (as the Java bridge takes it, so a tool run beside an app never takes the app's answer) and a line
// on stderr when the lock or an answer is slow.
#include "connection.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "card_reader.h"
#include "report.h"
#include "tarvix/icc.h"
#include "tarvix/link.h"
#include "tarvix/power.h"
#include "tarvix/system.h"

namespace tool {
namespace {

constexpr auto kPatience = std::chrono::seconds(1);

// Watches the one call in progress; after kPatience without an answer says what is awaited, once.
class Watch {
public:
    ~Watch() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void start(std::string what) {
        std::lock_guard<std::mutex> g(m_);
        what_ = std::move(what);
        since_ = std::chrono::steady_clock::now();
        active_ = true;
        told_ = false;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        cv_.notify_all();
    }

    void stop() {
        std::lock_guard<std::mutex> g(m_);
        active_ = false;
    }

private:
    void run() {
        std::unique_lock<std::mutex> g(m_);
        while (!stop_) {
            if (active_ && !told_) {
                const auto due = since_ + kPatience;
                if (std::chrono::steady_clock::now() >= due) {
                    std::fprintf(stderr, "tarvix: waiting for %s\n", what_.c_str());
                    told_ = true;
                    continue;
                }
                cv_.wait_until(g, due);
            } else {
                cv_.wait(g);
            }
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    std::string what_;
    std::chrono::steady_clock::time_point since_;
    bool active_ = false;
    bool told_ = false;
    bool stop_ = false;
};

Watch& watch() {
    static Watch w;
    return w;
}

}  // namespace

namespace detail {
bool takeLock(const char* what) {
    watch().start("the process lock (another process is using the terminal) before " + std::string(what));
    if (sdkProcessLock() != 0) {
        watch().stop();
        return false;
    }
    watch().start(std::string("the SP to answer ") + what);
    return true;
}

void answered() {
    watch().stop();
    sdkProcessUnlock();
}
}  // namespace detail

int connect() {
    const s32 ret = locked("sdkSysInit", sdkSysInit);
    return ret == 0 ? kOk : unreachable(ret);
}

int unreachable(s32 ret) {
    const char* root = std::getenv("TARVIX_SYSROOT");
    if (ret == -1) {
        complain("no terminal reachable: platform tag %d has no SP link", getDeviceplatformTag());
    } else {
        complain("no terminal reachable: sdkSysInit: %s", describe(ret).c_str());
    }
    if (root != nullptr) {
        complain(
            "check that tarvix-spsim serves TARVIX_SYSROOT=%s; after an interrupted update, "
            "'tarvix firmware update FILE' resumes it",
            root);
    } else {
        complain("check the SP; after an interrupted update, 'tarvix firmware update FILE' resumes it");
    }
    return kNoTerminal;
}

int openContactCard(const std::string& reader) {
    if (!reader.empty()) return reader::open(reader);
    s32 r = locked("icc power", [] { return sdkIccPowerOn(0); });
    u8 atr[SDK_ICC_ATR_MAX];
    s32 atrLen = 0;
    if (r == 0) r = locked("icc reset", [&] { return sdkIccReset(0, &atrLen, atr); });
    return r == 0 ? kOk : report("icc reset", r);
}

}  // namespace tool
