// The driver context every benchmark opens through, as the console makes
// one: settings from the environment, the simulated medium
// offered.
#pragma once

#include "driver/driver_context.h"

// Settings are read afresh at each call: benchmarks set the brick list as they go.
brickdrv::DriverContext& bench_context();
