// The arena and the robot's path as an SVG picture: the trace a run leaves,
// and the picture the live page moves the robot in (its path and robot
// elements carry the ids "path" and "robot").
#pragma once

#include <string>

#include "sim/robot.h"

namespace sim {

std::string arena_svg(const RobotWorld& world);

// Writes text to path through a temporary file, so that a reader never sees
// half a picture; a link, a FIFO or a device at path is left as it is. On a
// fault returns false with the reason in error.
bool write_file_whole(const std::string& path, const std::string& text, std::string& error);

}  // namespace sim
