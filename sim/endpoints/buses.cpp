// In-process SPI and I2C buses: the SP side of the spidev and i2c-dev calls.
#include <linux/i2c-dev.h>
#include <linux/ioctl.h>
#include <linux/spi/spidev.h>

#include <cstring>

#include "spsim/endpoints.h"

namespace spsim {
namespace {
// Answers SPI and I2C traffic in memory. Written bytes go through a request parser, each finished
// frame is handed to the simulator, and its answer is laid out in a byte queue that later reads
// drain from the front. On SPI a ready byte leads the answer and selects the padded block length;
// I2C sends no such byte. Public calls hold the simulator's mutex throughout, so the queue and the
// simulator change together.
constexpr std::uint8_t kReadyShort = 0x55;
constexpr std::uint8_t kReadyLong = 0x66;
constexpr std::uint8_t kReadyBytes = 0x77;
constexpr std::size_t kShortWindow = 300;
constexpr std::size_t kLongWindow = 2048;
constexpr unsigned kVendorType = 'a';
constexpr unsigned kVendorGetConfig = 5;
constexpr unsigned kVendorSetConfig = 6;
constexpr unsigned kVendorRead = 13;
constexpr unsigned kVendorWrite = 14;
constexpr std::size_t kVendorClockOffset = 12;
}  // namespace

void SpiBus::take(const std::uint8_t* p, std::size_t n) {
    std::vector<Bytes> frames;
    parser_.feed(p, n, frames);
    for (const Bytes& f : frames) {
        Outgoing o = sim_.respond(f);
        if (!o.answer) continue;
        std::uint8_t ready = forceReady;
        // The ready byte itself is not counted in need. With stxOffset 4 and a 10-byte frame, need
        // is 14, so the byte is 0x55 and the queue is padded from 15 to 301 bytes. A nonzero
        // forceReady skips this choice.
        std::size_t need = stxOffset + o.frame.size();
        if (ready == 0) ready = need <= kShortWindow ? kReadyShort : need <= kLongWindow ? kReadyLong : kReadyBytes;
        // A new answer replaces whatever the host left unread, so after several requests in one
        // write only the last answer remains.
        out_.clear();
        out_.push_back(ready);
        for (std::size_t i = 0; i < stxOffset; ++i) out_.push_back(0x00);
        out_.insert(out_.end(), o.frame.begin(), o.frame.end());
        std::size_t window = ready == kReadyShort ? kShortWindow : ready == kReadyLong ? kLongWindow : 0;
        while (window != 0 && out_.size() < window + 1) out_.push_back(0x00);
        // Reached when forceReady names a window smaller than the answer: the tail is cut off.
        if (window != 0 && out_.size() > window + 1) out_.resize(window + 1);
        pendingPolls_ = readyAfterPolls;
    }
}

bool SpiBus::failNow() {
    if (failTransfers <= 0) return false;
    --failTransfers;
    return true;
}

void SpiBus::give(std::uint8_t* p, std::size_t n) {
    // One poll is used up per call, whatever n is, and the queued answer stays untouched until the
    // count runs out.
    if (pendingPolls_ > 0) {
        --pendingPolls_;
        std::memset(p, 0, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (out_.empty()) {
            p[i] = 0x00;
        } else {
            p[i] = out_.front();
            out_.pop_front();
        }
    }
}

int SpiBus::ioctl(unsigned long request, void* arg) {
    std::lock_guard<std::recursive_mutex> g(sim_.mutex());
    if (_IOC_TYPE(request) == kVendorType) {
        // The vendor read and write carry their byte count inside the request code, not in a
        // separate argument.
        unsigned size = _IOC_SIZE(request);
        auto* bytes = static_cast<std::uint8_t*>(arg);
        switch (_IOC_NR(request)) {
            case kVendorGetConfig:
                std::memcpy(bytes, vendorConfig_, sizeof vendorConfig_);
                return 0;
            case kVendorSetConfig:
                std::memcpy(vendorConfig_, bytes, sizeof vendorConfig_);
                mode = vendorConfig_[0];
                std::memcpy(&vendorClock, vendorConfig_ + kVendorClockOffset, sizeof vendorClock);
                return 0;
            case kVendorRead:
                // Checked before any byte moves, so a failed transfer neither feeds the parser nor
                // drains the answer.
                if (failNow()) return -1;
                give(bytes, size);
                return 0;
            case kVendorWrite:
                if (failNow()) return -1;
                take(bytes, size);
                return 0;
            default:
                return -1;
        }
    }
    if (request == SPI_IOC_WR_MODE) {
        mode = *static_cast<std::uint8_t*>(arg);
        return 0;
    }
    if (request == SPI_IOC_RD_MODE) {
        *static_cast<std::uint8_t*>(arg) = mode;
        return 0;
    }
    if (request == SPI_IOC_MESSAGE(1)) {
        if (failNow()) return -1;
        auto* t = static_cast<struct spi_ioc_transfer*>(arg);
        lastSpeed = t->speed_hz;
        // Sending comes first, so a transfer with both buffers can already receive the answer to
        // the request it completes.
        if (t->tx_buf != 0) take(reinterpret_cast<const std::uint8_t*>(t->tx_buf), t->len);
        if (t->rx_buf != 0) give(reinterpret_cast<std::uint8_t*>(t->rx_buf), t->len);
        return static_cast<int>(t->len);
    }
    return -1;
}

int I2cBus::ioctl(unsigned long request, void* arg) {
    std::lock_guard<std::recursive_mutex> g(sim_.mutex());
    if (request != I2C_SLAVE) return -1;
    // I2C_SLAVE passes the address as the argument's value; it must not be dereferenced.
    address = reinterpret_cast<long>(arg);
    return 0;
}

long I2cBus::write(const void* p, std::size_t n) {
    std::lock_guard<std::recursive_mutex> g(sim_.mutex());
    std::vector<Bytes> frames;
    parser_.feed(static_cast<const std::uint8_t*>(p), n, frames);
    for (const Bytes& f : frames) {
        Outgoing o = sim_.respond(f);
        if (!o.answer) continue;
        out_.clear();
        for (std::size_t i = 0; i < stxOffset; ++i) out_.push_back(0x00);
        out_.insert(out_.end(), o.frame.begin(), o.frame.end());
    }
    return static_cast<long>(n);
}

long I2cBus::read(void* p, std::size_t n) {
    std::lock_guard<std::recursive_mutex> g(sim_.mutex());
    auto* b = static_cast<std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (out_.empty()) {
            b[i] = 0x00;
        } else {
            b[i] = out_.front();
            out_.pop_front();
        }
    }
    // The bytes have already left the queue here, so a retry after a short read does not get them
    // again.
    if (failReads > 0) {
        --failReads;
        return n > 0 ? static_cast<long>(n) - 1 : -1;
    }
    return static_cast<long>(n);
}

}  // namespace spsim
