// How the facade turns what the plain functions leave behind into Results:
// the connection's status record, or the status byte a checked command gives.
// Private to the library (not installed).
#pragma once

#include <cstdint>
#include <string>

#include "link/brick_connection.h"
#include "tarvik/result.h"

namespace tarvik::impl {

Error error_of_code(int32_t code);

// Clears the connection's status before a call, so what it holds afterwards
// is this call's.
void begin_call(BrickConnection& link);

// The call's outcome as the connection's status tells it.
Result<void> outcome(const BrickConnection& link);

// A checked command's result: 0 success, a brick status byte, or a negative
// driver code.
Result<void> checked_outcome(int result);

// A refusal of the facade's own, before anything was sent.
Error refused(const std::string& why);

}  // namespace tarvik::impl
