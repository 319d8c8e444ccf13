// The host channel on a loopback TCP socket, in the wire format of com.pos.base.SocketHostChannel,
// so a JVM in connect mode 2 or 3 reaches the virtual SP. One client at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "spsim/endpoints.h"

namespace spsim {
namespace {

// Serves the host channel to one TCP client at a time from a background thread. Each request is an
// operation byte and a big-endian 32-bit argument: for a send it is the length of the frame that
// follows, and the reply is a status; for a receive the reply is a length or negative code, then
// the body. Both operations go through HostChannel's static entries, which reach the channel_
// member built with the endpoint.
constexpr std::uint8_t kOpSend = 'S';
constexpr std::uint8_t kOpRecv = 'R';
constexpr std::uint32_t kMaxFrame = 65536;
constexpr std::size_t kMaxBody = 4096;

bool readAll(int fd, void* p, std::size_t n) {
    auto* b = static_cast<std::uint8_t*>(p);
    // TCP is a byte stream and may deliver part of a request, so reading goes on until n bytes are
    // in. End of stream counts as failure.
    while (n > 0) {
        ssize_t r = ::read(fd, b, n);
        if (r <= 0) return false;
        b += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const void* p, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(p);
    while (n > 0) {
        ssize_t r = ::write(fd, b, n);
        if (r <= 0) return false;
        b += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool readBe32(int fd, std::uint32_t* v) {
    std::uint8_t b[4];
    if (!readAll(fd, b, 4)) return false;
    *v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    return true;
}

bool writeBe32(int fd, std::int32_t v) {
    // Going through unsigned keeps negative codes in two's complement: -1 is sent as FF FF FF FF.
    auto u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                         static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    return writeAll(fd, b, 4);
}

// One client's requests until it closes or breaks the format.
void serveClient(int fd) {
    for (;;) {
        std::uint8_t op = 0;
        std::uint32_t arg = 0;
        if (!readAll(fd, &op, 1) || !readBe32(fd, &arg)) return;
        if (op == kOpSend) {
            // The length is checked before the buffer is allocated, and an oversized one ends the
            // connection.
            if (arg > kMaxFrame) return;
            Bytes frame(arg);
            if (!readAll(fd, frame.data(), frame.size())) return;
            std::int32_t r = HostChannel::send(frame.data(), arg);
            // HostChannel::send returns the frame size on success, but the wire wants 0; negative
            // codes pass through.
            if (!writeBe32(fd, r >= 0 ? 0 : r)) return;
        } else if (op == kOpRecv) {
            std::uint8_t body[kMaxBody];
            std::int32_t n = HostChannel::recv(body, arg);
            if (!writeBe32(fd, n) || (n > 0 && !writeAll(fd, body, static_cast<std::size_t>(n)))) return;
        } else {
            return;
        }
    }
}

}  // namespace

HostSocketEndpoint::HostSocketEndpoint(Sim& sim, std::uint16_t port) : channel_(sim) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never beyond this machine
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    // Read back from the socket because port 0 lets the kernel choose a free one.
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

HostSocketEndpoint::~HostSocketEndpoint() {
    // The flag must be set before the shutdowns, which wake the thread out of accept or read; it
    // then sees stop_ and leaves. The listener is closed only after the join, so its number cannot
    // be reused while the thread still needs it.
    stop_ = true;
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    int client = client_.exchange(-1);
    if (client >= 0) ::shutdown(client, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string HostSocketEndpoint::endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

void HostSocketEndpoint::run() {
    while (!stop_) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stop_) return;
            continue;
        }
        client_ = fd;
        // If the destructor looked at client_ before fd was stored, it had already set stop_, so
        // this test keeps the thread from blocking on that client.
        if (!stop_) serveClient(fd);
        client_.exchange(-1);
        ::close(fd);
    }
}

}  // namespace spsim
