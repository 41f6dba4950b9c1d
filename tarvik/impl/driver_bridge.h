// Where the facade meets the driver: a search of a context's places that
// keeps nothing open, and the open of exactly one brick. Private to the
// library (not installed).
#pragma once

#include <memory>

#include <tarvik/brick_spec.h>

namespace brickdrv {
class DriverDevice;
}

namespace tarvik::inline v0::detail {

struct ContextState;

// Every candidate the context's places hold, each probed for its name and
// closed again; the places without one in the report (and the log).
SearchResult search(const ContextState& context);

// The brick spec names, open, and nothing else opened on the way.
Result<std::unique_ptr<brickdrv::DriverDevice>> open_spec(const ContextState& context, const BrickSpec& spec);

}  // namespace tarvik::inline v0::detail
