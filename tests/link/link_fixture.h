// Fixtures of the link tests: a temporary sysroot, the virtual SP and the library
// initialised in a connect mode.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "link/state.h"
#include "platform/platform.h"
#include "spsim/endpoints.h"
#include "spsim/sim.h"
#include "support/hex.h"
#include "support/log_capture.h"
#include "support/temp_sysroot.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace linktest {

using spsim::Bytes;

// The SP on a pty reached as $TARVIX_SYSROOT/dev/ttyMT1, the library in connect mode 1.
class UartLink : public ::testing::Test {
protected:
    void SetUp() override {
        pty = std::make_unique<spsim::PtyEndpoint>(sim, root.at("/dev/ttyMT1").string());
        ASSERT_TRUE(pty->ok());
        sp::markInitialised(sp::kModeUart);
        sdkShowLog(2);
    }
    void TearDown() override {
        sdkUartClose(sp::kSpPort);
        sdkShowLog(0);
        platform::testclock::enable(false);
        pty.reset();
    }

    testsupport::TempSysroot root;
    spsim::Sim sim;
    std::unique_ptr<spsim::PtyEndpoint> pty;
    testsupport::LogCapture log;
};

}  // namespace linktest
