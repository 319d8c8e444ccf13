// The process lock on /dev/share_int_dev, held across two real processes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "link_fixture.h"

namespace linktest {
namespace {

class ProcessLock : public ::testing::Test {
protected:
    void SetUp() override { sdkShowLog(1); }
    void TearDown() override {
        sdkProcessUnlock();
        sdkShowLog(0);
        platform::testclock::enable(false);
    }
    std::string node() { return root.at("/dev/share_int_dev").string(); }
    hosts::Sysroot root;
    testsupport::LogCapture log;
};

TEST_F(ProcessLock, AbsentNodeSkipsTheLockEveryTime) {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(sdkProcessLock(), 0);
    int skips = 0;
    for (const auto& l : log.lines()) {
        if (l.find("sdkProcessLock: /dev/share_int_dev not found, skip lock") != std::string::npos) ++skips;
    }
    EXPECT_EQ(skips, 2);
    EXPECT_EQ(openShareIntDev(), -1);
}

// A child process takes the lock and holds it until told to go; meanwhile this process
// retries 500 times, 20 ms apart on the test clock, and gives up with -2.
TEST_F(ProcessLock, NodeHeldByAnotherProcessTimesOutAfterTheRetries) {
    root.write("/dev/share_int_dev", "");
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = sdkProcessLock() == 0 ? 'y' : 'n';
        (void)!write(held[1], &c, 1);
        (void)!read(release[0], &c, 1);
        sdkProcessUnlock();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    platform::testclock::enable(true);
    std::uint32_t before = sdkSysGetTimer();
    EXPECT_EQ(sdkProcessLock(), SDK_LOCKTIMEOUT);
    EXPECT_EQ(sdkSysGetTimer() - before, 500u * 20u);
    EXPECT_TRUE(log.contains("sdkProcessLock: timeout waiting for device"));
    EXPECT_TRUE(log.contains("open /dev/share_int_dev error, Fd=-1"));
    int tries = 0;
    for (const auto& l : log.lines()) {
        if (l.find("open /dev/share_int_dev error") != std::string::npos) ++tries;
    }
    EXPECT_EQ(tries, 501);

    (void)!write(release[1], "x", 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(sdkProcessLock(), 0);  // free again once the other process let go
    EXPECT_TRUE(log.contains("open /dev/share_int_dev sucess"));
    for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
}

// Another process's single try at the node's lock (a fresh descriptor, as its own library would
// open): 0 taken, -2 refused. A forked copy of this library would think it holds the lock already.
int otherProcessTries(const std::string& node) {
    pid_t child = fork();
    if (child == 0) {
        int fd = ::open(node.c_str(), O_RDWR);
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -2;
}

TEST_F(ProcessLock, SameThreadTakingItTwiceKeepsOneDescriptor) {
    root.write("/dev/share_int_dev", "");
    ASSERT_EQ(sdkProcessLock(), 0);
    EXPECT_EQ(sdkProcessLock(), 0);
    sdkProcessUnlock();
    EXPECT_FALSE(log.contains("close /dev/share_int_dev")) << "the inner release keeps the lock";
    EXPECT_EQ(otherProcessTries(node()), -2);
    sdkProcessUnlock();
    EXPECT_TRUE(log.contains("close /dev/share_int_dev"));
    EXPECT_EQ(otherProcessTries(node()), 0);
    log.clear();
    sdkProcessUnlock();  // nothing left to close
    EXPECT_FALSE(log.contains("close /dev/share_int_dev"));
}

TEST_F(ProcessLock, AnotherThreadsReleaseLeavesTheHoldersLock) {
    root.write("/dev/share_int_dev", "");
    ASSERT_EQ(sdkProcessLock(), 0);
    std::thread other([] {
        EXPECT_EQ(openShareIntDev(), -2) << "held by the first thread";
        sdkProcessUnlock();
    });
    other.join();
    EXPECT_EQ(otherProcessTries(node()), -2);
    sdkProcessUnlock();
    EXPECT_EQ(otherProcessTries(node()), 0);
}

// A thread of the same process that takes the lock again as soon as it has let go (each hold as long
// as a short exchange) does not keep a retrying thread out until its retries run out.
TEST_F(ProcessLock, ARetryingThreadGetsItsTurnBeforeTheHolderTakesItAgain) {
    root.write("/dev/share_int_dev", "");
    sdkShowLog(0);
    std::atomic<bool> stop{false};
    std::atomic<int> holds{0};
    std::thread busy([&] {
        while (!stop) {
            if (sdkProcessLock() != 0) continue;
            ++holds;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sdkProcessUnlock();
        }
    });
    while (holds == 0) std::this_thread::yield();
    EXPECT_EQ(sdkProcessLock(), 0);
    sdkProcessUnlock();
    stop = true;
    busy.join();
}

}  // namespace
}  // namespace linktest
