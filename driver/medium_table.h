// The media a TARVIK_BRICKS entry can name, one row each: the entry's prefix,
// how the rest of its text reads, how it opens, and the first part of the
// resource name of a brick found there. USB has no row: a search enumerates
// the bus instead. Media that live outside the driver (the in-process
// simulated brick) add their row at start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "driver/transport.h"

namespace brickdrv {

struct BluetoothSearch;
struct BrickEntry;

struct Medium {
  const char* entry_prefix;     // "tcp" in tcp:HOST:PORT
  const char* resource_prefix;  // "BT" in BT::NAME::PLACE
  bool usb_like;                // found by a USB-only search too
  // Reads the entry's text after "PREFIX:" into entry; bare: the entry was
  // the prefix alone. False when the text names nothing this medium opens.
  bool (*parse)(const std::string& rest, bool bare, BrickEntry& entry);
  // Opens the entry; place receives the resource name's last part. Null when
  // nothing can be reached there.
  std::unique_ptr<Transport> (*open)(const BrickEntry& entry, BluetoothSearch& bluetooth, std::string& place);
};

// Adds a medium from outside the driver; a second row with the same entry
// prefix is ignored. Call before the first search.
void register_medium(const Medium& medium);

// The medium whose entries start with prefix, or null.
const Medium* find_medium(std::string_view entry_prefix);

}  // namespace brickdrv
