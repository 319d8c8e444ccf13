// Endpoints through which the library reaches the virtual SP: a pty for UART, in-process
// SPI and I2C buses, the host channel and a USB device at the libusb boundary.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include "spsim/paced_line.h"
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

    // False when the pty or its link could not be made; error() then says why.
    bool ok() const { return master_ >= 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& slavePath() const { return slave_; }
    // Writes raw bytes to the library's side at once (for byte-level tests).
    void inject(const Bytes& bytes);
    // Paces the line at baud bits a second (0, the default: a pty's speed); set before traffic.
    void setBaud(std::uint32_t baud) { line_.setBaud(baud); }
    const PacedLine& line() const { return line_; }

private:
    void run();
    void makeLink();
    // Waits ms unless the endpoint is stopping (then false).
    bool pause(int ms);
    bool waitUntil(PacedLine::Clock::time_point at);
    // Sends bytes to the library at the line's pace; false when the endpoint is stopping.
    bool send(const Bytes& bytes);
    Sim& sim_;
    PacedLine line_;
    int master_ = -1;
    int heldSlave_ = -1;
    int wake_[2] = {-1, -1};
    std::string slave_;
    std::string link_;
    std::string error_;
    bool madeLink_ = false;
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
    std::uint32_t lastSpeed = 0;  // clock of the last spidev transfer
    int failTransfers = 0;        // next n transfers fail

private:
    void take(const std::uint8_t* p, std::size_t n);
    void give(std::uint8_t* p, std::size_t n);
    bool failNow();
    Sim& sim_;
    RequestParser parser_;
    std::deque<std::uint8_t> out_;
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

// The host channel on a loopback TCP port (0: any free one) for com.pos.base.SocketHostChannel:
// 'S' be32 n, n frame bytes -> be32 send result; 'R' be32 timeout -> be32 n, n body bytes.
class HostSocketEndpoint {
public:
    HostSocketEndpoint(Sim& sim, std::uint16_t port);
    ~HostSocketEndpoint();
    HostSocketEndpoint(const HostSocketEndpoint&) = delete;
    HostSocketEndpoint& operator=(const HostSocketEndpoint&) = delete;

    bool ok() const { return listener_ >= 0; }
    std::uint16_t port() const { return port_; }
    std::string endpoint() const;  // "127.0.0.1:port"

private:
    void run();
    HostChannel channel_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> client_{-1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace spsim

#include <libusb.h>

namespace spsim {

// A USB SP behind the libusb calls the library makes. The functions carry libusb's own
// signatures, so a test fills the library's libusb table with them; one device at a time.
class UsbDevice {
public:
    explicit UsbDevice(Sim& sim);
    ~UsbDevice();

    std::uint16_t vendorId = 0x0802;
    std::uint16_t productId = 0x0005;
    bool present = true;  // listed at all
    int inChunk = 64;     // bytes per IN transfer at most
    int failBulk = 0;     // next n bulk transfers fail (either direction)
    int failClaim = 0;    // next n interface claims fail
    // Counters for the tests.
    int opens = 0;
    int closes = 0;
    int outTransfers = 0;
    int inTransfers = 0;
    std::vector<Bytes> outPackets;

    static int init(libusb_context** ctx);
    static void exit(libusb_context* ctx);
    static ssize_t get_device_list(libusb_context* ctx, libusb_device*** list);
    static void free_device_list(libusb_device** list, int unref);
    static int get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc);
    static int open(libusb_device* dev, libusb_device_handle** handle);
    static void close(libusb_device_handle* handle);
    static int get_config_descriptor(libusb_device* dev, std::uint8_t index, struct libusb_config_descriptor** config);
    static void free_config_descriptor(struct libusb_config_descriptor* config);
    static int kernel_driver_active(libusb_device_handle* handle, int iface);
    static int detach_kernel_driver(libusb_device_handle* handle, int iface);
    static int claim_interface(libusb_device_handle* handle, int iface);
    static int release_interface(libusb_device_handle* handle, int iface);
    static int bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                             int* transferred, unsigned int timeout);
    static int reset_device(libusb_device_handle* handle);

private:
    Sim& sim_;
    RequestParser parser_;
    std::deque<std::uint8_t> in_;
};

}  // namespace spsim
