// A process-wide lock that the thread holding it may take again, and the scope that holds it: a
// host callback running inside a held step can call back into the library on the same thread,
// while every other thread of the process waits for the step to end. Beside it, the scope that
// holds a plain mutex, which its holder never takes twice.
#pragma once
#include <pthread.h>

namespace common {

class ReentrantLock {
public:
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

class Hold {
public:
    explicit Hold(ReentrantLock& lock) : lock_(lock) { lock_.lock(); }
    ~Hold() { lock_.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    ReentrantLock& lock_;
};

class MutexHold {
public:
    explicit MutexHold(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~MutexHold() { pthread_mutex_unlock(&mutex_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    pthread_mutex_t& mutex_;
};

}  // namespace common
