// Endpoints through which the library reaches the virtual SP: a pty for UART, in-process
// SPI and I2C buses, the host channel and a USB device at the libusb boundary.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include "spsim/sim.h"

namespace spsim {

// UART: a pty whose slave is linked at linkPath (e.g. $TARVIX_SYSROOT/dev/ttyMT1). A thread
// answers each request frame; the endpoint keeps the slave open itself so the library can
// open and close it per exchange without hanging the master up.
class PtyEndpoint {
public:
    PtyEndpoint(Sim& sim, const std::string& linkPath);
    ~PtyEndpoint();
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slavePath() const { return slave_; }
    // Writes raw bytes to the library's side (for byte-level tests).
    void inject(const Bytes& bytes);

private:
    void run();
    Sim& sim_;
    int master_ = -1;
    int heldSlave_ = -1;
    int wake_[2] = {-1, -1};
    std::string slave_;
    std::string link_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// SPI as the spidev ioctls (and the vendor node's) see it. The SP precedes each answer with
// its ready byte: 0x55 and a 300-byte window, 0x66 and 2048 bytes, or 0x77 and the frame.
class SpiBus {
public:
    explicit SpiBus(Sim& sim) : sim_(sim) {}
    int ioctl(unsigned long request, void* arg);

    // 0: choose by frame size; else always this ready byte.
    std::uint8_t forceReady = 0;
    // Filler bytes between the ready byte and STX.
    std::size_t stxOffset = 0;
    // Empty polls answered before the ready byte appears.
    int readyAfterPolls = 0;
    std::uint8_t mode = 0;
    std::uint32_t vendorClock = 0;
    int failTransfers = 0;  // next n transfers fail

private:
    void take(const std::uint8_t* p, std::size_t n);
    void give(std::uint8_t* p, std::size_t n);
    Sim& sim_;
    RequestParser parser_;
    std::deque<std::uint8_t> out_;
    std::size_t window_ = 0;  // bytes of the current bulk window still to clock out
    int pendingPolls_ = 0;
    std::uint8_t vendorConfig_[16] = {};
};

// I2C as i2c-dev sees it: the slave address request, then plain writes and reads.
class I2cBus {
public:
    explicit I2cBus(Sim& sim) : sim_(sim) {}
    int ioctl(unsigned long request, void* arg);
    long write(const void* p, std::size_t n);
    long read(void* p, std::size_t n);

    std::size_t stxOffset = 0;  // filler bytes before STX (0, 1, 2)
    int failReads = 0;          // next n reads come back short
    long address = -1;

private:
    Sim& sim_;
    RequestParser parser_;
    std::deque<std::uint8_t> out_;
};

// Host channel: the library hands the frame to send() and gets the body from recv().
class HostChannel {
public:
    explicit HostChannel(Sim& sim);
    ~HostChannel();
    // Entries for the library's callback table (one channel at a time).
    static std::int32_t send(const std::uint8_t* frame, std::uint32_t size);
    static std::int32_t recv(std::uint8_t* body, std::uint32_t timeoutMs);

private:
    Sim& sim_;
    std::deque<Bytes> answers_;
};

}  // namespace spsim
