// libusb wrapper: open by vendor and product id, 64-byte bulk packets out, a staging buffer
// that hands received bytes out one at a time, close on any failed transfer.
#include "link/bus/usb_host.h"

#include <cstring>

#include "common/crypto/wipe.h"
#include "link/state.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace usb {
namespace {

constexpr unsigned char kOutEndpoint = 0x01;
constexpr int kInterface = 0;
constexpr int kPacket = 64;
constexpr unsigned int kSendTimeoutMs = 1500;
constexpr int kOpenAttempts = 2;
constexpr std::size_t kStage = 128;
constexpr std::uint8_t kInBit = 0x80;

const Ops kReal{libusb_init,
                libusb_exit,
                libusb_get_device_list,
                libusb_free_device_list,
                libusb_get_device_descriptor,
                libusb_open,
                libusb_close,
                libusb_get_config_descriptor,
                libusb_free_config_descriptor,
                libusb_kernel_driver_active,
                libusb_detach_kernel_driver,
                libusb_claim_interface,
                libusb_release_interface,
                libusb_bulk_transfer,
                libusb_reset_device};
const Ops* gOps = &kReal;

libusb_context* gCtx = nullptr;
libusb_device** gList = nullptr;
libusb_device_handle* gHandle = nullptr;
u16 gVendorId = 0;
u16 gProductId = 0;
std::uint8_t EP_POINT = 0x82;
u8 SeriBuff[kStage];
std::size_t bin = 0;
std::size_t bout = 0;

// Frees whatever the library holds, handle or not, so a failed open leaks nothing.
void closeAll(bool log) {
    if (gHandle != nullptr) {
        if (log) sdkDebug("libusb_exit");
        gOps->reset_device(gHandle);
        gOps->release_interface(gHandle, kInterface);
        gOps->close(gHandle);
        gHandle = nullptr;
    }
    if (gList != nullptr) {
        gOps->free_device_list(gList, 1);
        gList = nullptr;
    }
    if (gCtx != nullptr) {
        gOps->exit(gCtx);
        gCtx = nullptr;
    }
    bin = 0;
    bout = 0;
}

void logEndpoints(libusb_device* dev) {
    struct libusb_config_descriptor* config = nullptr;
    if (gOps->get_config_descriptor(dev, 0, &config) != 0 || config == nullptr) return;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const struct libusb_interface& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting; ++a) {
            const struct libusb_interface_descriptor& alt = itf.altsetting[a];
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const struct libusb_endpoint_descriptor& ep = alt.endpoint[e];
                sdkDebug(
                    "      bEndpointAddress:%02x bmAttributes:%02x wMaxPacketSize:%d bInterval:%d bRefresh:%d "
                    "bSynchAddress:%d",
                    ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize, ep.bInterval, ep.bRefresh,
                    ep.bSynchAddress);
                if ((ep.bEndpointAddress & kInBit) != 0) {
                    EP_POINT = ep.bEndpointAddress;
                    sdkDebug("      Endpoint:%d\n", EP_POINT);
                }
            }
        }
    }
    gOps->free_config_descriptor(config);
}

// One attempt; 1 asks for another attempt (interface not claimed).
s32 openOnce(u16 vid, u16 pid) {
    sdkDebug("libusb_init");
    if (gOps->init(&gCtx) != 0) {
        gCtx = nullptr;
        sdkDebug("libusb_init error");
        return SDK_USBINITERR;
    }
    sdkDebug("libusb_init ok");
    ssize_t count = gOps->get_device_list(gCtx, &gList);
    if (count < 1) {
        closeAll(false);
        sdkDebug("libusb_get_device_list failed");
        return SDK_USBLISTERR;
    }
    sdkDebug("libusb_get_device_list ok");
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        struct libusb_device_descriptor desc {};
        if (gOps->get_device_descriptor(gList[i], &desc) < 0) {
            closeAll(false);
            sdkDebug("failed to get device descriptor");
            return SDK_USBDESCERR;
        }
        sdkDebug("desc.idProduct=%02x,desc.idVendor=%02x", desc.idProduct, desc.idVendor);
        if (desc.idProduct == pid && desc.idVendor == vid) {
            found = gList[i];
            break;
        }
    }
    if (found == nullptr) {
        closeAll(false);
        sdkDebug("sdkLibUsbOpen fail");
        return SDK_USBERR;
    }
    gVendorId = vid;
    gProductId = pid;
    sdkDebug("find pid vid sucess");
    int r = gOps->open(found, &gHandle);
    if (r != 0) {
        gHandle = nullptr;
        sdkDebug("libusb_open fail ret =%d", r);
        closeAll(false);
        return SDK_USBOPENERR;
    }
    _gConnect_mode = sp::kModeLibUsb;
    logEndpoints(found);
    if (gOps->kernel_driver_active(gHandle, kInterface) == 1) gOps->detach_kernel_driver(gHandle, kInterface);
    if (gOps->claim_interface(gHandle, kInterface) != 0) {
        sdkDebug("libusb claim interface failed ");
        closeAll(false);
        return 1;
    }
    sdkDebug("sdkLibUsbOpen sucess");
    return 0;
}

}  // namespace

const Ops& realOps() { return kReal; }
void setOps(const Ops* ops) { gOps = ops != nullptr ? ops : &kReal; }
bool isOpen() { return gHandle != nullptr; }
std::uint8_t inEndpoint() { return EP_POINT; }

const std::uint8_t* staging(std::size_t* size) {
    *size = sizeof SeriBuff;
    return SeriBuff;
}

void wipeStaging() {
    crypto::wipe(SeriBuff, sizeof SeriBuff);
    bin = 0;
    bout = 0;
}

}  // namespace usb

extern "C" {

TARVIX_API s32 sdkLibUsbOpen(u32, u16 usVendorId, u16 usProductId) {
    sdkDebug("sdkLibUsbOpen");
    usb::closeAll(false);
    for (int attempt = 0; attempt < usb::kOpenAttempts; ++attempt) {
        s32 r = usb::openOnce(usVendorId, usProductId);
        if (r != 1) return r;
    }
    return SDK_USBERR;
}

TARVIX_API s32 sdkLibUsbSend(const u8* pucData, u32 uiLen) {
    if (usb::gHandle == nullptr) {
        sdkDebug("libusb not open");
        return SDK_USBERR;
    }
    sdkDebug("sdkLibUsbSend\r\n");
    // Whole packets only; the tail of the last one is zeros, copied here rather than read
    // from beyond the caller's bytes.
    for (u32 off = 0; off < uiLen; off += usb::kPacket) {
        unsigned char packet[usb::kPacket] = {};
        u32 n = uiLen - off < static_cast<u32>(usb::kPacket) ? uiLen - off : static_cast<u32>(usb::kPacket);
        std::memcpy(packet, pucData + off, n);
        int done = 0;
        int r =
            usb::gOps->bulk_transfer(usb::gHandle, usb::kOutEndpoint, packet, usb::kPacket, &done, usb::kSendTimeoutMs);
        if (r != 0) {
            sdkDebug("libusb_bulk_transfer fail r=%d", r);
            sdkLibUsbClose();
            return SDK_USBERR;
        }
    }
    return 0;
}

TARVIX_API s32 sdkLibUsbRecv(u8* pucByte, u32 uiTimeoutMs) {
    if (usb::gHandle == nullptr) return SDK_USBERR;
    if (usb::bout < usb::bin) {
        *pucByte = usb::SeriBuff[usb::bout++];
        if (usb::bout == usb::kStage) usb::bin = usb::bout = 0;
        return 0;
    }
    unsigned char packet[usb::kPacket];
    int got = 0;
    int r = usb::gOps->bulk_transfer(usb::gHandle, usb::EP_POINT, packet, usb::kPacket, &got, uiTimeoutMs);
    if (r != 0) {
        got = 0;
        r = usb::gOps->bulk_transfer(usb::gHandle, usb::EP_POINT, packet, usb::kPacket, &got, uiTimeoutMs);
        if (r != 0) {
            sdkLibUsbClose();
            return SDK_USBERR;
        }
    }
    // An empty packet hands nothing out; the connection stays as it is.
    if (got <= 0) return SDK_TIMEOUT;
    if (got > usb::kPacket) got = usb::kPacket;
    std::memcpy(usb::SeriBuff, packet, static_cast<std::size_t>(got));
    usb::bin = static_cast<std::size_t>(got);
    usb::bout = 1;
    *pucByte = usb::SeriBuff[0];
    return 0;
}

TARVIX_API s32 sdkLibUsbClose(void) {
    sdkDebug("sdkLibUsbClose");
    uartConnected = 0;
    usb::closeAll(true);
    return 0;
}

TARVIX_API s32 resetUsb(void) {
    sdkLibUsbClose();
    s32 r = sdkLibUsbOpen(0, usb::gVendorId, usb::gProductId);
    if (r != 0) sdkDebug(" resetUsb fail");
    return r;
}
}
