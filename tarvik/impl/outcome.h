// How the facade turns what the plain functions leave behind into Results:
// the connection's status record, or the status byte a checked command
// gives; and the facade's own refusals of arguments. Private to the library
// (not installed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tarvik/result.h>

#include "link/brick_connection.h"

namespace tarvik::inline v0::detail {

// The public error of a driver code; a no-reply names the link's time-out.
Error error_of_code(int32_t code, const BrickConnection* link = nullptr);

// Clears the connection's status before a call, so what it holds afterwards
// is this call's.
void begin_call(BrickConnection& link);

// The call's outcome as the connection's status tells it.
Result<void> outcome(const BrickConnection& link);

// A checked command's result: 0 success, a brick status byte, or a negative
// driver code.
Result<void> checked_outcome(int result, const BrickConnection& link);

// "NAME must be LOW to HIGH UNIT (got VALUE)": an argument refused before
// anything was sent.
Error out_of_range(std::string_view name, long long low, long long high, std::string_view unit, long long got);
// Any other refusal of an argument, with its reason.
Error bad_argument(std::string_view name, std::string_view why);

// A check of value against its range, as one expression.
inline bool in_range(long long value, long long low, long long high) { return value >= low && value <= high; }

}  // namespace tarvik::inline v0::detail
