#include "driver/usb_api.h"

#include <atomic>

namespace brickdrv {

namespace {

const UsbApi kLibusb = {
    libusb_init,
    libusb_exit,
    libusb_get_device_list,
    libusb_free_device_list,
    libusb_get_device_descriptor,
    libusb_get_bus_number,
    libusb_get_device_address,
    libusb_open,
    libusb_close,
    libusb_set_auto_detach_kernel_driver,
    libusb_claim_interface,
    libusb_release_interface,
    libusb_bulk_transfer,
    libusb_clear_halt,
};

// A seam for tests, set before any brick is opened; atomic so that threads
// opening bricks while it stays put never race on it.
std::atomic<const UsbApi*> g_api{&kLibusb};

}  // namespace

const UsbApi& libusb_calls() { return kLibusb; }

const UsbApi& use_usb_api(const UsbApi& api) {
  const UsbApi& previous = *g_api.exchange(&api);
  return previous;
}

const UsbApi& current_usb_api() { return *g_api; }

}  // namespace brickdrv
