/*
 * Tries the text as a spec first; what parse_spec rejects, or an empty string, goes to open
 * unchanged.
 */
#include "tools/public_brick.h"

#include <tarvik/brick_spec.h>

tarvik::Result<tarvik::Brick> open_public_brick(const tarvik::Context& context, const std::string& brick) {
  if (!brick.empty()) {
    if (auto spec = tarvik::parse_spec(brick)) return tarvik::Brick::open(context, spec.value());
  }
  return tarvik::Brick::open(context, brick);
}
