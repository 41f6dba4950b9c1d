// The Bluetooth part of a device search: the bt: entries of TARVIK_BRICKS and
// the paired bricks the system's Bluetooth service knows. Where the machine
// has no Bluetooth it finds nothing, at once, and says why once when tracing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/bluez_paired.h"
#include "driver/brick_list.h"
#include "driver/deadline.h"
#include "driver/transport.h"
#include "driver/found_brick.h"

namespace brickdrv {

// A real brick needs a second or two to accept a connection; one that is
// switched off fails after the radio's page time-out of about five seconds.
inline constexpr int kRfcommConnectTimeoutMs = 5000;

struct OpenRun;

struct BluetoothSearch {
  Deadline deadline = Deadline::in_ms(0);  // for asking the Bluetooth service
  int connect_timeout_ms = kRfcommConnectTimeoutMs;
  bool checked = false;        // the kernel's Bluetooth has been looked at
  bool lookup_failed = false;  // the Bluetooth service could not be asked
  bool available = false;
  bool asked_service = false;
  std::vector<BluezDevice> known;        // what the service answered
  BluezAdapters adapters;                // the adapters it told of
  bool told_off = false;                 // "Bluetooth is switched off" said once per search
  std::vector<std::string> tried;        // addresses already connected to (upper case)
  std::vector<std::string> listed_names; // bt:NAME entries, so such a brick is not opened twice
  std::vector<std::string> known_addresses;  // of bricks found elsewhere (USB), not to be dialled again
  struct Held {
    std::string address;
    std::string resource_name;
    std::string place_key;  // where it is open: over the radio, USB, TCP, ...
  };
  std::vector<Held> held_open;  // paired bricks this context holds open: neither paged nor claimed again
};

// The context's key for a paired brick's place (see DriverContext::open_place).
inline std::string paired_place_key(const std::string& address) { return "bt " + address; }

BluetoothSearch start_bluetooth_search(uint32_t seconds);

// Opens a bt: entry: an address directly, a name through the paired devices.
// location receives the address. Null when it cannot be reached.
std::unique_ptr<Transport> open_bluetooth_entry(const BrickEntry& entry, OpenRun& run, std::string& location);

// Connects to the paired brick at address (upper case), that one alone.
std::unique_ptr<Transport> connect_paired_brick(OpenRun& run, const std::string& address);

// Appends the paired bricks (counts_as_brick) that no entry opened yet and
// that no brick in found or known_addresses is (by its Bluetooth address: a
// brick on USB is not opened over the radio too), each with an open link that
// answered GET DEVICE INFO. A paired brick this context holds open already,
// over the radio or any other medium (by the address it gave), goes to
// held_open instead, with the name it gave, and is not paged. The bricks are
// connected one after another, in page_order, each with a connect budget of
// its own.
void add_paired_bricks(OpenRun& run, std::vector<FoundBrick>& found);

// The order paired devices are paged in: the nearest BlueZ comes to when the
// system last saw each, since it keeps no such time. First the devices it
// sees now (connected, or heard by a running or recent discovery), then those
// this program opened, the last opened first (recently_opened, see
// DriverContext), then the rest; within each, the more recently opened first,
// then BlueZ's order.
std::vector<const BluezDevice*> page_order(const std::vector<BluezDevice>& devices,
                                           const std::vector<std::string>& recently_opened);

// Every brick's Bluetooth address starts so (the maker's block).
inline constexpr const char* kBrickAddressPrefix = "00:16:53:";

// The paired devices that count as bricks: the class of a toy robot, an
// address in the bricks' block, or a name or alias the user listed.
bool counts_as_brick(const BluezDevice& device, const std::vector<std::string>& listed_names);

}  // namespace brickdrv
