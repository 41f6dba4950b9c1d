/*
 * Translates between the public brick specs and the driver's search candidates, and opens bricks
 * on behalf of both. A search turns each driver candidate into a public Candidate, with a spec
 * that names the same brick again. Opening goes the other way: a Usb spec is matched against the
 * bricks found on the bus, while other specs are written out as list text and parsed into an
 * entry. Both paths end in open_found, whereas open_chosen hands the search result to a callback
 * that picks. Failed searches return an Error that carries the report of each place.
 */
#include "tarvik/impl/driver_bridge.h"

#include <algorithm>
#include <cctype>

#include "driver/brick_list.h"
#include "driver/driver_codes.h"
#include "driver/driver_device.h"
#include "driver/usb_discovery.h"
#include "protocol/resource_name.h"
#include "tarvik/impl/context_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik {
inline namespace v0 {
namespace detail {

namespace {

// The step through unsigned char is needed because std::tolower is undefined for negative char
// values.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps only the hex digits, in upper case, so that two spellings of an address compare equal:
// "0a:1B" becomes "0A1B".
std::string hex_digits(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digits;
}

// The spec that names a candidate's brick again.
BrickSpec spec_of(const brickdrv::BrickCandidate& found) {
  using Kind = brickdrv::BrickCandidate::Kind;
  if (found.kind == Kind::usb) return Usb{found.name};
  if (found.kind == Kind::paired) return Bluetooth{found.bluetooth_address};
  const brickdrv::BrickEntry& entry = found.entry;
  const std::string prefix = entry.medium->entry_prefix;
  if (prefix == "serial") return Serial{entry.path};
  if (prefix == "tcp") {
    unsigned port = 0;
    // Builds the number digit by digit: "4242" goes 4, 42, 424, 4242. An empty port gives 0.
    for (char c : entry.port) port = port * 10 + static_cast<unsigned>(c - '0');
    return Tcp{entry.path, static_cast<std::uint16_t>(port)};
  }
  // A bt entry without a path is known by its name alone, so the name stands in.
  if (prefix == "bt") return Bluetooth{entry.path.empty() ? entry.name : entry.path};
  return Sim{found.name};
}

// A listed entry reports its list prefix as the medium; USB and paired bricks report the driver's
// medium name in lower case.
Candidate candidate_of(const brickdrv::BrickCandidate& found) {
  const std::string medium =
      found.kind == brickdrv::BrickCandidate::Kind::entry ? found.entry.medium->entry_prefix : lower(found.medium);
  return Candidate{medium, found.name, found.resource_name, spec_of(found), std::make_shared<FoundPlace>(FoundPlace{found})};
}

// Shared by search and open_chosen, so both look in the same places for the same context.
brickdrv::SearchRequest request_of(const ContextState& context) {
  brickdrv::SearchRequest request;
  request.bluetooth = context.search_bluetooth;
  return request;
}

Error nothing_at(std::string what, const brickdrv::SearchReport& report) {
  std::string message = "no brick at " + what;
  // The message quotes just the first note, to stay one line; the whole report travels in the
  // Error.
  if (!report.notes.empty()) message += " (" + report.notes.front().reason + ")";
  return Error::nothing_found(std::move(message), public_report(report));
}

// The entry a spec names: a sim:NAME the list holds is that entry, so the
// spec and the search's candidate are one brick.
bool entry_of(ContextState& context, const BrickSpec& spec, brickdrv::BrickEntry& entry) {
  if (const Sim* sim = std::get_if<Sim>(&spec)) {
    for (const brickdrv::BrickEntry& listed : brickdrv::parse_brick_list(context.driver, context.driver.settings().bricks).entries)
      if (std::string(listed.medium->entry_prefix) == "sim" && listed.name == sim->name) {
        entry = listed;
        return true;
      }
  }
  // Writing the spec as text and parsing it reuses the list's own syntax. A spec whose text yields
  // no entry, or several, does not name one brick and is turned down.
  const brickdrv::ParsedBrickList list = brickdrv::parse_brick_list(context.driver, to_string(spec));
  if (list.entries.size() != 1) return false;
  entry = list.entries.front();
  return true;
}

// An empty text matches whichever USB brick comes first. Otherwise the brick's name must match
// exactly, or its address in either spelling.
bool usb_matches(const brickdrv::BrickCandidate& found, const std::string& wanted) {
  if (wanted.empty() || found.name == wanted) return true;
  // The serial number is the Bluetooth address, with or without colons.
  const bool only_address = std::all_of(wanted.begin(), wanted.end(), [](char c) {
    return c == ':' || std::isxdigit(static_cast<unsigned char>(c));
  });
  // Without the only_address test, hex letters inside an ordinary name would count as an address:
  // "Cafe-bar" would shrink to "CAFEBA".
  return only_address && !found.bluetooth_address.empty() && hex_digits(wanted) == hex_digits(found.bluetooth_address);
}

}  // namespace

SearchReport public_report(const brickdrv::SearchReport& report) {
  SearchReport notes;
  for (const brickdrv::SearchNote& note : report.notes) notes.push_back({note.place, note.reason});
  return notes;
}

// Finding nothing is not an error here: the candidates are then empty and the report says why.
SearchResult search(ContextState& context) {
  brickdrv::SearchReport report;
  const std::vector<brickdrv::BrickCandidate> found = brickdrv::find_bricks(context.driver, request_of(context), report);
  SearchResult result;
  for (const brickdrv::BrickCandidate& candidate : found) result.candidates.push_back(candidate_of(candidate));
  result.report = public_report(report);
  return result;
}

std::vector<UsbReset> reset_usb(ContextState& context) {
  std::vector<UsbReset> done;
  for (const brickdrv::UsbReset& reset : brickdrv::reset_usb_bricks(context.driver))
    done.push_back({reset.place, reset.failure});
  return done;
}

// Names the place by its resource name, or by the entry's own text when the candidate has none
// yet.
Result<std::unique_ptr<brickdrv::DriverDevice>> open_found(ContextState& context, const brickdrv::BrickCandidate& found) {
  brickdrv::SearchReport report;
  int code = 0;
  std::unique_ptr<brickdrv::DriverDevice> device = brickdrv::open_candidate(context.driver, found, nullptr, report, code);
  if (!device) return nothing_at(found.resource_name.empty() ? found.entry.text : found.resource_name, report);
  return device;
}

Result<std::unique_ptr<brickdrv::DriverDevice>> open_chosen(ContextState& context, const BrickChoice& choose) {
  brickdrv::SearchReport report;
  int code = 0;
  // Gives the caller's choice the public form of the candidates, in the driver's order, so an
  // index into one list fits the other.
  const auto pick = [&choose](const std::vector<brickdrv::BrickCandidate>& found, const brickdrv::SearchReport& notes) {
    SearchResult result;
    for (const brickdrv::BrickCandidate& candidate : found) result.candidates.push_back(candidate_of(candidate));
    result.report = public_report(notes);
    return choose(result);
  };
  std::unique_ptr<brickdrv::DriverDevice> device =
      brickdrv::find_and_open(context.driver, request_of(context), report, pick, code);
  if (device) return device;
  // Only kNoBrickFound is answered with the search report; other codes have a cause of their own,
  // which error_of_code words.
  if (code != brickdrv::kNoBrickFound) return error_of_code(code);
  return Error::nothing_found("no brick chosen", public_report(report));
}

Result<std::unique_ptr<brickdrv::DriverDevice>> open_spec(ContextState& context, const BrickSpec& spec) {
  if (const Usb* usb = std::get_if<Usb>(&spec)) {
    // Only the bus's bricks are asked; a listed simulated brick gives its name unasked.
    brickdrv::SearchRequest request;
    request.bluetooth = false;
    brickdrv::SearchReport report;
    for (const brickdrv::BrickCandidate& found : brickdrv::find_bricks(context.driver, request, report))
      if (found.kind == brickdrv::BrickCandidate::Kind::usb && usb_matches(found, usb->name_or_serial))
        return open_found(context, found);
    return nothing_at(to_string(spec), report);
  }
  brickdrv::BrickEntry entry;
  if (!entry_of(context, spec, entry)) return bad_argument("spec", "not a brick spec: " + to_string(spec));
  brickdrv::BrickCandidate candidate = brickdrv::entry_candidate(entry);
  // The spec's name replaces the one entry_candidate gave, so the candidate goes by the name that
  // was asked for.
  if (const Sim* sim = std::get_if<Sim>(&spec)) candidate.name = sim->name;
  return open_found(context, candidate);
}

}  // namespace detail
}  // namespace v0
}  // namespace tarvik
