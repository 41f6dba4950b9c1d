// The bricks named in TARVIK_BRICKS: a list separated by blanks or commas.
//   sim | sim:NAME          a simulated brick in this process (counts as USB)
//   serial:PATH             a Bluetooth serial port or pseudo-terminal
//   tcp:HOST:PORT           the Bluetooth framing over TCP
//   bt:XX:XX:XX:XX:XX:XX    a paired brick over RFCOMM channel 1
//   bt:NAME                 the paired brick the system knows by that name
#pragma once

#include <string>
#include <vector>

namespace brickdrv {

enum class EntryKind { kSim, kSerial, kTcp, kBluetooth };

struct BrickEntry {
  EntryKind kind = EntryKind::kSim;
  std::string name;     // kSim: the brick's name; kBluetooth: the paired brick's name
  std::string path;     // kSerial: device path; kTcp: host; kBluetooth: address text
  std::string port;     // kTcp: port
  std::size_t index = 0;  // position in the list, so equal entries stay distinct
};

struct ParsedBrickList {
  std::vector<BrickEntry> entries;
  std::vector<std::string> rejected;  // entries that could not be parsed
};

ParsedBrickList parse_brick_list(const std::string& text);

// Counts as attached by USB (found by a USB-only search too).
inline bool entry_is_usb_like(const BrickEntry& entry) { return entry.kind == EntryKind::kSim; }

}  // namespace brickdrv
