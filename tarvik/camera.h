/// \file
/// The object-tracking camera on an input port's I2C bus: `camera_setup`,
/// `camera_object_count` and `camera_read_objects` (colour and box of each
/// tracked object).
#pragma once

#include "commands/tracking_camera.h"
#include "tarvik/simulated_brick.h"
