/// \file
/// Connection and discovery: finding bricks, opening one, the facts it gives.
///
/// A `BrickConnection` holds the driver's status record and the open device.
/// `link_open_usb_bt` opens the first brick a search finds (USB first, then
/// the entries of `TARVIK_BRICKS`, then paired Bluetooth bricks),
/// `link_open_matching` the first whose resource name contains a text;
/// `link_list_names` lists them; `link_close` releases the device. A failed
/// call leaves its reason in `BrickConnection::status` (a `brickdrv::DriverCode`
/// and the place that set it); `brickdrv::driver_code_message` words it.
/// `brick_name`, `brick_firmware_version`, `brick_device_info` and their
/// neighbours read the open brick's facts.
#pragma once

#include "link/brick_connection.h"
#include "link/brick_discovery.h"
#include "link/brick_info.h"
#include "tarvik/simulated_brick.h"
