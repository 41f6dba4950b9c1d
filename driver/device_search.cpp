// Where a search looks for bricks: USB first, then the entries of TARVIK_BRICKS.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "driver/bluetooth_search.h"
#include "driver/brick_list.h"
#include "driver/driver_device.h"
#include "driver/search_notes.h"
#include "driver/trace.h"

namespace brickdrv {

DriverDeviceSearch* DriverDevice::create_device_search(uint16_t search_bluetooth, uint32_t bluetooth_seconds,
                                                       DriverStatus& status) {
  SearchNotes notes;
  std::vector<FoundBrick> found;
  find_usb_bricks(found);
  BluetoothSearch bluetooth = start_bluetooth_search(bluetooth_seconds);

  const char* listed = std::getenv("TARVIK_BRICKS");
  const ParsedBrickList list = parse_brick_list(listed ? listed : "");
  // Said once a run: a ReConn(); searches the same list again.
  static std::set<std::string> told;
  for (const std::string& bad : list.rejected)
    if (told.insert(bad).second)
      std::fprintf(stderr, "tarvik: ignoring TARVIK_BRICKS entry '%s': not sim[:NAME], serial:PATH, tcp:HOST:PORT, bt:ADDRESS or bt:NAME\n",
                 bad.c_str());
  for (const BrickEntry& entry : list.entries) {
    if (!entry.medium->usb_like && search_bluetooth == 0) continue;
    std::string place;
    std::unique_ptr<Transport> link = entry.medium->open(entry, bluetooth, place);
    const std::string where = "TARVIK_BRICKS entry " + entry.text;
    if (!link) {
      note_search_place(where, take_open_failure());
      continue;
    }
    const int probed = add_found_brick(found, entry.medium->resource_prefix, place, std::move(link));
    if (probed < 0) note_search_place(where, std::string("no answer to the probe: ") + driver_code_message(probed));
  }
  if (search_bluetooth != 0) add_paired_bricks(bluetooth, found);

  if (found.empty()) {
    notes.print();
    DRIVER_SET_STATUS(status, kNoBrickFound);
    return nullptr;
  }
  DRIVER_SET_STATUS(status, kDriverOk);
  return new DriverDeviceSearch(std::move(found));
}

}  // namespace brickdrv
