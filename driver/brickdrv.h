// The driver layer's public face, in one include.
#pragma once

#include "driver/driver_codes.h"
#include "driver/driver_device.h"
#include "driver/driver_status.h"
