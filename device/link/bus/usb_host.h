// The USB host-library connection to the SP. The libusb calls go through a table so that a
// test can stand a device in at the libusb boundary; by default it is libusb itself.
#pragma once
#include <libusb.h>

#include <cstdint>

namespace usb {

struct Ops {
    int (*init)(libusb_context** ctx);
    void (*exit)(libusb_context* ctx);
    ssize_t (*get_device_list)(libusb_context* ctx, libusb_device*** list);
    void (*free_device_list)(libusb_device** list, int unref);
    int (*get_device_descriptor)(libusb_device* dev, struct libusb_device_descriptor* desc);
    int (*open)(libusb_device* dev, libusb_device_handle** handle);
    void (*close)(libusb_device_handle* handle);
    int (*get_config_descriptor)(libusb_device* dev, uint8_t index, struct libusb_config_descriptor** config);
    void (*free_config_descriptor)(struct libusb_config_descriptor* config);
    int (*kernel_driver_active)(libusb_device_handle* handle, int iface);
    int (*detach_kernel_driver)(libusb_device_handle* handle, int iface);
    int (*claim_interface)(libusb_device_handle* handle, int iface);
    int (*release_interface)(libusb_device_handle* handle, int iface);
    int (*bulk_transfer)(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                         int* transferred, unsigned int timeout);
    int (*reset_device)(libusb_device_handle* handle);
};

// The real libusb entry points.
const Ops& realOps();
// nullptr restores libusb.
void setOps(const Ops* ops);

bool isOpen();
// The IN endpoint found at the last open (the last IN endpoint of configuration 0).
std::uint8_t inEndpoint();

// The staging buffer received packets are handed out from, and its wipe (which also drops what
// was left unread: after an exchange that is stale).
const std::uint8_t* staging(std::size_t* size);
void wipeStaging();

}  // namespace usb
