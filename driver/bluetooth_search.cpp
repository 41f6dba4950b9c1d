#include "driver/bluetooth_search.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "driver/bluetooth_auth_watch.h"
#include "driver/driver_codes.h"
#include "driver/medium_table.h"
#include "driver/open_run.h"
#include "driver/radio_failure.h"
#include "driver/rfcomm_socket.h"
#include "driver/stop_flag.h"

namespace brickdrv {

namespace {

// Subscribing to BlueZ's word on a device is a few local round trips.
constexpr int kAuthWatchSetupMs = 500;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool bluetooth_ready(OpenRun& run) {
  BluetoothSearch& search = run.bluetooth;
  if (!search.checked) {
    search.checked = true;
    const int result = bluetooth_socket_check();
    search.available = result == 0;
    if (!search.available) {
      run.notes.note("Bluetooth", std::string("no adapter: ") + driver_code_message(result) +
                                         " (the kernel offers no Bluetooth sockets)");
    }
  }
  return search.available;
}

const std::vector<BluezDevice>& paired_devices(OpenRun& run) {
  BluetoothSearch& search = run.bluetooth;
  if (!search.asked_service && bluetooth_ready(run)) {
    search.asked_service = true;
    std::string why;
    std::vector<BluezDevice> devices;
    if (list_bluez_devices(std::max(search.deadline.remaining_ms(), 100), devices, why, &search.adapters) < 0) {
      run.notes.note("Bluetooth", "paired bricks not looked up: " + why);
      search.lookup_failed = true;
    }
    for (const BluezDevice& device : devices)
      if (device.paired) search.known.push_back(device);
  }
  return search.known;
}

// BlueZ says every adapter is off: say so once, and try no connect.
bool switched_off(OpenRun& run) {
  BluetoothSearch& search = run.bluetooth;
  if (!search.adapters.all_off()) return false;
  if (!search.told_off) {
    search.told_off = true;
    run.context.log(LogLevel::warning,
                    "Bluetooth is switched off: switch it on (bluetoothctl power on) to reach the paired bricks");
  }
  return true;
}

// A connect that failed: the user is to hear why, at once.
void tell_connect_failure(OpenRun& run, const std::string& address, int error, int failed_errno,
                          bool after_authentication) {
  if (failed_errno == 0) {
    run.notes.note("Bluetooth brick " + address, std::string("connect failed: ") + driver_code_message(error));
    return;
  }
  run.context.log(LogLevel::warning, radio_failure_line(address, failed_errno, after_authentication));
}

// Whether address is still to be tried in this search; marks it tried.
bool first_try(BluetoothSearch& search, const std::string& key) {
  if (std::find(search.tried.begin(), search.tried.end(), key) != search.tried.end()) return false;
  search.tried.push_back(key);
  return true;
}

// One page of the brick at address (upper case), with BlueZ watched meanwhile
// so that a refusal after a failed authentication reads as the pairing
// problem it is.
std::unique_ptr<Transport> dial(OpenRun& run, const std::string& address) {
  BluetoothAuthWatch watch(address, kAuthWatchSetupMs);
  bool after_authentication = false;
  const RefusalCheck after_refusal = [&](int wait_ms) { return after_authentication = watch.failed_within(wait_ms); };
  int error = 0;
  int failed_errno = 0;
  std::unique_ptr<Transport> link = open_rfcomm_transport(address, run.bluetooth.connect_timeout_ms, error,
                                                          &failed_errno, run.settings.bt_gap_ms, after_refusal);
  if (!link) tell_connect_failure(run, address, error, failed_errno, after_authentication);
  return link;
}

std::unique_ptr<Transport> connect_brick(OpenRun& run, const std::string& address) {
  const std::string key = upper(address);
  if (!first_try(run.bluetooth, key)) return nullptr;
  return dial(run, key);
}

// The brick at address (upper case) when this context holds it open, over
// the radio or (by the address it gave) any other medium: a page would be
// refused, or take the link away from it.
std::optional<DriverContext::OpenBrick> open_here(const OpenRun& run, const std::string& address) {
  auto held = run.context.open_place(paired_place_key(address));
  if (!held) held = run.context.open_brick_with_address(address);
  return held;
}

std::string held_reason(const DriverContext::OpenBrick& held) { return "open here already, as " + held.resource_name; }

// A listed brick, unless it is open here already.
std::unique_ptr<Transport> reach(OpenRun& run, const std::string& address) {
  if (const auto held = open_here(run, upper(address))) {
    run.notes.note_open_failure(held_reason(*held));
    return nullptr;
  }
  return connect_brick(run, address);
}

}  // namespace

std::unique_ptr<Transport> connect_paired_brick(OpenRun& run, const std::string& address) {
  if (!bluetooth_ready(run)) {
    run.notes.note("Bluetooth brick " + address, "no Bluetooth on this machine");
    return nullptr;
  }
  if (const auto held = open_here(run, upper(address))) {
    run.notes.note("Bluetooth brick " + upper(address), held_reason(*held));
    return nullptr;
  }
  return connect_brick(run, address);
}

BluetoothSearch start_bluetooth_search(uint32_t seconds) {
  BluetoothSearch search;
  search.deadline = Deadline::in_ms(1000LL * std::max<uint32_t>(seconds, 1));
  return search;
}

std::vector<const BluezDevice*> page_order(const std::vector<BluezDevice>& devices,
                                           const std::vector<std::string>& recently_opened) {
  const auto opened_rank = [&](const BluezDevice& device) {
    const auto at = std::find(recently_opened.begin(), recently_opened.end(), upper(device.address));
    return at - recently_opened.begin();  // the end for one never opened: after every opened one
  };
  std::vector<const BluezDevice*> order;
  for (const BluezDevice& device : devices) order.push_back(&device);
  std::stable_sort(order.begin(), order.end(), [&](const BluezDevice* a, const BluezDevice* b) {
    if (a->seen_now() != b->seen_now()) return a->seen_now();
    return opened_rank(*a) < opened_rank(*b);
  });
  return order;
}

bool counts_as_brick(const BluezDevice& device, const std::vector<std::string>& listed_names) {
  if (!device.paired) return false;
  // Some adapters and BlueZ caches report another class (or none); the
  // maker's address block is the brick's all the same.
  if (is_toy_robot(device.device_class) || upper(device.address).rfind(kBrickAddressPrefix, 0) == 0) return true;
  return std::any_of(listed_names.begin(), listed_names.end(),
                     [&](const std::string& name) { return name == device.name || name == device.alias; });
}

std::unique_ptr<Transport> open_bluetooth_entry(const BrickEntry& entry, OpenRun& run, std::string& location) {
  BluetoothSearch& search = run.bluetooth;
  if (!bluetooth_ready(run)) {
    run.notes.note_open_failure("no Bluetooth on this machine");
    return nullptr;
  }
  uint8_t bytes[6];
  if (parse_bluetooth_address(entry.path, bytes)) {
    location = bluetooth_address_text(bytes);
    return reach(run, location);
  }
  // bt:NAME: the paired device of that name or alias.
  search.listed_names.push_back(entry.name);
  const std::vector<BluezDevice>& paired = paired_devices(run);
  if (switched_off(run)) return nullptr;
  for (const BluezDevice& device : paired) {
    if (device.name != entry.name && device.alias != entry.name) continue;
    location = upper(device.address);
    return reach(run, location);
  }
  run.notes.note_open_failure("no paired device of that name");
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

void add_paired_bricks(OpenRun& run, std::vector<FoundBrick>& found) {
  BluetoothSearch& search = run.bluetooth;
  if (!bluetooth_ready(run)) return;
  const std::vector<BluezDevice>& paired = paired_devices(run);
  if (switched_off(run)) return;
  // One after another: the controller pages one device at a time, so
  // connects side by side would queue behind a brick that is off, eat into
  // each other's budgets, and meet refusals (EBUSY) from the controller.
  // Each connect's budget starts when its own page does.
  for (const BluezDevice* device : page_order(paired, run.context.recently_opened())) {
    if (!counts_as_brick(*device, search.listed_names)) continue;
    const std::string address = upper(device->address);
    const bool found_already =
        std::any_of(found.begin(), found.end(), [&](const FoundBrick& brick) { return brick.bluetooth_address == address; }) ||
        std::find(search.known_addresses.begin(), search.known_addresses.end(), address) != search.known_addresses.end();
    if (found_already || !first_try(search, address)) continue;
    if (const auto held = open_here(run, address)) {
      search.held_open.push_back({address, held->resource_name, held->place_key});
      continue;
    }
    if (run.stop && run.stop->requested()) return;
    std::unique_ptr<Transport> link = dial(run, address);
    if (!link) continue;
    link->attach(run.stop, &run.context);
    const int probed = add_found_brick(found, kBluetoothMedium.resource_prefix, address, std::move(link), &run.context);
    if (probed < 0)
      run.notes.note("Bluetooth brick " + address, std::string("no answer to the probe: ") + driver_code_message(probed));
  }
  const bool any_brick = std::any_of(paired.begin(), paired.end(),
                                     [&](const BluezDevice& device) { return counts_as_brick(device, search.listed_names); });
  if (!any_brick && !search.lookup_failed) run.notes.note("Bluetooth", "no paired brick");
}

}  // namespace brickdrv
