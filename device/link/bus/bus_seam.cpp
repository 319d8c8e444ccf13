// Real or in-process bus calls for the SPI and I2C drivers.
#include "link/bus/bus_seam.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace sp {
namespace {
BusOps gOps{};
bool gAttached = false;
}  // namespace

void setBusOps(const BusOps* ops) {
    gAttached = ops != nullptr;
    if (ops != nullptr) gOps = *ops;
}

int busIoctl(int fd, unsigned long request, void* arg) {
    return gAttached ? gOps.ioctl(gOps.context, fd, request, arg) : ::ioctl(fd, request, arg);
}
ssize_t busRead(int fd, void* buf, std::size_t size) {
    return gAttached ? gOps.read(gOps.context, fd, buf, size) : ::read(fd, buf, size);
}
ssize_t busWrite(int fd, const void* buf, std::size_t size) {
    return gAttached ? gOps.write(gOps.context, fd, buf, size) : ::write(fd, buf, size);
}

}  // namespace sp
