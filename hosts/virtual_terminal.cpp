// The virtual terminal of native hosts.
#include "hosts/virtual_terminal.h"

namespace hosts {

// Runs the simulated SP on a pty under the sysroot; pty is built on sim, so it is dropped while
// sim still exists.
VirtualTerminal::~VirtualTerminal() { stopSp(); }

void VirtualTerminal::describeBoard() const { root.setProperty("ro.qmr.platform.tag", kPlatformTag); }

bool VirtualTerminal::startSp(const std::string& node) {
    pty = std::make_unique<spsim::PtyEndpoint>(sim, root.at(node).string());
    return pty->ok();
}

void VirtualTerminal::stopSp() { pty.reset(); }

}  // namespace hosts
