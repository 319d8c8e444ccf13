// Fingerprint module: its SPI node opened, written, read and closed as plain bytes.
#include "tarvix/finger.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "tarvix/debug.h"

namespace finger {
namespace {
constexpr const char* kDefaultNode = "/dev/spidev1.0";
// The one descriptor shared by all calls here; a negative value means closed.
int gFd = -1;

s32 openPath(const char* path) {
    // Opening again replaces the old descriptor. It is closed first, so a failed open leaves the
    // module closed and not on the earlier node.
    if (gFd >= 0) {
        ::close(gFd);
        gFd = -1;
    }
    // Non-blocking, so that waiting happens in poll, where it has a time limit, and not inside
    // read or write.
    gFd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (gFd < 0) {
        sdkDebug("finger open %s failed, errno=%d\n", path, errno);
        return SDK_ERR;
    }
    return 0;
}
}  // namespace
}  // namespace finger

extern "C" {

TARVIX_API s32 sdkFingerOpen(void) {
    platform::FixedPath path(finger::kDefaultNode);
    return path.ok ? finger::openPath(path.c_str()) : SDK_ERR;
}

TARVIX_API s32 sdkFingerOpenNew(const char* pcNode) {
    if (pcNode == nullptr || pcNode[0] == '\0') return SDK_PARAMERR;
    return finger::openPath(pcNode);
}

TARVIX_API s32 sdkFingerSend(const u8* pucData, u32 uiLen) {
    if (finger::gFd < 0) return SDK_COMNOTOPEN;
    if (pucData == nullptr || uiLen > FINGER_MAX_TRANSFER) return SDK_PARAMERR;
    u32 done = 0;
    // write may take part of the data, so the loop continues from done until all is out. The time
    // limit applies to each wait, not to the whole transfer.
    while (done < uiLen) {
        ssize_t n = ::write(finger::gFd, pucData + done, uiLen - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p {
                finger::gFd, POLLOUT, 0
            };
            if (::poll(&p, 1, FINGER_RECV_TIMEOUT_MS) > 0) continue;
            return SDK_TIMEOUT;
        }
        // Zero counts as an error too; retrying without progress could loop forever.
        if (n <= 0) return SDK_ERR;
        done += static_cast<u32>(n);
    }
    return static_cast<s32>(done);
}

TARVIX_API s32 sdkFingerRecv(u8* pucBuf, u32 uiSize) {
    if (finger::gFd < 0) return SDK_COMNOTOPEN;
    if (pucBuf == nullptr || uiSize > FINGER_MAX_TRANSFER) return SDK_PARAMERR;
    if (uiSize == 0) return 0;
    struct pollfd p {
        finger::gFd, POLLIN, 0
    };
    int rc;
    do {
        rc = ::poll(&p, 1, FINGER_RECV_TIMEOUT_MS);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return SDK_TIMEOUT;
    if (rc < 0) return SDK_ERR;
    // A single read: the count returned may be smaller than uiSize, and callers must use it.
    ssize_t n;
    do {
        n = ::read(finger::gFd, pucBuf, uiSize);
    } while (n < 0 && errno == EINTR);
    // Data announced by poll may be gone by the time of the read; that is reported as a timeout.
    if (n < 0) return errno == EAGAIN ? SDK_TIMEOUT : SDK_ERR;
    return static_cast<s32>(n);
}

TARVIX_API s32 sdkFingerClose(void) {
    if (finger::gFd >= 0) {
        ::close(finger::gFd);
        finger::gFd = -1;
    }
    return 0;
}
}
