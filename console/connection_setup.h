// The two connection set-ups and the pieces of the Bluetooth one that the
// screen-clearing command reuses.
#pragma once

// Opens the first brick over USB or Bluetooth, asks the port roles, derives
// the ports, takes the status snapshot and shows banner and status line.
// Returns in every case; console_state.connected says whether the open worked
// (the menu then starts the command loop).
void setup_bluetooth();

// Opens the first brick over USB only, asks and stores the roles, and closes
// the connection again.
void setup_usb();

// One title line of exactly 80 characters.
void print_banner();

// The status line from the cached fields, then an empty line.
void print_status_line();
