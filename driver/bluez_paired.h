// The devices the system's Bluetooth service (BlueZ) knows, asked over D-Bus:
// org.bluez, path /, ObjectManager.GetManagedObjects, interface
// org.bluez.Device1. DBUS_SYSTEM_BUS_ADDRESS points it at another bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sd_bus_message;

namespace brickdrv {

struct BluezDevice {
  std::string address;  // as BlueZ writes it: "00:16:53:AA:BB:CC"
  std::string name;     // the name the device gave itself
  std::string alias;    // the name the user gave it (BlueZ falls back to name)
  uint32_t device_class = 0;
  bool paired = false;
  bool connected = false;  // a link to it is up now
  bool heard = false;      // it has an RSSI: a running or recent discovery heard it

  // What BlueZ offers instead of a last-seen time, which it does not keep.
  bool seen_now() const { return connected || heard; }
};

// Class of device: major class toy (0x08), minor class robot (0x01). Bricks
// report 0x000804.
inline bool is_toy_robot(uint32_t device_class) {
  return ((device_class >> 8) & 0x1F) == 0x08 && ((device_class >> 2) & 0x3F) == 0x01;
}

// The machine's adapters as BlueZ tells them (org.bluez.Adapter1).
struct BluezAdapters {
  int count = 0;
  int powered = 0;  // those whose Powered property is true

  // Adapters there, but every one switched off: no radio connect can work.
  bool all_off() const { return count > 0 && powered == 0; }
};

// Every device BlueZ knows, within timeout_ms, and when asked its adapters.
// Returns 0, or a negative DriverCode with the reason in why (no system bus,
// no BlueZ on it, ...).
int list_bluez_devices(int timeout_ms, std::vector<BluezDevice>& devices, std::string& why,
                       BluezAdapters* adapters = nullptr);

// Reads the reply of GetManagedObjects (a{oa{sa{sv}}}) into devices: every
// object with org.bluez.Device1, its properties of the expected types (one of
// another type is skipped), and into adapters when given the objects with
// org.bluez.Adapter1. Returns 0, or a negative errno of sd-bus for a reply of
// another shape.
int read_bluez_objects(sd_bus_message* reply, std::vector<BluezDevice>& devices,
                       BluezAdapters* adapters = nullptr);

}  // namespace brickdrv
