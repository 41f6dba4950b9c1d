#include "tarvik/impl/driver_bridge.h"

#include <algorithm>
#include <cctype>

#include "driver/bluetooth_search.h"
#include "driver/brick_list.h"
#include "driver/driver_codes.h"
#include "driver/driver_device.h"
#include "driver/found_brick.h"
#include "driver/search_notes.h"
#include "driver/usb_discovery.h"
#include "protocol/resource_name.h"
#include "tarvik/impl/context_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0::detail {

namespace {

// A search gives each Bluetooth brick this long to answer.
constexpr uint32_t kBluetoothSeconds = 1;

std::string upper_hex_digits(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digits;
}

std::string name_of(const brickdrv::FoundBrick& brick) { return wire::parse_resource_name(brick.resource_name).name; }

// The spec that opens an entry's brick again, and only it.
BrickSpec spec_of(const brickdrv::BrickEntry& entry, const brickdrv::FoundBrick& brick) {
  const std::string prefix = entry.medium->entry_prefix;
  if (prefix == "serial") return Serial{entry.path};
  if (prefix == "tcp") return Tcp{entry.path, static_cast<std::uint16_t>(std::stoi(entry.port))};
  if (prefix == "bt") return Bluetooth{brick.bluetooth_address.empty() ? entry.path : brick.bluetooth_address};
  return Sim{name_of(brick)};
}

Candidate candidate_of(std::string medium, const brickdrv::FoundBrick& brick, BrickSpec spec) {
  return Candidate{std::move(medium), name_of(brick), brick.resource_name, std::move(spec)};
}

void note(const ContextState& context, SearchReport& report, std::string place, std::string reason) {
  if (reason.empty()) return;
  context.log(LogLevel::warning, place + ": " + reason);
  report.push_back({std::move(place), std::move(reason)});
}

// Opens one entry of the list; the brick joins found when it answers.
bool open_entry(const ContextState& context, brickdrv::BrickEntry entry, brickdrv::BluetoothSearch& bluetooth,
                std::vector<brickdrv::FoundBrick>& found, SearchReport& report) {
  // A simulated brick is one brick per name, wherever the list names it, so
  // a candidate opened again is the brick the search found.
  if (std::string(entry.medium->entry_prefix) == "sim") entry.index = 0;
  std::string place;
  std::unique_ptr<brickdrv::Transport> link = entry.medium->open(entry, bluetooth, place);
  const std::string where = entry.text;
  if (!link) {
    note(context, report, where, brickdrv::take_open_failure());
    return false;
  }
  const int probed = brickdrv::add_found_brick(found, entry.medium->resource_prefix, place, std::move(link));
  if (probed < 0) {
    note(context, report, where, std::string("no answer to the probe: ") + brickdrv::driver_code_message(probed));
    return false;
  }
  return true;
}

std::string entry_text(const BrickSpec& spec) { return to_string(spec); }

bool usb_matches(const brickdrv::FoundBrick& brick, const std::string& wanted) {
  if (wanted.empty() || name_of(brick) == wanted) return true;
  // The serial number is the Bluetooth address, written with or without colons.
  const std::string serial = upper_hex_digits(brick.bluetooth_address);
  const bool only_address = std::all_of(wanted.begin(), wanted.end(), [](char c) {
    return c == ':' || std::isxdigit(static_cast<unsigned char>(c));
  });
  return only_address && !serial.empty() && upper_hex_digits(wanted) == serial;
}

Result<std::unique_ptr<brickdrv::DriverDevice>> device_of(brickdrv::FoundBrick& brick) {
  return std::make_unique<brickdrv::DriverDevice>(std::move(brick.link), brick.resource_name);
}

Error nothing_at(const BrickSpec& spec, SearchReport report) {
  std::string message = "no brick at " + to_string(spec);
  if (!report.empty()) message += " (" + report.front().reason + ")";
  return Error::nothing_found(std::move(message), std::move(report));
}

}  // namespace

SearchResult search(const ContextState& context) {
  SearchResult result;
  const Settings& settings = context.settings;
  std::vector<brickdrv::FoundBrick> found;
  if (settings.search_usb) {
    brickdrv::find_usb_bricks(found);
    for (const brickdrv::FoundBrick& brick : found)
      result.candidates.push_back(candidate_of("usb", brick, Usb{upper_hex_digits(brick.bluetooth_address)}));
  }
  brickdrv::BluetoothSearch bluetooth = brickdrv::start_bluetooth_search(kBluetoothSeconds);
  const brickdrv::ParsedBrickList list = brickdrv::parse_brick_list(settings.bricks);
  for (const std::string& bad : list.rejected)
    note(context, result.report, bad, "not sim[:NAME], serial:PATH, tcp:HOST:PORT, bt:ADDRESS or bt:NAME");
  for (const brickdrv::BrickEntry& entry : list.entries) {
    if (!open_entry(context, entry, bluetooth, found, result.report)) continue;
    result.candidates.push_back(candidate_of(entry.medium->entry_prefix, found.back(), spec_of(entry, found.back())));
  }
  if (settings.search_bluetooth) {
    const std::size_t before = found.size();
    brickdrv::add_paired_bricks(bluetooth, found);
    for (std::size_t i = before; i < found.size(); ++i)
      result.candidates.push_back(candidate_of("bt", found[i], Bluetooth{found[i].bluetooth_address}));
  }
  return result;  // found goes, closing every link
}

Result<std::unique_ptr<brickdrv::DriverDevice>> open_spec(const ContextState& context, const BrickSpec& spec) {
  SearchReport report;
  std::vector<brickdrv::FoundBrick> found;
  if (const Usb* usb = std::get_if<Usb>(&spec)) {
    brickdrv::find_usb_bricks(found);
    for (brickdrv::FoundBrick& brick : found)
      if (usb_matches(brick, usb->name_or_serial)) return device_of(brick);
    if (found.empty()) note(context, report, "USB", "no brick on the bus");
    else note(context, report, "USB", "no brick called " + usb->name_or_serial);
    return nothing_at(spec, std::move(report));
  }
  const brickdrv::ParsedBrickList list = brickdrv::parse_brick_list(entry_text(spec));
  if (list.entries.size() != 1) return Error(Errc::bad_argument, "not a brick spec: " + entry_text(spec));
  brickdrv::BluetoothSearch bluetooth = brickdrv::start_bluetooth_search(kBluetoothSeconds);
  if (!open_entry(context, list.entries.front(), bluetooth, found, report)) return nothing_at(spec, std::move(report));
  return device_of(found.back());
}

}  // namespace tarvik::inline v0::detail
