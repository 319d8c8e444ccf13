// tarvix-spsim: the virtual SP on a pty, linked as <sysroot>/dev/ttyMT1 (or --link PATH), and on
// request a loopback host-channel socket. Prints "ready ..." once it answers; runs until SIGINT/SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "spsim/endpoints.h"
#include "spsim/sim.h"

namespace {
constexpr const char* kUsage =
    "usage: tarvix-spsim [--sysroot DIR] [--link PATH] [--host-socket PORT]\n"
    "  --sysroot DIR       link the pty as DIR/dev/ttyMT1 (default $TARVIX_SYSROOT)\n"
    "  --link PATH         link the pty at PATH instead\n"
    "  --host-socket PORT  also serve the host channel (connect modes 2 and 3) on 127.0.0.1:PORT\n"
    "                      for com.pos.base.SocketHostChannel (-Dtarvix.hostchannel=127.0.0.1:PORT);\n"
    "                      0 picks a free port, printed on the ready line\n";

// A port number 0..65535, or -1.
long parsePort(const char* s) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    return end != s && *end == '\0' && v >= 0 && v <= 65535 ? v : -1;
}
}  // namespace

int main(int argc, char** argv) {
    std::string link;
    long hostPort = -1;
    std::string sysroot = std::getenv("TARVIX_SYSROOT") != nullptr ? std::getenv("TARVIX_SYSROOT") : "";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
            link = argv[++i];
        } else if (std::strcmp(argv[i], "--sysroot") == 0 && i + 1 < argc) {
            sysroot = argv[++i];
        } else if (std::strcmp(argv[i], "--host-socket") == 0 && i + 1 < argc) {
            hostPort = parsePort(argv[++i]);
            if (hostPort < 0) {
                std::fprintf(stderr, "tarvix-spsim: bad port %s\n%s", argv[i], kUsage);
                return 2;
            }
        } else {
            bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
            std::fputs(kUsage, help ? stdout : stderr);
            return help ? 0 : 2;
        }
    }
    if (link.empty()) {
        if (sysroot.empty()) {
            std::fprintf(stderr, "tarvix-spsim: set TARVIX_SYSROOT, --sysroot or --link\n");
            return 2;
        }
        link = sysroot + "/dev/ttyMT1";
    }
    // The printer and display write their pages and screens under the sysroot.
    if (!sysroot.empty()) ::setenv("TARVIX_SYSROOT", sysroot.c_str(), 1);
    // Blocked before any endpoint thread starts, so the stop signals reach only sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    spsim::Sim sim;
    spsim::PtyEndpoint pty(sim, link);
    if (!pty.ok()) {
        std::fprintf(stderr, "tarvix-spsim: no pty\n");
        return 1;
    }
    std::unique_ptr<spsim::HostSocketEndpoint> host;
    if (hostPort >= 0) {
        host = std::make_unique<spsim::HostSocketEndpoint>(sim, static_cast<std::uint16_t>(hostPort));
        if (!host->ok()) {
            std::fprintf(stderr, "tarvix-spsim: cannot listen on 127.0.0.1:%ld\n", hostPort);
            return 1;
        }
    }
    std::printf("ready %s -> %s", link.c_str(), pty.slavePath().c_str());
    if (host) std::printf(" host-channel %s", host->endpoint().c_str());
    std::printf("\n");
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    return 0;
}
