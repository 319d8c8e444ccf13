// Fixture of the system tests: the virtual terminal (a temporary sysroot, the virtual SP on its pty
// at /dev/ttyMT1) and the library's link settings put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hosts/virtual_terminal.h"
#include "link/state.h"
#include "platform/platform.h"
#include "spsim/system.h"
#include "support/hex.h"
#include "support/log_capture.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"
#include "tarvix/power.h"
#include "tarvix/system.h"

namespace systest {

using spsim::Bytes;

inline constexpr const char* kDefaultSpNode = hosts::VirtualTerminal::kSpNode;

class SysLink : public ::testing::Test, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        ASSERT_TRUE(startSp());
        sp::markInitialised(sp::kModeUart);
        sdkShowLog(1);
    }
    void TearDown() override {
        sdkUartClose(sp::kSpPort);
        sdkSetUartName(kDefaultSpNode);
        sdkSetUartSpeed(115200);
        sdkShowLog(0);
        platform::testclock::enable(false);
        stopSp();
    }
    spsim::SystemState& spState() { return sim.state<spsim::SystemState>(); }

    // Request data (command code first) of every frame the SP received with this code.
    std::vector<std::string> requestsOf(std::uint8_t cls, std::uint8_t num) const {
        std::vector<std::string> out;
        for (const Bytes& f : sim.requests()) {
            if (f.size() >= 6 && f[3] == cls && f[4] == num)
                out.push_back(testsupport::toHex(f.data() + 3, f.size() - 4));
        }
        return out;
    }
    std::size_t logCount(const std::string& fragment) const {
        std::size_t n = 0;
        for (const auto& l : log.lines()) n += l.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    testsupport::LogCapture log;
};

}  // namespace systest
