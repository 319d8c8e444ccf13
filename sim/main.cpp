// tarvix-spsim: the virtual SP on a pty, linked as <sysroot>/dev/ttyMT1 (or --link PATH).
// Prints "ready <slave>" once it answers, and runs until SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "spsim/endpoints.h"
#include "spsim/sim.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::string link;
    std::string sysroot = std::getenv("TARVIX_SYSROOT") != nullptr ? std::getenv("TARVIX_SYSROOT") : "";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
            link = argv[++i];
        } else if (std::strcmp(argv[i], "--sysroot") == 0 && i + 1 < argc) {
            sysroot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: tarvix-spsim [--sysroot DIR] [--link PATH]\n");
            return 2;
        }
    }
    if (link.empty()) {
        if (sysroot.empty()) {
            std::fprintf(stderr, "tarvix-spsim: set TARVIX_SYSROOT, --sysroot or --link\n");
            return 2;
        }
        link = sysroot + "/dev/ttyMT1";
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    spsim::Sim sim;
    spsim::PtyEndpoint pty(sim, link);
    if (!pty.ok()) {
        std::fprintf(stderr, "tarvix-spsim: no pty\n");
        return 1;
    }
    std::printf("ready %s -> %s\n", link.c_str(), pty.slavePath().c_str());
    std::fflush(stdout);
    while (gStop == 0) pause();
    return 0;
}
