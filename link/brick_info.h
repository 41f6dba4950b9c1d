// Facts about the open brick that the driver gives: versions, name, free flash.
#pragma once

#include <cstdint>
#include <string>

#include "link/brick_connection.h"

// Major plus the minor divided by ten until it is below one (1 and 124 give 1.124).
double decimal_version(uint8_t major, uint8_t minor);

// Each returns 0 (or an empty name) when the driver call fails.
double brick_protocol_version(BrickConnection& link);
double brick_firmware_version(BrickConnection& link);
double brick_free_flash_kb(BrickConnection& link);
std::string brick_name(BrickConnection& link);
bool brick_set_name(BrickConnection& link, const std::string& name);
