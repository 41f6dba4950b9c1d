#include "driver/bluetooth_search.h"

#include <algorithm>
#include <cctype>

#include "driver/driver_codes.h"
#include "driver/medium_table.h"
#include "driver/rfcomm_socket.h"
#include "driver/search_notes.h"
#include "driver/trace.h"

namespace brickdrv {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool bluetooth_ready(BluetoothSearch& search) {
  if (!search.checked) {
    search.checked = true;
    const int result = bluetooth_socket_check();
    search.available = result == 0;
    if (!search.available) {
      note_search_place("Bluetooth", std::string("no adapter: ") + driver_code_message(result) +
                                         " (the kernel offers no Bluetooth sockets)");
    }
  }
  return search.available;
}

const std::vector<BluezDevice>& paired_devices(BluetoothSearch& search) {
  if (!search.asked_service && bluetooth_ready(search)) {
    search.asked_service = true;
    std::string why;
    std::vector<BluezDevice> devices;
    if (list_bluez_devices(std::max(search.deadline.remaining_ms(), 100), devices, why) < 0) {
      note_search_place("Bluetooth", "paired bricks not looked up: " + why);
      search.lookup_failed = true;
    }
    for (const BluezDevice& device : devices)
      if (device.paired) search.known.push_back(device);
  }
  return search.known;
}

std::unique_ptr<Transport> connect_brick(BluetoothSearch& search, const std::string& address) {
  const std::string key = upper(address);
  if (std::find(search.tried.begin(), search.tried.end(), key) != search.tried.end()) return nullptr;
  search.tried.push_back(key);
  int error = 0;
  std::unique_ptr<Transport> link = open_rfcomm_transport(address, search.connect_timeout_ms, error);
  if (!link) note_open_failure(std::string("connect failed: ") + driver_code_message(error));
  return link;
}

}  // namespace

BluetoothSearch start_bluetooth_search(uint32_t seconds) {
  BluetoothSearch search;
  search.deadline = Deadline::in_ms(1000LL * std::max<uint32_t>(seconds, 1));
  return search;
}

bool counts_as_brick(const BluezDevice& device, const std::vector<std::string>& listed_names) {
  if (!device.paired) return false;
  if (is_toy_robot(device.device_class)) return true;
  return std::any_of(listed_names.begin(), listed_names.end(),
                     [&](const std::string& name) { return name == device.name || name == device.alias; });
}

std::unique_ptr<Transport> open_bluetooth_entry(const BrickEntry& entry, BluetoothSearch& search,
                                                std::string& location) {
  if (!bluetooth_ready(search)) {
    note_open_failure("no Bluetooth on this machine");
    return nullptr;
  }
  uint8_t bytes[6];
  if (parse_bluetooth_address(entry.path, bytes)) {
    location = bluetooth_address_text(bytes);
    return connect_brick(search, location);
  }
  // bt:NAME: the paired device of that name or alias.
  search.listed_names.push_back(entry.name);
  for (const BluezDevice& device : paired_devices(search)) {
    if (device.name != entry.name && device.alias != entry.name) continue;
    location = upper(device.address);
    return connect_brick(search, location);
  }
  note_open_failure("no paired device of that name");
  return nullptr;
}

namespace {

bool parse_bluetooth_entry(const std::string& rest, bool bare, BrickEntry& entry) {
  if (bare) return false;
  uint8_t address[6];
  if (parse_bluetooth_address(rest, address)) {
    entry.path = rest;
    return true;
  }
  entry.name = rest;  // a paired brick by the name or alias the system knows it by
  return rest.size() != 17 && valid_entry_brick_name(rest);
}

}  // namespace

extern const Medium kBluetoothMedium{"bt", "BT", false, parse_bluetooth_entry, open_bluetooth_entry};

void add_paired_bricks(BluetoothSearch& search, std::vector<FoundBrick>& found) {
  if (!bluetooth_ready(search)) return;
  bool any = false;
  for (const BluezDevice& device : paired_devices(search)) {
    if (!counts_as_brick(device, search.listed_names)) continue;
    any = true;
    const std::string location = upper(device.address);
    const std::string where = "Bluetooth brick " + location;
    std::unique_ptr<Transport> link = connect_brick(search, location);
    if (!link) {
      const std::string why = take_open_failure();
      if (!why.empty()) note_search_place(where, why);  // empty: an entry tried it already
      continue;
    }
    const int probed = add_found_brick(found, kBluetoothMedium.resource_prefix, location, std::move(link));
    if (probed < 0) note_search_place(where, std::string("no answer to the probe: ") + driver_code_message(probed));
  }
  if (!any && !search.lookup_failed) note_search_place("Bluetooth", "no paired brick");
}

}  // namespace brickdrv
