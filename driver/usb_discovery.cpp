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

enum class UsbKind { other, brick, needs_firmware };

UsbKind kind_of(const UsbApi& api, libusb_device* device) {
  libusb_device_descriptor descriptor{};
  if (api.get_device_descriptor(device, &descriptor) != 0) return UsbKind::other;
  if (descriptor.idVendor == kBrickVendorId && descriptor.idProduct == kBrickProductId) return UsbKind::brick;
  if (descriptor.idVendor == kFirmwareModeVendorId && descriptor.idProduct == kFirmwareModeProductId)
    return UsbKind::needs_firmware;
  return UsbKind::other;
}

// Calls visit(device, kind) for each device on the bus, within one device
// list. Returns 0, or libusb's error when the bus cannot be listed. visit
// returns true to stop.
template <typename Visit>
int each_device(const UsbSession& session, Visit visit) {
  const UsbApi& api = *session.api;
  libusb_device** list = nullptr;
  const ssize_t count = api.get_device_list(session.context, &list);
  if (count < 0) return static_cast<int>(count);
  for (ssize_t i = 0; i < count; ++i)
    if (visit(list[i], kind_of(api, list[i]))) break;
  // An open handle keeps its own reference to the device.
  api.free_device_list(list, 1);
  return 0;
}

// The same over the search's session; false (noted) when there is no bus to list.
template <typename Visit>
bool each_device(OpenRun& run, Visit visit) {
  UsbSession* session = session_of(run);
  if (!session) return false;
  const int listed = each_device(*session, visit);
  if (listed < 0) run.notes.note("USB", std::string("devices not listed: ") + libusb_strerror(listed));
  return listed == 0;
}

UsbPlace place_of(const UsbApi& api, libusb_device* device) {
  return {api.get_bus_number(device), api.get_device_address(device)};
}

void sort_places(std::vector<UsbPlace>& places) {
  std::sort(places.begin(), places.end(), [](const UsbPlace& a, const UsbPlace& b) {
    return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
  });
}

// Where the kernel says a device is plugged in: "BUS-PORT.PORT...", the name
// it gives the device in its log and in /sys/bus/usb/devices.
std::string kernel_place(const UsbApi& api, libusb_device* device) {
  uint8_t ports[8];  // USB allows at most seven tiers below the root
  const int depth = api.get_port_numbers(device, ports, sizeof ports);
  std::string text = std::to_string(api.get_bus_number(device));
  for (int i = 0; i < depth; ++i) text += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
  return text;
}

}  // namespace

std::vector<UsbPlace> list_usb_bricks(OpenRun& run) {
  std::vector<UsbPlace> bricks;
  std::vector<std::string> needing_firmware;
  if (!each_device(run, [&](libusb_device* device, UsbKind kind) {
        if (kind == UsbKind::brick) bricks.push_back(place_of(*run.usb_session->api, device));
        if (kind == UsbKind::needs_firmware) needing_firmware.push_back(kernel_place(*run.usb_session->api, device));
        return false;
      }))
    return bricks;
  sort_places(bricks);
  std::sort(needing_firmware.begin(), needing_firmware.end());
  // Such a brick cannot answer, but its owner must learn what it needs; the
  // note's reason is the one the library's callers look for (kNeedsFirmware).
  for (const std::string& place : needing_firmware)
    run.notes.note("a brick in firmware-update mode is on USB " + place, "it needs firmware before it can be used");
  if (bricks.empty() && needing_firmware.empty()) run.notes.note("USB", "no brick on the bus");
  return bricks;
}

std::vector<UsbReset> reset_usb_bricks(DriverContext& context) {
  int error = 0;
  std::shared_ptr<UsbSession> session = open_usb_session(error);
  if (!session) return {};
  const UsbApi& api = *session->api;
  std::vector<UsbPlace> bricks;
  std::vector<UsbReset> done;
  each_device(*session, [&](libusb_device* device, UsbKind kind) {
    if (kind != UsbKind::brick) return false;
    libusb_device_handle* handle = nullptr;
    int result = api.open(device, &handle);
    if (result == 0) {
      result = api.reset_device(handle);
      api.close(handle);
    }
    const UsbPlace place = place_of(api, device);
    if (context.tracing())
      context.trace_note("USB brick at " + place.text() + ": port reset: " + libusb_strerror(result));
    // NOT_FOUND: the brick came back as a new device, which is what a search opens next.
    done.push_back({place.text(), result == 0 || result == LIBUSB_ERROR_NOT_FOUND ? std::string()
                                                                                  : std::string(libusb_strerror(result))});
    return false;
  });
  std::sort(done.begin(), done.end(), [](const UsbReset& a, const UsbReset& b) { return a.place < b.place; });
  return done;
}

std::unique_ptr<Transport> open_usb_brick(OpenRun& run, const UsbPlace& brick) {
  libusb_device_handle* handle = nullptr;
  int result = LIBUSB_ERROR_NO_DEVICE;  // gone since the search
  if (!each_device(run, [&](libusb_device* device, UsbKind kind) {
        const UsbPlace place = place_of(*run.usb_session->api, device);
        if (kind != UsbKind::brick || place.bus != brick.bus || place.address != brick.address) return false;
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
