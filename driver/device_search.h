// Where a search looks for bricks, USB first, then the entries of the brick
// list, then (when asked) the paired Bluetooth bricks, and what it gives
// back: candidates, none of them kept open. A brick whose name the list
// gives (sim:NAME) or that this context holds open already is reported
// without a telegram; any other is opened, asked its name and closed again.
// Opening a candidate opens that brick alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/brick_list.h"
#include "driver/search_report.h"

namespace brickdrv {

class DriverContext;
class DriverDevice;
class StopFlag;

struct BrickCandidate {
  std::string medium;         // the resource prefix: "USB", "BT", "SIM"
  std::string name;           // the brick's name
  std::string resource_name;  // MEDIUM::NAME::PLACE
  // How to reach it again: a listed entry, a USB bus place, or a paired
  // Bluetooth address; and the key of that place (see DriverContext).
  enum class Kind { usb, entry, paired } kind = Kind::entry;
  BrickEntry entry;
  uint8_t usb_bus = 0, usb_address = 0;
  // Paired: where to connect. Others: the address the brick gave when asked
  // (GET DEVICE INFO; on USB also its serial number), "" before.
  std::string bluetooth_address;
  std::string place_key;
};

struct SearchRequest {
  bool bluetooth = true;            // listed radio entries and paired bricks too, not only USB-like media
  uint32_t bluetooth_seconds = 1;   // for asking the system's Bluetooth service
  std::string name;                 // open_first_brick: the brick's exact name or whole resource name; "" any
  const StopFlag* stop = nullptr;   // ends the search's waits early
};

// True when wanted is the brick's name or its whole resource name (an empty
// wanted matches every brick). Never a part of either.
bool brick_name_matches(const std::string& wanted, const std::string& resource_name);

// The candidate of one brick-list entry, its name not asked yet: opening it
// (open_candidate) opens that place alone and takes the brick that answers.
BrickCandidate entry_candidate(const BrickEntry& entry);

// Every brick the search finds, in search order; none is left open.
std::vector<BrickCandidate> find_bricks(DriverContext& context, const SearchRequest& request, SearchReport& report);

// Opens the candidate's brick only and checks that it still gives the same
// name. Null with a negative DriverCode in code when it cannot.
std::unique_ptr<DriverDevice> open_candidate(DriverContext& context, const BrickCandidate& candidate,
                                             const StopFlag* stop, SearchReport& report, int& code);

// Picks one of a search's candidates (an index into them), or none.
using BrickChoice =
    std::function<std::optional<std::size_t>(const std::vector<BrickCandidate>& found, const SearchReport& report)>;

// One search, as find_bricks, that keeps each link it asked a name over
// until choose has picked: the chosen brick goes on over that link, with no
// second connection or question; the others close. A candidate known
// without a telegram is opened as open_candidate does. Null (kNoBrickFound
// in code when choose picked none) when no brick is open.
std::unique_ptr<DriverDevice> find_and_open(DriverContext& context, const SearchRequest& request,
                                            SearchReport& report, const BrickChoice& choose, int& code);

// Opens the first brick, in search order, that matches request.name. Places
// before it that give their name without a telegram and do not match are
// passed over untouched; the search stops at the first match, so no place
// after it is opened. Null with kNoBrickFound (or the failure of the one
// match) in code when there is none.
std::unique_ptr<DriverDevice> open_first_brick(DriverContext& context, const SearchRequest& request,
                                               SearchReport& report, int& code);

}  // namespace brickdrv
