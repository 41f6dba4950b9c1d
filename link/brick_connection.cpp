#include "link/brick_connection.h"

#include "driver/device_search.h"

namespace {

bool link_open(BrickConnection& link, uint16_t search_bluetooth) {
  brickdrv::SearchRequest request;
  request.bluetooth = search_bluetooth != 0;
  return link_open_first(link, request);
}

}  // namespace

bool link_open_first(BrickConnection& link, brickdrv::SearchRequest request) {
  // A device still held would keep a USB interface claimed or a serial port
  // open, and the new search could not reach the same brick.
  link_take_device(link, nullptr);
  link.status = DriverStatus{};  // an old failure must not shadow this open
  link.search_report = {};
  if (!link.context) {
    DRIVER_SET_STATUS(link.status, brickdrv::kNoDevice);
    return false;
  }
  request.stop = link.stop.get();
  int code = 0;
  std::unique_ptr<DriverDevice> device = brickdrv::open_first_brick(*link.context, request, link.search_report, code);
  DRIVER_SET_STATUS(link.status, device ? brickdrv::kDriverOk : code);
  link_take_device(link, device.release());
  return status_ok(link.status);
}

void link_init(BrickConnection& link) {
  link.status = DriverStatus{};
  link.device = nullptr;
  link.search_report = {};
  link.unanswered_in_row = 0;
}

bool link_open_usb(BrickConnection& link) { return link_open(link, 0); }

bool link_open_usb_bt(BrickConnection& link) { return link_open(link, 1); }

void link_close(BrickConnection& link) {
  if (!link.device) return;
  DriverDevice::destroy_device(link.device);
  link.device = nullptr;
}

bool status_fatal(const DriverStatus& status) { return status.code < 0; }

bool status_ok(const DriverStatus& status) { return !status_fatal(status); }

bool link_is_open(const BrickConnection& link) { return link.device && !link.device->link_gone(); }

bool link_lost(const BrickConnection& link) { return !link_is_open(link) || link.unanswered_in_row >= kUnansweredLimit; }

void link_note_outcome(BrickConnection& link, bool reply_wanted) {
  if (link.status.code == brickdrv::kTimeout) ++link.unanswered_in_row;
  // Any reply, even one with an error status, shows that the brick is there;
  // a telegram sent without one shows nothing.
  else if (reply_wanted && link.status.code != brickdrv::kInterrupted) link.unanswered_in_row = 0;
}

void link_limit_waits(BrickConnection& link, int ms) {
  if (link.device) link.device->limit_waits_ms(ms);
}

void link_keep_alive_every_ms(BrickConnection& link, int ms) {
  if (link.device) link.device->keep_alive_every_ms(ms);
}

int link_ms_until_keep_alive(const BrickConnection& link) {
  return link_is_open(link) ? link.device->ms_until_keep_alive() : -1;
}

void link_keep_alive_if_due(BrickConnection& link) {
  if (link.device && link.device->keep_alive_if_due(link.status)) link_note_outcome(link, false);
}

void link_take_device(BrickConnection& link, DriverDevice* device) {
  if (link.device && link.device != device) DriverDevice::destroy_device(link.device);
  if (device) device->watch_stop(link.stop);
  link.device = device;
  link.unanswered_in_row = 0;
  ++link.devices_taken;
}
