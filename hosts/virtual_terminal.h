// A terminal without hardware: a temporary sysroot, the virtual SP behind a pty that the device
// library opens as <sysroot>/dev/ttyMT1, and the library initialised on it. The tests, the
// benchmarks and any native host on a PC (a soak run, an example) start their terminal here.
//
// The kit links no library: a program links the device library it means (the shared one, or the
// static archive the tests reach internals through) and the simulator.
#pragma once
#include <memory>
#include <string>

#include "hosts/sysroot.h"
#include "spsim/endpoints.h"
#include "spsim/sim.h"
#include "tarvix/system.h"

namespace hosts {

class VirtualTerminal {
public:
    // The SP node of the board the terminal plays (connect mode 1, UART) and that board's tag.
    static constexpr const char* kSpNode = "/dev/ttyMT1";
    static constexpr const char* kPlatformTag = "qmrpt002";

    VirtualTerminal() = default;
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    // Names the board in the sysroot's build.prop, so that sdkSysInit finds the SP on kSpNode.
    void describeBoard() const;
    // The virtual SP on a pty linked at node under the sysroot; false when the pty could not be
    // made (pty->error() says why).
    bool startSp(const std::string& node = kSpNode);
    // Stops the virtual SP; its state (cards, keys, pages) stays in sim.
    void stopSp();
    // The board described, the SP started and sdkSysInit's result (0 when the terminal is up);
    // -1 without calling sdkSysInit when the pty could not be made.
    // (Inline, so that a host that only drives the tool's binary need not link the library.)
    s32 boot() {
        describeBoard();
        return startSp() ? sdkSysInit() : -1;
    }

    Sysroot root;
    spsim::Sim sim;
    std::unique_ptr<spsim::PtyEndpoint> pty;
};

}  // namespace hosts
