// Fixtures of the link tests: the virtual terminal (a temporary sysroot, the virtual SP on its
// pty) and the library marked initialised in a connect mode.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "hosts/virtual_terminal.h"
#include "link/state.h"
#include "platform/platform.h"
#include "support/hex.h"
#include "support/log_capture.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace linktest {

using spsim::Bytes;

// The SP on a pty reached as $TARVIX_SYSROOT/dev/ttyMT1, the library in connect mode 1.
class UartLink : public ::testing::Test, protected hosts::VirtualTerminal {
protected:
    void SetUp() override {
        ASSERT_TRUE(startSp());
        sp::markInitialised(sp::kModeUart);
        sdkShowLog(2);
    }
    void TearDown() override {
        sdkUartClose(sp::kSpPort);
        sdkShowLog(0);
        platform::testclock::enable(false);
        stopSp();
    }

    testsupport::LogCapture log;
};

}  // namespace linktest
