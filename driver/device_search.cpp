// Where a search looks for bricks: USB first, then the entries of the brick
// list, then the paired Bluetooth bricks; and the opens built on it.
#include "driver/device_search.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>

#include "driver/driver_codes.h"
#include "driver/driver_context.h"
#include "driver/driver_device.h"
#include "driver/medium_table.h"
#include "driver/open_run.h"
#include "driver/stop_flag.h"
#include "driver/telegram_exchange.h"
#include "driver/turn_around_probe.h"
#include "driver/usb_discovery.h"
#include "protocol/resource_name.h"
#include "protocol/visible_text.h"

namespace brickdrv {

bool brick_name_matches(const std::string& wanted, const std::string& resource_name) {
  if (wanted.empty()) return true;
  return wanted == resource_name || wanted == wire::parse_resource_name(resource_name).name;
}

namespace {

std::string usb_key(const UsbPlace& place) { return "usb " + place.text(); }
std::string entry_key(const BrickEntry& entry) { return "entry " + std::to_string(entry.index) + " " + entry.text; }
std::string paired_key(const std::string& address) { return paired_place_key(address); }
std::string entry_place(const BrickEntry& entry) { return "TARVIK_BRICKS entry " + entry.text; }

OpenRun start_run(DriverContext& context, SearchRun& notes, const StopFlag* stop, uint32_t bluetooth_seconds) {
  return OpenRun{context, context.settings(), notes, start_bluetooth_search(bluetooth_seconds), stop, nullptr};
}

ParsedBrickList read_list(OpenRun& run) {
  ParsedBrickList list = parse_brick_list(run.context, run.settings.bricks);
  // Said once a run: a ReConn(); searches the same list again.
  for (const std::string& bad : list.rejected)
    run.context.warn_once("ignoring TARVIK_BRICKS entry '" + wire::visible_text(bad) +
                          "': not sim[:NAME], serial:PATH, tcp:HOST:PORT, bt:ADDRESS or bt:NAME");
  return list;
}

// The link to the candidate's place, not yet asked anything; place receives
// the resource name's last part. Null with the reason noted.
std::unique_ptr<Transport> open_place(OpenRun& run, const BrickCandidate& candidate, std::string& place) {
  switch (candidate.kind) {
    case BrickCandidate::Kind::usb: {
      const UsbPlace usb{candidate.usb_bus, candidate.usb_address};
      place = usb.text();
      return open_usb_brick(run, usb);
    }
    case BrickCandidate::Kind::entry: {
      std::unique_ptr<Transport> link = candidate.entry.medium->open(candidate.entry, run, place);
      if (!link) run.notes.note(entry_place(candidate.entry), run.notes.take_open_failure());
      return link;
    }
    case BrickCandidate::Kind::paired:
      place = candidate.bluetooth_address;
      return connect_paired_brick(run, candidate.bluetooth_address);
  }
  return nullptr;
}

// Asks the brick on a fresh link its name and fills in the candidate, with
// the Bluetooth address the brick gave (a paired one keeps the address it was
// dialled at). False, with the reason noted, when nothing answers there.
bool probe(OpenRun& run, Transport& link, const std::string& place, BrickCandidate& candidate) {
  link.attach(run.stop, &run.context);
  std::string name;
  std::string address;
  const int probed = probe_fresh_link(link, name, &address, &run.context);
  if (probed < 0) {
    const bool usb = candidate.kind == BrickCandidate::Kind::usb;
    const std::string where = usb ? "USB brick at " + place
                              : candidate.kind == BrickCandidate::Kind::entry ? entry_place(candidate.entry)
                                                                              : "Bluetooth brick " + place;
    run.notes.note(where, std::string(usb ? "no answer to GET DEVICE INFO: " : "no answer to the probe: ") +
                              driver_code_message(probed));
    return false;
  }
  candidate.name = name;
  candidate.resource_name = wire::build_resource_name(candidate.medium, name, place);
  if (candidate.kind != BrickCandidate::Kind::paired) candidate.bluetooth_address = address;
  return true;
}

// Fills in a candidate whose name is known without a telegram: a brick this
// context holds open, or an entry that names its brick.
bool known_without_asking(OpenRun& run, BrickCandidate& candidate) {
  if (const auto held = run.context.open_place(candidate.place_key)) {
    candidate.resource_name = held->resource_name;
    candidate.name = wire::parse_resource_name(held->resource_name).name;
    if (candidate.kind != BrickCandidate::Kind::paired) candidate.bluetooth_address = held->bluetooth_address;
    return true;
  }
  if (candidate.kind != BrickCandidate::Kind::entry || !candidate.entry.medium->named) return false;
  std::string place;
  if (!candidate.entry.medium->named(candidate.entry, candidate.name, place)) return false;
  candidate.resource_name = wire::build_resource_name(candidate.medium, candidate.name, place);
  return true;
}

// What probing one entry on a thread of its own found: the candidate with
// its name, the radio address it gave and the notes it made, kept apart so
// the walk hands them on in the order of the list.
struct EntryProbe {
  bool asked = false;  // probed ahead; else the walk asks in turn
  bool found = false;
  BrickCandidate candidate;
  SearchReport report;
  std::unique_ptr<Transport> link;  // kept when the search keeps its links
};

// Bluetooth pages go out one at a time (the radio pages one brick at once);
// every other medium can be opened beside the rest.
bool opens_side_by_side(const BrickEntry& entry) { return std::string_view(entry.medium->entry_prefix) != "bt"; }

// Opens and asks one entry with a run of its own: its settings copied, its
// own notes, the search's stop flag. The link closes when the probe ends,
// unless keep.
void probe_entry(const OpenRun& search, EntryProbe& slot, bool keep) {
  SearchRun notes{search.context, slot.report, {}};
  OpenRun run{search.context, search.settings, notes, BluetoothSearch{}, search.stop, nullptr};
  std::string place;
  std::unique_ptr<Transport> link = open_place(run, slot.candidate, place);
  slot.found = link && probe(run, *link, place, slot.candidate);
  if (slot.found && keep) slot.link = std::move(link);
  slot.asked = true;
}

// The entries that must be opened to learn their name, each probed on a
// thread of its own, so the list costs about its slowest entry, not their
// sum. Each thread writes its own slot only; each open keeps its own time
// limits. An entry whose thread could not start is left to the walk.
std::vector<EntryProbe> probe_side_by_side(OpenRun& run, const std::vector<BrickEntry>& entries, bool keep) {
  std::vector<EntryProbe> slots(entries.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    slots[i].candidate = entry_candidate(entries[i]);
    if (!opens_side_by_side(entries[i]) || known_without_asking(run, slots[i].candidate)) continue;
    try {
      threads.emplace_back(probe_entry, std::cref(run), std::ref(slots[i]), keep);
    } catch (const std::system_error&) {
      break;  // out of threads: the rest are asked in turn
    }
  }
  for (std::thread& thread : threads) thread.join();
  return slots;
}

// A paired brick by the name it gave; its place is the address it was dialled at.
BrickCandidate paired_candidate(const std::string& resource_name, const std::string& bluetooth_address) {
  const wire::ResourceName parts = wire::parse_resource_name(resource_name);
  BrickCandidate candidate;
  candidate.kind = BrickCandidate::Kind::paired;
  candidate.medium = parts.prefix;
  candidate.name = parts.name;
  candidate.resource_name = resource_name;
  candidate.bluetooth_address = bluetooth_address;
  candidate.place_key = paired_key(parts.place);
  return candidate;
}

// How a walk asks the list's entries: one after another, stopping at the
// first the visit takes; side by side, their links closed after the probe;
// or side by side with the links handed on to the visit.
enum class EntryOrder { in_turn, side_by_side, side_by_side_kept };

// Visits every place in search order. visit(candidate, link) gets the open,
// probed link, or null where the name was known without asking or the entry
// was probed ahead without keeping its link; it returns true to end the
// walk (and may keep the link).
template <typename Visit>
void walk(OpenRun& run, bool bluetooth, EntryOrder order, Visit visit) {
  std::vector<std::string> addresses;  // of the bricks found, so none is opened over the radio too
  auto consider = [&](BrickCandidate& candidate) {
    if (known_without_asking(run, candidate)) {
      addresses.push_back(candidate.bluetooth_address);
      return visit(candidate, std::unique_ptr<Transport>());
    }
    std::string place;
    std::unique_ptr<Transport> link = open_place(run, candidate, place);
    if (!link || !probe(run, *link, place, candidate)) return false;
    addresses.push_back(candidate.bluetooth_address);
    return visit(candidate, std::move(link));
  };
  for (const UsbPlace& usb : list_usb_bricks(run)) {
    BrickCandidate candidate;
    candidate.kind = BrickCandidate::Kind::usb;
    candidate.medium = "USB";
    candidate.usb_bus = usb.bus;
    candidate.usb_address = usb.address;
    candidate.place_key = usb_key(usb);
    if (consider(candidate)) return;
  }
  std::vector<BrickEntry> entries;
  for (const BrickEntry& entry : read_list(run).entries)
    if (entry.medium->usb_like || bluetooth) entries.push_back(entry);
  std::vector<EntryProbe> ahead = order == EntryOrder::in_turn
                                      ? std::vector<EntryProbe>()
                                      : probe_side_by_side(run, entries, order == EntryOrder::side_by_side_kept);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i < ahead.size() && ahead[i].asked) {
      EntryProbe& probed = ahead[i];
      for (SearchNote& note : probed.report.notes) run.notes.report.notes.push_back(std::move(note));
      if (!probed.found) continue;
      addresses.push_back(probed.candidate.bluetooth_address);
      if (probed.link) probed.link->attach(run.stop, &run.context);
      if (visit(probed.candidate, std::move(probed.link))) return;
      continue;
    }
    BrickCandidate candidate = entry_candidate(entries[i]);
    if (consider(candidate)) return;
  }
  if (!bluetooth) return;
  run.bluetooth.known_addresses = addresses;
  std::vector<FoundBrick> paired;
  add_paired_bricks(run, paired);
  for (const BluetoothSearch::Held& held : run.bluetooth.held_open) {
    BrickCandidate candidate = paired_candidate(held.resource_name, held.address);
    candidate.place_key = held.place_key;  // where it is open, over the radio or not
    if (visit(candidate, std::unique_ptr<Transport>())) return;
  }
  for (FoundBrick& brick : paired) {
    BrickCandidate candidate = paired_candidate(brick.resource_name, brick.bluetooth_address);
    brick.link->attach(run.stop, &run.context);
    if (visit(candidate, std::move(brick.link))) return;
  }
}

std::unique_ptr<DriverDevice> make_device(DriverContext& context, const BrickCandidate& candidate,
                                          std::unique_ptr<Transport> link) {
  return std::make_unique<DriverDevice>(std::move(link), candidate.resource_name, &context, candidate.place_key,
                                        candidate.bluetooth_address);
}

}  // namespace

BrickCandidate entry_candidate(const BrickEntry& entry) {
  BrickCandidate candidate;
  candidate.kind = BrickCandidate::Kind::entry;
  candidate.medium = entry.medium->resource_prefix;
  candidate.entry = entry;
  candidate.place_key = entry_key(entry);
  return candidate;
}

std::vector<BrickCandidate> find_bricks(DriverContext& context, const SearchRequest& request, SearchReport& report) {
  SearchRun notes{context, report, {}};
  OpenRun run = start_run(context, notes, request.stop, request.bluetooth_seconds);
  std::vector<BrickCandidate> found;
  walk(run, request.bluetooth, EntryOrder::side_by_side, [&](BrickCandidate& candidate, std::unique_ptr<Transport>) {
    found.push_back(candidate);  // the link, if one was opened, closes here
    return false;
  });
  return found;
}

std::unique_ptr<DriverDevice> open_candidate(DriverContext& context, const BrickCandidate& candidate,
                                             const StopFlag* stop, SearchReport& report, int& code) {
  SearchRun notes{context, report, {}};
  OpenRun run = start_run(context, notes, stop, 1);
  BrickCandidate opened = candidate;
  std::string place;
  std::unique_ptr<Transport> link = open_place(run, opened, place);
  if (!link || !probe(run, *link, place, opened)) {
    code = kNoBrickFound;
    return nullptr;
  }
  // Another brick may sit there now (a replugged bus, a restarted server);
  // a candidate made from an entry alone takes whichever brick answers.
  if (!candidate.name.empty() && opened.name != candidate.name) {
    run.notes.note(opened.resource_name, "not the brick the search found (" + candidate.name + ")");
    code = kNoBrickFound;
    return nullptr;
  }
  code = 0;
  return make_device(context, opened, std::move(link));
}

// A brick a walk found: over the link its name was asked on, or, where the
// name was known without a link, opened afresh.
static std::unique_ptr<DriverDevice> open_found(DriverContext& context, const BrickCandidate& candidate,
                                                std::unique_ptr<Transport> link, const StopFlag* stop,
                                                SearchReport& report, int& code) {
  if (!link) return open_candidate(context, candidate, stop, report, code);
  code = 0;
  return make_device(context, candidate, std::move(link));
}

std::unique_ptr<DriverDevice> open_first_brick(DriverContext& context, const SearchRequest& request,
                                               SearchReport& report, int& code) {
  SearchRun notes{context, report, {}};
  OpenRun run = start_run(context, notes, request.stop, request.bluetooth_seconds);
  std::unique_ptr<DriverDevice> device;
  code = kNoBrickFound;
  walk(run, request.bluetooth, EntryOrder::in_turn, [&](BrickCandidate& candidate, std::unique_ptr<Transport> link) {
    if (!brick_name_matches(request.name, candidate.resource_name)) return false;
    device = open_found(context, candidate, std::move(link), request.stop, report, code);
    return true;
  });
  return device;
}

std::unique_ptr<DriverDevice> find_and_open(DriverContext& context, const SearchRequest& request,
                                            SearchReport& report, const BrickChoice& choose, int& code) {
  SearchRun notes{context, report, {}};
  OpenRun run = start_run(context, notes, request.stop, request.bluetooth_seconds);
  std::vector<BrickCandidate> found;
  std::vector<std::unique_ptr<Transport>> links;  // beside found; null where none was opened
  walk(run, request.bluetooth, EntryOrder::side_by_side_kept,
       [&](BrickCandidate& candidate, std::unique_ptr<Transport> link) {
         found.push_back(candidate);
         links.push_back(std::move(link));
         return false;
       });
  code = kNoBrickFound;
  const std::optional<std::size_t> chosen = choose(found, report);
  if (!chosen || *chosen >= found.size()) return nullptr;
  return open_found(context, found[*chosen], std::move(links[*chosen]), request.stop, report, code);
}

DriverDeviceSearch* DriverDevice::create_device_search(DriverContext& context, uint16_t search_bluetooth,
                                                       uint32_t bluetooth_seconds, DriverStatus& status,
                                                       SearchReport* report) {
  SearchRequest request;
  request.bluetooth = search_bluetooth != 0;
  request.bluetooth_seconds = bluetooth_seconds;
  SearchReport own;
  std::vector<BrickCandidate> found = find_bricks(context, request, report ? *report : own);
  if (found.empty()) {
    DRIVER_SET_STATUS(status, kNoBrickFound);
    return nullptr;
  }
  DRIVER_SET_STATUS(status, kDriverOk);
  return new DriverDeviceSearch(context, std::move(found));
}

}  // namespace brickdrv
