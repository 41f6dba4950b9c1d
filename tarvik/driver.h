/// \file
/// The driver's own objects beneath the plain functions: `brickdrv::DriverDevice`
/// (an open brick: direct and system commands, name, versions),
/// `brickdrv::DriverDeviceSearch`, the file and module objects
/// (`brickdrv::DriverFile`, `brickdrv::DriverModule`) and their searches, the
/// status record `brickdrv::DriverStatus` and the failure codes
/// `brickdrv::DriverCode` with `brickdrv::driver_code_message`.
#pragma once

#include "driver/brickdrv.h"
#include "driver/driver_file.h"
#include "driver/driver_file_search.h"
#include "driver/driver_module.h"
#include "driver/driver_module_search.h"
#include "tarvik/simulated_brick.h"
