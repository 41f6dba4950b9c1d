#include "driver/usb_discovery.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "driver/driver_codes.h"
#include "driver/search_notes.h"
#include "driver/trace.h"
#include "driver/usb_transport.h"

namespace brickdrv {

namespace {

struct Candidate {
  libusb_device* device;
  uint8_t bus;
  uint8_t address;
};

std::string place_text(const Candidate& brick) {
  char text[16];
  std::snprintf(text, sizeof text, "%03u.%03u", brick.bus, brick.address);
  return text;
}

void trace_usb(const char* what, const Candidate& brick, int libusb_error) {
  if (!trace_enabled()) return;
  char line[160];
  std::snprintf(line, sizeof line, "USB brick at %s: %s: %s", place_text(brick).c_str(), what,
                libusb_strerror(libusb_error));
  trace_note(line);
}

// The two failures the user can mend get one line each on standard error.
void tell_user(int libusb_error, const Candidate& brick) {
  if (libusb_error == LIBUSB_ERROR_ACCESS) {
    std::fprintf(stderr,
                 "tarvik: a brick is plugged in by USB (bus %03u device %03u) but this user may not open it: "
                 "install the udev rule 70-tarvik.rules (see README.md, \"Plugging in a brick over USB\"), "
                 "then unplug the brick and plug it in again\n",
                 brick.bus, brick.address);
  } else if (libusb_error == LIBUSB_ERROR_BUSY) {
    std::fprintf(stderr,
                 "tarvik: the brick plugged in by USB (bus %03u device %03u) is held by another program: "
                 "close that program and try again\n",
                 brick.bus, brick.address);
  }
}

// Any other failure of a brick on the bus is noted for the search's report.
void note_untold(int libusb_error, const Candidate& brick, const char* what) {
  if (libusb_error == LIBUSB_ERROR_ACCESS || libusb_error == LIBUSB_ERROR_BUSY) return;  // said already
  note_search_place("USB brick at " + place_text(brick), std::string(what) + ": " + libusb_strerror(libusb_error));
}

// Opens one brick: its handle, interface 0 claimed, its name asked.
void open_brick(const std::shared_ptr<UsbSession>& session, const Candidate& brick,
                std::vector<FoundBrick>& found) {
  const UsbApi& api = *session->api;
  libusb_device_handle* handle = nullptr;
  int result = api.open(brick.device, &handle);
  if (result < 0) {
    trace_usb("open", brick, result);
    tell_user(result, brick);
    note_untold(result, brick, "cannot be opened");
    return;
  }
  // A kernel driver bound to the brick would keep the interface; where the
  // platform cannot detach it (NOT_SUPPORTED) the claim says so.
  api.set_auto_detach_kernel_driver(handle, 1);
  result = api.claim_interface(handle, kBrickInterface);
  if (result < 0) {
    trace_usb("claim interface 0", brick, result);
    tell_user(result, brick);
    note_untold(result, brick, "its interface cannot be claimed");
    api.close(handle);
    return;
  }
  auto link = std::make_unique<UsbTransport>(session, handle, brick.bus, brick.address);
  const int probed = add_found_brick(found, "USB", place_text(brick), std::move(link));
  if (probed < 0)
    note_search_place("USB brick at " + place_text(brick),
                      std::string("no answer to GET DEVICE INFO: ") + driver_code_message(probed));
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

// One look at the bus: the bricks ready for use and those waiting for firmware.
struct BusScan {
  libusb_device** list = nullptr;  // the bricks' devices belong to it
  std::vector<Candidate> bricks;   // in bus order
  std::vector<std::string> needing_firmware;
};

bool scan_bus(const UsbSession& session, BusScan& scan) {
  const UsbApi& api = *session.api;
  const ssize_t count = api.get_device_list(session.context, &scan.list);
  if (count < 0) {
    scan.list = nullptr;
    note_search_place("USB", std::string("devices not listed: ") + libusb_strerror(static_cast<int>(count)));
    return false;
  }
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (api.get_device_descriptor(scan.list[i], &descriptor) != 0) continue;
    if (descriptor.idVendor == kFirmwareModeVendorId && descriptor.idProduct == kFirmwareModeProductId)
      scan.needing_firmware.push_back(kernel_place(api, scan.list[i]));
    if (descriptor.idVendor != kBrickVendorId || descriptor.idProduct != kBrickProductId) continue;
    scan.bricks.push_back({scan.list[i], api.get_bus_number(scan.list[i]), api.get_device_address(scan.list[i])});
  }
  std::sort(scan.bricks.begin(), scan.bricks.end(), [](const Candidate& a, const Candidate& b) {
    return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
  });
  std::sort(scan.needing_firmware.begin(), scan.needing_firmware.end());
  return true;
}

}  // namespace

void find_usb_bricks(std::vector<FoundBrick>& found) {
  int error = 0;
  std::shared_ptr<UsbSession> session = open_usb_session(error);
  if (!session) {
    note_search_place("USB", std::string("unavailable: ") + libusb_strerror(error));
    return;
  }
  BusScan scan;
  if (!scan_bus(*session, scan)) return;
  // Such a brick cannot answer, but the owner must learn what it needs.
  for (const std::string& place : scan.needing_firmware)
    std::fprintf(stderr,
                 "tarvik: a brick in firmware-update mode is on USB %s: it needs firmware before it can be used\n",
                 place.c_str());
  if (scan.bricks.empty() && scan.needing_firmware.empty()) note_search_place("USB", "no brick on the bus");
  for (const Candidate& brick : scan.bricks) open_brick(session, brick, found);
  // An open handle keeps its own reference to the device.
  session->api->free_device_list(scan.list, 1);
}

std::vector<UsbReset> reset_usb_bricks() {
  int error = 0;
  std::shared_ptr<UsbSession> session = open_usb_session(error);
  if (!session) return {};
  BusScan scan;
  if (!scan_bus(*session, scan)) return {};
  const UsbApi& api = *session->api;
  std::vector<UsbReset> done;
  for (const Candidate& brick : scan.bricks) {
    libusb_device_handle* handle = nullptr;
    int result = api.open(brick.device, &handle);
    if (result == 0) {
      result = api.reset_device(handle);
      trace_usb("port reset", brick, result);
      api.close(handle);
    }
    // NOT_FOUND: the brick came back as a new device, which is what a search opens next.
    done.push_back({place_text(brick), result == 0 || result == LIBUSB_ERROR_NOT_FOUND
                                           ? std::string()
                                           : std::string(libusb_strerror(result))});
  }
  api.free_device_list(scan.list, 1);
  return done;
}

std::vector<std::string> usb_bricks_needing_firmware() {
  int error = 0;
  std::shared_ptr<UsbSession> session = open_usb_session(error);
  if (!session) return {};
  BusScan scan;
  if (!scan_bus(*session, scan)) return {};
  session->api->free_device_list(scan.list, 1);
  return scan.needing_firmware;
}

}  // namespace brickdrv
