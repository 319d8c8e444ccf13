// The SPI and I2C drivers wired to the simulator's in-process buses through the bus seam.
#pragma once
#include <linux/i2c-dev.h>

#include "link/bus/bus_seam.h"
#include "link_fixture.h"

namespace linktest {

// Runs the library's SPI and I2C drivers against one simulator. SetUp creates both device nodes
// and installs a table of static functions, which get the fixture back through the self pointer.
// TearDown closes the drivers while that table still works, then removes it, since the table is a
// member and ends with the fixture.
class BusLink : public ::testing::Test {
protected:
    void SetUp() override {
        root.write("/dev/spidev1.0", "");
        root.write("/dev/i2c-1", "");
        ops = sp::BusOps{&BusLink::ioctl, &BusLink::read, &BusLink::write, this};
        sp::setBusOps(&ops);
        sdkShowLog(2);
    }
    void TearDown() override {
        sdkSpiClose();
        sdkIICClose();
        sp::setBusOps(nullptr);
        sp::setPlatformTag(0);
        sdkShowLog(0);
        platform::testclock::enable(false);
    }

    static int ioctl(void* self, int, unsigned long request, void* arg) {
        auto* t = static_cast<BusLink*>(self);
        // I2C_SLAVE alone goes to the I2C bus; other requests go to SPI.
        return request == I2C_SLAVE ? t->i2c.ioctl(request, arg) : t->spi.ioctl(request, arg);
    }
    static ssize_t read(void* self, int, void* buf, std::size_t n) {
        return static_cast<BusLink*>(self)->i2c.read(buf, n);
    }
    static ssize_t write(void* self, int, const void* buf, std::size_t n) {
        return static_cast<BusLink*>(self)->i2c.write(buf, n);
    }

    hosts::Sysroot root;
    spsim::Sim sim;
    spsim::SpiBus spi{sim};
    spsim::I2cBus i2c{sim};
    sp::BusOps ops{};
    testsupport::LogCapture log;
};

}  // namespace linktest
