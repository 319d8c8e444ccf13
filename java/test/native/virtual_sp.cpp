// Native side of the JVM tests' virtual SP: the simulator in the JVM process, on a pty under a
// temporary sysroot (connect mode 1) and behind a loopback socket for the Java host channel.
#include <arpa/inet.h>
#include <jni.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "spsim/endpoints.h"
#include "spsim/sim.h"

namespace {

struct VirtualSp {
    spsim::Sim sim;
    std::unique_ptr<spsim::PtyEndpoint> pty;
    std::unique_ptr<spsim::HostChannel> channel;
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread server;
};

VirtualSp* gSp = nullptr;

bool readAll(int fd, void* p, std::size_t n) {
    auto* b = static_cast<std::uint8_t*>(p);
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
    auto u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
                         static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    return writeAll(fd, b, 4);
}

// The wire format of com.pos.base.SocketHostChannel, one client at a time.
void serve(VirtualSp* sp) {
    while (!sp->stop) {
        int fd = ::accept(sp->listener, nullptr, nullptr);
        if (fd < 0) continue;
        for (;;) {
            std::uint8_t op = 0;
            std::uint32_t arg = 0;
            if (!readAll(fd, &op, 1) || !readBe32(fd, &arg)) break;
            if (op == 'S') {
                if (arg > 65536) break;
                spsim::Bytes frame(arg);
                if (!readAll(fd, frame.data(), frame.size())) break;
                std::int32_t r = spsim::HostChannel::send(frame.data(), arg);
                if (!writeBe32(fd, r >= 0 ? 0 : r)) break;
            } else if (op == 'R') {
                std::uint8_t body[4096];
                std::int32_t n = spsim::HostChannel::recv(body, arg);
                if (!writeBe32(fd, n) || (n > 0 && !writeAll(fd, body, static_cast<std::size_t>(n)))) break;
            } else {
                break;
            }
        }
        ::close(fd);
    }
}

std::string jstr(JNIEnv* env, jstring s) {
    const char* p = env->GetStringUTFChars(s, nullptr);
    std::string r = p != nullptr ? p : "";
    if (p != nullptr) env->ReleaseStringUTFChars(s, p);
    return r;
}

}  // namespace

extern "C" {

// Starts the virtual SP with <sysroot>/dev/ttyMT1 and sets TARVIX_SYSROOT; returns the host-channel
// endpoint "127.0.0.1:port", or null.
JNIEXPORT jstring JNICALL Java_com_pos_base_VirtualSp_start(JNIEnv* env, jclass, jstring jRoot) {
    if (gSp != nullptr) return nullptr;
    std::string root = jstr(env, jRoot);
    ::setenv("TARVIX_SYSROOT", root.c_str(), 1);
    auto* sp = new VirtualSp;
    sp->pty = std::make_unique<spsim::PtyEndpoint>(sp->sim, root + "/dev/ttyMT1");
    sp->channel = std::make_unique<spsim::HostChannel>(sp->sim);
    sp->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (!sp->pty->ok() || sp->listener < 0 || ::bind(sp->listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(sp->listener, 1) != 0 || ::getsockname(sp->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (sp->listener >= 0) ::close(sp->listener);
        delete sp;
        return nullptr;
    }
    sp->server = std::thread(serve, sp);
    gSp = sp;
    std::string ep = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    return env->NewStringUTF(ep.c_str());
}

// Answers command cls/num with the given body (status byte first) from now on.
JNIEXPORT void JNICALL Java_com_pos_base_VirtualSp_answer(JNIEnv* env, jclass, jint cls, jint num, jbyteArray jBody) {
    if (gSp == nullptr) return;
    jsize n = env->GetArrayLength(jBody);
    spsim::Bytes body(static_cast<std::size_t>(n));
    env->GetByteArrayRegion(jBody, 0, n, reinterpret_cast<jbyte*>(body.data()));
    gSp->sim.on(static_cast<std::uint8_t>(cls), static_cast<std::uint8_t>(num),
                [body](spsim::Sim&, const spsim::Command&, spsim::Bytes& out) { out = body; });
}

// Request frames received so far.
JNIEXPORT jint JNICALL Java_com_pos_base_VirtualSp_requestCount(JNIEnv*, jclass) {
    return gSp != nullptr ? static_cast<jint>(gSp->sim.requestCount()) : 0;
}

// Makes the next n answers missing.
JNIEXPORT void JNICALL Java_com_pos_base_VirtualSp_dropAnswers(JNIEnv*, jclass, jint n) {
    if (gSp == nullptr) return;
    std::lock_guard<std::recursive_mutex> g(gSp->sim.mutex());
    gSp->sim.faults().drop = n;
}

// The last request's command and data (cls, num, data...), or null before any request.
JNIEXPORT jbyteArray JNICALL Java_com_pos_base_VirtualSp_lastRequest(JNIEnv* env, jclass) {
    if (gSp == nullptr) return nullptr;
    std::vector<spsim::Bytes> all = gSp->sim.requests();
    spsim::Command c;
    if (all.empty() || !spsim::parseRequest(all.back(), &c)) return nullptr;
    spsim::Bytes out{c.cls, c.num};
    out.insert(out.end(), c.data.begin(), c.data.end());
    jbyteArray a = env->NewByteArray(static_cast<jsize>(out.size()));
    if (a != nullptr) env->SetByteArrayRegion(a, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
    return a;
}
}
