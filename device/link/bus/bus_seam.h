// The system calls of the SPI and I2C drivers on their open descriptor. By default they are
// the real ones; a test can route them to an in-process bus that plays the SP side.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace sp {

struct BusOps {
    int (*ioctl)(void* context, int fd, unsigned long request, void* arg);
    ssize_t (*read)(void* context, int fd, void* buf, std::size_t size);
    ssize_t (*write)(void* context, int fd, const void* buf, std::size_t size);
    void* context;
};

// nullptr restores the real system calls.
void setBusOps(const BusOps* ops);

int busIoctl(int fd, unsigned long request, void* arg);
ssize_t busRead(int fd, void* buf, std::size_t size);
ssize_t busWrite(int fd, const void* buf, std::size_t size);

}  // namespace sp
