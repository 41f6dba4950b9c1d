// The media a brick list entry can name, one row each: the entry's prefix,
// how the rest of its text reads, how it opens, and the first part of the
// resource name of a brick found there. USB has no row: a search enumerates
// the bus instead. The built-in rows are in every DriverContext; media that
// live outside the driver (the in-process simulated brick) are registered
// with the context.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "driver/transport.h"

namespace brickdrv {

struct BluetoothSearch;
struct BrickEntry;
struct OpenRun;

struct Medium {
  const char* entry_prefix;     // "tcp" in tcp:HOST:PORT
  const char* resource_prefix;  // "BT" in BT::NAME::PLACE
  bool usb_like;                // found by a USB-only search too
  // Reads the entry's text after "PREFIX:" into entry; bare: the entry was
  // the prefix alone. False when the text names nothing this medium opens.
  bool (*parse)(const std::string& rest, bool bare, BrickEntry& entry);
  // Opens the entry; place receives the resource name's last part. Null when
  // nothing can be reached there (the reason in run.notes).
  std::unique_ptr<Transport> (*open)(const BrickEntry& entry, OpenRun& run, std::string& place);
  // Where the entry itself gives the brick's name (sim:NAME): that name and
  // the place, so a search need not open the brick to learn them. Null, or
  // false, where only the brick can tell.
  bool (*named)(const BrickEntry& entry, std::string& name, std::string& place) = nullptr;
};

}  // namespace brickdrv
