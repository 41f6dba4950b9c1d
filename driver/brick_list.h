// The bricks named in TARVIK_BRICKS: a list separated by blanks or commas.
//   sim | sim:NAME          a simulated brick in this process (counts as USB)
//   serial:PATH             a Bluetooth serial port or pseudo-terminal
//   tcp:HOST:PORT           the Bluetooth framing over TCP
//   bt:XX:XX:XX:XX:XX:XX    a paired brick over RFCOMM channel 1
//   bt:NAME                 the paired brick the system knows by that name
// Each prefix is a row of the medium table; sim is there only in programs
// that add the simulated medium.
#pragma once

#include <string>
#include <vector>

#include "driver/medium_table.h"

namespace brickdrv {

class DriverContext;

struct BrickEntry {
  const Medium* medium = nullptr;
  std::string name;     // sim: the brick's name; bt: the paired brick's name
  std::string path;     // serial: device path; tcp: host; bt: address text
  std::string port;     // tcp: port
  std::size_t index = 0;  // position in the list, so equal entries stay distinct
  std::string text;       // the entry as listed, for messages
};

struct ParsedBrickList {
  std::vector<BrickEntry> entries;
  std::vector<std::string> rejected;  // entries that could not be parsed
};

// Entries read through the media context knows.
ParsedBrickList parse_brick_list(const DriverContext& context, const std::string& text);

// A brick name as an entry may give it: 1 to 15 printable characters, no colon.
bool valid_entry_brick_name(const std::string& name);

}  // namespace brickdrv
