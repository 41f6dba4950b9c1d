// The libusb calls the USB transport and the USB search make, gathered in one
// plain record so tests can replace them with scripted ones. Every member has
// libusb's own contract: 0 or a count on success, a LIBUSB_ERROR code (<0)
// on failure.
#pragma once

#include <cstdint>
#include <libusb.h>
#include <sys/types.h>

namespace brickdrv {

struct UsbApi {
  int (*init)(libusb_context** context);
  void (*exit)(libusb_context* context);
  // Fills *list (null-terminated) and returns its length, or an error.
  ssize_t (*get_device_list)(libusb_context* context, libusb_device*** list);
  void (*free_device_list)(libusb_device** list, int unref_devices);
  int (*get_device_descriptor)(libusb_device* device, libusb_device_descriptor* descriptor);
  uint8_t (*get_bus_number)(libusb_device* device);
  uint8_t (*get_device_address)(libusb_device* device);
  // The port numbers from the root hub down, as libusb_get_port_numbers.
  int (*get_port_numbers)(libusb_device* device, uint8_t* ports, int length);
  int (*open)(libusb_device* device, libusb_device_handle** handle);  // ACCESS, NO_DEVICE, ...
  void (*close)(libusb_device_handle* handle);
  int (*set_auto_detach_kernel_driver)(libusb_device_handle* handle, int enable);  // NOT_SUPPORTED is fine
  int (*claim_interface)(libusb_device_handle* handle, int interface_number);      // BUSY: another program
  int (*release_interface)(libusb_device_handle* handle, int interface_number);
  // Blocks at most timeout_ms (never 0: that means forever). *transferred is
  // valid even on failure: a time-out can still have moved data.
  int (*bulk_transfer)(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                       int* transferred, unsigned int timeout_ms);
  int (*clear_halt)(libusb_device_handle* handle, unsigned char endpoint);
  // A port reset: the device enumerates afresh. NOT_FOUND: it came back as
  // another device, and the handle is no longer usable.
  int (*reset_device)(libusb_device_handle* handle);
};

// The real libusb.
const UsbApi& libusb_calls();

// The calls every USB search and transport uses from now on. Tests point it
// at a scripted record and restore the previous one (returned here).
const UsbApi& use_usb_api(const UsbApi& api);
const UsbApi& current_usb_api();

}  // namespace brickdrv
