// USB SP at the libusb boundary: one listed device with bulk OUT 0x01 and two IN endpoints
// (0x81, then 0x82: the library takes the last one), 64-byte packets.
#include <algorithm>
#include <cstring>

#include "spsim/endpoints.h"

namespace spsim {
namespace {
// Stands in for libusb with static functions that find the current device through this pointer.
// Enumeration hands out fixed tokens and a prepared configuration, so the free calls have nothing
// to release. The traffic runs through bulk_transfer: OUT data feeds the request parser, the
// simulator's answers join one byte queue, and IN transfers drain it. The counters and failure
// settings on the device let a caller observe and disturb this exchange.
UsbDevice* gDevice = nullptr;

// Opaque libusb objects stand for addresses inside these.
char gContext;
char gDeviceToken;
char gHandleToken;
// Holds the one device and the null entry that ends a libusb list.
libusb_device* gList[2];

constexpr unsigned char kOut = 0x01;
constexpr int kPacket = 64;

struct libusb_endpoint_descriptor gEndpoints[3];
struct libusb_interface_descriptor gAlt;
struct libusb_interface gInterface;
struct libusb_config_descriptor gConfig;

void buildConfig() {
    std::memset(gEndpoints, 0, sizeof gEndpoints);
    // Bit 0x80 of an endpoint address marks the IN direction.
    const unsigned char addrs[3] = {0x81, kOut, 0x82};
    for (int i = 0; i < 3; ++i) {
        gEndpoints[i].bEndpointAddress = addrs[i];
        gEndpoints[i].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        gEndpoints[i].wMaxPacketSize = kPacket;
    }
    std::memset(&gAlt, 0, sizeof gAlt);
    gAlt.bNumEndpoints = 3;
    gAlt.endpoint = gEndpoints;
    gInterface.altsetting = &gAlt;
    gInterface.num_altsetting = 1;
    std::memset(&gConfig, 0, sizeof gConfig);
    gConfig.bNumInterfaces = 1;
    gConfig.interface = &gInterface;
}
}  // namespace

UsbDevice::UsbDevice(Sim& sim) : sim_(sim) {
    // The device built last takes over the static entries; the destructor clears the pointer only
    // if it still names this object.
    gDevice = this;
    buildConfig();
}
UsbDevice::~UsbDevice() {
    if (gDevice == this) gDevice = nullptr;
}

int UsbDevice::init(libusb_context** ctx) {
    *ctx = reinterpret_cast<libusb_context*>(&gContext);
    return 0;
}
void UsbDevice::exit(libusb_context*) {}

ssize_t UsbDevice::get_device_list(libusb_context*, libusb_device*** list) {
    gList[0] = reinterpret_cast<libusb_device*>(&gDeviceToken);
    gList[1] = nullptr;
    *list = gList;
    // The list is filled either way; an absent device shows only in the count of 0.
    return gDevice != nullptr && gDevice->present ? 1 : 0;
}
void UsbDevice::free_device_list(libusb_device**, int) {}

int UsbDevice::get_device_descriptor(libusb_device*, struct libusb_device_descriptor* desc) {
    std::memset(desc, 0, sizeof *desc);
    if (gDevice == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    desc->idVendor = gDevice->vendorId;
    desc->idProduct = gDevice->productId;
    return 0;
}

int UsbDevice::open(libusb_device*, libusb_device_handle** handle) {
    if (gDevice == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    ++gDevice->opens;
    *handle = reinterpret_cast<libusb_device_handle*>(&gHandleToken);
    return 0;
}
void UsbDevice::close(libusb_device_handle*) {
    if (gDevice != nullptr) ++gDevice->closes;
}

int UsbDevice::get_config_descriptor(libusb_device*, std::uint8_t, struct libusb_config_descriptor** config) {
    *config = &gConfig;
    return 0;
}
void UsbDevice::free_config_descriptor(struct libusb_config_descriptor*) {}
int UsbDevice::kernel_driver_active(libusb_device_handle*, int) { return 0; }
int UsbDevice::detach_kernel_driver(libusb_device_handle*, int) { return 0; }
int UsbDevice::claim_interface(libusb_device_handle*, int) {
    // Each refused claim uses up one failure, so with failClaim 2 the third attempt succeeds.
    if (gDevice != nullptr && gDevice->failClaim > 0) {
        --gDevice->failClaim;
        return LIBUSB_ERROR_BUSY;
    }
    return 0;
}
int UsbDevice::release_interface(libusb_device_handle*, int) { return 0; }
int UsbDevice::reset_device(libusb_device_handle*) { return 0; }

int UsbDevice::bulk_transfer(libusb_device_handle*, unsigned char endpoint, unsigned char* data, int length,
                             int* transferred, unsigned int) {
    *transferred = 0;
    UsbDevice* d = gDevice;
    if (d == nullptr) return LIBUSB_ERROR_NO_DEVICE;
    std::lock_guard<std::recursive_mutex> g(d->sim_.mutex());
    // Injected errors come before the counters and queues, so a failed transfer leaves no trace
    // but the lowered count.
    if (d->failBulk > 0) {
        --d->failBulk;
        return LIBUSB_ERROR_IO;
    }
    if (endpoint == kOut) {
        ++d->outTransfers;
        // Keeps the raw data of every accepted OUT transfer, whether or not it completes a frame.
        d->outPackets.emplace_back(data, data + length);
        std::vector<Bytes> frames;
        d->parser_.feed(data, static_cast<std::size_t>(length), frames);
        for (const Bytes& f : frames) {
            Outgoing o = d->sim_.respond(f);
            // Answers are appended, unlike on the SPI and I2C buses, so unread ones stay in order
            // ahead of new ones.
            if (o.answer) d->in_.insert(d->in_.end(), o.frame.begin(), o.frame.end());
        }
        *transferred = length;
        return 0;
    }
    // Every endpoint other than 0x01 lands here, so both IN addresses drain the same queue.
    ++d->inTransfers;
    // Reports a timeout at once; the caller's timeout value is not used.
    if (d->in_.empty()) return LIBUSB_ERROR_TIMEOUT;
    // The smallest of the three limits wins: with length 64, inChunk 16 and 40 bytes queued,
    // successive reads return 16, 16 and 8 bytes.
    int n = std::min({length, d->inChunk, static_cast<int>(d->in_.size())});
    for (int i = 0; i < n; ++i) {
        data[i] = d->in_.front();
        d->in_.pop_front();
    }
    *transferred = n;
    return 0;
}

}  // namespace spsim
