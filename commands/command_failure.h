// How commands/ reports a failure it finds itself, with no telegram at fault:
// an argument a command cannot send, or a poll that ran past its limit. The
// failure goes where callers look for every failure, the connection's status,
// but under the command's own name: the file-and-line record is the driver's.
#pragma once

#include <cstdint>

#include "driver/driver_codes.h"
#include "link/brick_connection.h"

enum class CommandFailure : int32_t {
  kBadArgument = brickdrv::kBadArgument,  // refused before anything was sent
  kPollTimedOut = brickdrv::kTimeout,     // the brick had nothing ready within the poll's limit
};

// Records the failure in link.status with command (the function's name) as
// its place and no line. Returns the code.
int32_t report_command_failure(BrickConnection& link, CommandFailure failure, const char* command);
