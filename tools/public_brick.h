// The brick a tool on the public API opens: --brick as a spec ("sim",
// "tcp:HOST:PORT", ...) or as a brick's name; none: the only one found.
#pragma once

#include <string>

#include <tarvik/brick.h>
#include <tarvik/context.h>

tarvik::Result<tarvik::Brick> open_public_brick(const tarvik::Context& context, const std::string& brick);
