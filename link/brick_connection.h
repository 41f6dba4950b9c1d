// The connection to one brick: the driver context it opens through, the
// driver's status record, the open device, the flag that cancels its waits
// and the report of its last open.
#pragma once

#include <memory>

#include "driver/brickdrv.h"
#include "driver/device_search.h"
#include "driver/driver_context.h"
#include "driver/search_report.h"
#include "driver/stop_flag.h"

using brickdrv::DriverDevice;
using brickdrv::DriverDeviceSearch;
using brickdrv::DriverStatus;

struct BrickConnection {
  DriverStatus status{};
  DriverDevice* device = nullptr;  // owned from a successful open until link_close
  int unanswered_in_row = 0;       // exchanges in a row that got no reply in time
  // Set by whoever makes the connection, kept by link_init: an open without
  // a context finds nothing (kNoDevice).
  brickdrv::DriverContext* context = nullptr;
  // Requested from another thread (or a signal handler), it ends this
  // connection's waits: a reply wait, a busy wait, a poll, a run. Shared
  // with the device, so it outlives a close.
  std::shared_ptr<brickdrv::StopFlag> stop = std::make_shared<brickdrv::StopFlag>();
  brickdrv::SearchReport search_report;  // why the last open found nothing at each place
  // Counts the devices taken, so what a reader remembers of the brick's
  // ports (commands/sensor_reader.h) can tell a reopened link.
  unsigned devices_taken = 0;
};

// After this many unanswered exchanges in a row the brick counts as gone.
inline constexpr int kUnansweredLimit = 3;

// Clears status, device and counters; the context and the stop flag stay.
void link_init(BrickConnection& link);
bool link_open_usb(BrickConnection& link);
bool link_open_usb_bt(BrickConnection& link);
void link_close(BrickConnection& link);

// Opens the first brick the search finds that matches request.name (see
// open_first_brick), with the connection's stop flag.
bool link_open_first(BrickConnection& link, brickdrv::SearchRequest request);

bool status_ok(const DriverStatus& status);
bool status_fatal(const DriverStatus& status);

// True when the connection holds a device whose link is still there: not
// closed, not failed, not unplugged.
bool link_is_open(const BrickConnection& link);

// True when the connection has no device, its link is gone, or the brick
// has not answered kUnansweredLimit exchanges in a row.
bool link_lost(const BrickConnection& link);

// Counts an exchange's outcome (link.status) toward unanswered_in_row. Every
// path that talks to the brick calls it once per exchange.
void link_note_outcome(BrickConnection& link, bool reply_wanted);

// Caps every later wait of the open device at ms (see DriverDevice::limit_waits_ms).
void link_limit_waits(BrickConnection& link, int ms);

// The keep-alive of the open device (driver/keep_alive_schedule.h: one is
// due when none went out for the interval, whatever else was sent): how
// often, 0 turning it off; how long until the next is due (0: now; -1 when
// none will be: no device, its link gone, or keep-alive off); and the
// KEEPALIVE itself when it is due, for a program that waits without
// sending, its outcome in link.status and counted as an exchange.
void link_keep_alive_every_ms(BrickConnection& link, int ms);
int link_ms_until_keep_alive(const BrickConnection& link);
void link_keep_alive_if_due(BrickConnection& link);

// Stores a device found by a search, releasing one the connection held before
// (an open replaces it). Shared by every way of opening.
void link_take_device(BrickConnection& link, DriverDevice* device);
