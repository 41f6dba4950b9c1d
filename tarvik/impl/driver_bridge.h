// Where the facade meets the driver's search: candidates that keep nothing
// open, and the open of exactly one brick. Private to the library (not
// installed).
#pragma once

#include <memory>

#include <tarvik/brick_spec.h>

#include "driver/device_search.h"

namespace brickdrv {
class DriverDevice;
}

namespace tarvik {
inline namespace v0 {
namespace detail {

struct ContextState;

// The driver's record of a candidate, behind Candidate::place.
struct FoundPlace {
  brickdrv::BrickCandidate candidate;
};

// Every candidate the context's places hold, each closed again; the places
// without one in the report.
SearchResult search(ContextState& context);
std::vector<UsbReset> reset_usb(ContextState& context);

// The brick spec (or the candidate) names, open, and nothing else opened on
// the way; the error carries the report of why not.
Result<std::unique_ptr<brickdrv::DriverDevice>> open_spec(ContextState& context, const BrickSpec& spec);
Result<std::unique_ptr<brickdrv::DriverDevice>> open_found(ContextState& context, const brickdrv::BrickCandidate& found);

// One search whose chosen candidate goes on over the link its name came
// over (brickdrv::find_and_open).
Result<std::unique_ptr<brickdrv::DriverDevice>> open_chosen(ContextState& context, const BrickChoice& choose);

SearchReport public_report(const brickdrv::SearchReport& report);

}  // namespace detail
}  // namespace v0
}  // namespace tarvik
