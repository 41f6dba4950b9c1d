// Where a search looks for bricks: USB first, then the entries of TARVIK_BRICKS.
#include <cstdio>
#include <cstdlib>

#include "driver/bluetooth_search.h"
#include "driver/brick_list.h"
#include "driver/driver_device.h"
#include "driver/sim_transport.h"
#include "driver/stream_transport.h"
#include "driver/trace.h"
#include "protocol/resource_name.h"
#include "sim/brick_registry.h"

namespace brickdrv {

namespace {

constexpr int kConnectTimeoutMs = 3000;

std::unique_ptr<Transport> open_entry(const BrickEntry& entry, BluetoothSearch& bluetooth, std::string& location) {
  int error = 0;
  switch (entry.kind) {
    case EntryKind::kSim:
      location = std::to_string(entry.index);
      return make_sim_transport(sim::registry_brick(entry.index, entry.name));
    case EntryKind::kSerial:
      location = entry.path;
      return open_serial_transport(entry.path, error);
    case EntryKind::kTcp:
      location = entry.path + ":" + entry.port;
      return open_tcp_transport(entry.path, entry.port, kConnectTimeoutMs, error);
    case EntryKind::kBluetooth:
      return open_bluetooth_entry(bluetooth, entry, location);
  }
  return nullptr;
}

const char* resource_prefix(EntryKind kind) {
  switch (kind) {
    case EntryKind::kSim: return "SIM";
    default: return "BT";
  }
}

}  // namespace

DriverDeviceSearch* DriverDevice::create_device_search(uint16_t search_bluetooth, uint32_t bluetooth_seconds,
                                                       DriverStatus& status) {
  std::vector<FoundBrick> found;
  find_usb_bricks(found);
  BluetoothSearch bluetooth = start_bluetooth_search(bluetooth_seconds);

  const char* listed = std::getenv("TARVIK_BRICKS");
  const ParsedBrickList list = parse_brick_list(listed ? listed : "");
  for (const std::string& bad : list.rejected)
    std::fprintf(stderr, "tarvik: ignoring TARVIK_BRICKS entry '%s': not sim[:NAME], serial:PATH, tcp:HOST:PORT, bt:ADDRESS or bt:NAME\n",
                 bad.c_str());
  for (const BrickEntry& entry : list.entries) {
    if (!entry_is_usb_like(entry) && search_bluetooth == 0) continue;
    std::string location;
    std::unique_ptr<Transport> link = open_entry(entry, bluetooth, location);
    if (!link) continue;
    std::string name;
    if (probe_brick_name(*link, name) < 0) continue;  // opened, but no brick answers there
    found.push_back({wire::build_resource_name(resource_prefix(entry.kind), name, location), std::move(link)});
  }
  if (search_bluetooth != 0) add_paired_bricks(bluetooth, found);

  if (found.empty()) {
    DRIVER_SET_STATUS(status, kNoBrickFound);
    return nullptr;
  }
  DRIVER_SET_STATUS(status, kDriverOk);
  return new DriverDeviceSearch(std::move(found));
}

}  // namespace brickdrv
