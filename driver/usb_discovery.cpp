#include "driver/usb_discovery.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "driver/driver_codes.h"
#include "driver/open_run.h"
#include "driver/usb_transport.h"

namespace brickdrv {

std::string UsbPlace::text() const {
  char text[16];
  std::snprintf(text, sizeof text, "%03u.%03u", bus, address);
  return text;
}

namespace {

void trace_usb(OpenRun& run, const char* what, const UsbPlace& brick, int libusb_error) {
  if (!run.context.tracing()) return;
  run.context.trace_note("USB brick at " + brick.text() + ": " + what + ": " + libusb_strerror(libusb_error));
}

// The two failures the user can mend get one line each, at once.
void tell_user(OpenRun& run, int libusb_error, const UsbPlace& brick) {
  char line[400];
  if (libusb_error == LIBUSB_ERROR_ACCESS) {
    std::snprintf(line, sizeof line,
                  "a brick is plugged in by USB (bus %03u device %03u) but this user may not open it: "
                  "install the udev rule 70-tarvik.rules (see README.md, \"Plugging in a brick over USB\"), "
                  "then unplug the brick and plug it in again",
                  brick.bus, brick.address);
  } else if (libusb_error == LIBUSB_ERROR_BUSY) {
    std::snprintf(line, sizeof line,
                  "the brick plugged in by USB (bus %03u device %03u) is held by another program: "
                  "close that program and try again",
                  brick.bus, brick.address);
  } else {
    return;
  }
  run.context.log(LogLevel::warning, line);
}

// Any other failure of a brick on the bus is noted for the search's report.
void note_untold(OpenRun& run, int libusb_error, const UsbPlace& brick, const char* what) {
  if (libusb_error == LIBUSB_ERROR_ACCESS || libusb_error == LIBUSB_ERROR_BUSY) return;  // said already
  run.notes.note("USB brick at " + brick.text(), std::string(what) + ": " + libusb_strerror(libusb_error));
}

// The search's libusb context, made at its first use.
UsbSession* session_of(OpenRun& run) {
  if (!run.usb_session) {
    int error = 0;
    run.usb_session = open_usb_session(error);
    if (!run.usb_session) run.notes.note("USB", std::string("unavailable: ") + libusb_strerror(error));
  }
  return run.usb_session.get();
}

bool is_brick(const UsbApi& api, libusb_device* device) {
  libusb_device_descriptor descriptor{};
  if (api.get_device_descriptor(device, &descriptor) != 0) return false;
  return descriptor.idVendor == kBrickVendorId && descriptor.idProduct == kBrickProductId;
}

// Calls visit(device, place) for each brick on the bus, within one device
// list; false (noted) when the bus cannot be listed. visit returns true to stop.
template <typename Visit>
bool each_brick(OpenRun& run, Visit visit) {
  UsbSession* session = session_of(run);
  if (!session) return false;
  const UsbApi& api = *session->api;
  libusb_device** list = nullptr;
  const ssize_t count = api.get_device_list(session->context, &list);
  if (count < 0) {
    run.notes.note("USB", std::string("devices not listed: ") + libusb_strerror(static_cast<int>(count)));
    return false;
  }
  for (ssize_t i = 0; i < count; ++i)
    if (is_brick(api, list[i]) && visit(list[i], UsbPlace{api.get_bus_number(list[i]), api.get_device_address(list[i])}))
      break;
  // An open handle keeps its own reference to the device.
  api.free_device_list(list, 1);
  return true;
}

}  // namespace

std::vector<UsbPlace> list_usb_bricks(OpenRun& run) {
  std::vector<UsbPlace> bricks;
  if (!each_brick(run, [&](libusb_device*, const UsbPlace& place) {
        bricks.push_back(place);
        return false;
      }))
    return bricks;
  std::sort(bricks.begin(), bricks.end(), [](const UsbPlace& a, const UsbPlace& b) {
    return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
  });
  if (bricks.empty()) run.notes.note("USB", "no brick on the bus");
  return bricks;
}

std::unique_ptr<Transport> open_usb_brick(OpenRun& run, const UsbPlace& brick) {
  libusb_device_handle* handle = nullptr;
  int result = LIBUSB_ERROR_NO_DEVICE;  // gone since the search
  if (!each_brick(run, [&](libusb_device* device, const UsbPlace& place) {
        if (place.bus != brick.bus || place.address != brick.address) return false;
        result = run.usb_session->api->open(device, &handle);
        return true;
      }))
    return nullptr;
  if (result < 0) {
    trace_usb(run, "open", brick, result);
    tell_user(run, result, brick);
    note_untold(run, result, brick, "cannot be opened");
    return nullptr;
  }
  const UsbApi& api = *run.usb_session->api;
  // A kernel driver bound to the brick would keep the interface; where the
  // platform cannot detach it (NOT_SUPPORTED) the claim says so.
  api.set_auto_detach_kernel_driver(handle, 1);
  result = api.claim_interface(handle, kBrickInterface);
  if (result < 0) {
    trace_usb(run, "claim interface 0", brick, result);
    tell_user(run, result, brick);
    note_untold(run, result, brick, "its interface cannot be claimed");
    api.close(handle);
    return nullptr;
  }
  return std::make_unique<UsbTransport>(run.usb_session, handle, brick.bus, brick.address);
}

}  // namespace brickdrv
