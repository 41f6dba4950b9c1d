/// \file
/// Everything libtarvik offers in one include: the plain functions over a
/// `BrickConnection` and the `tarvik::Brick` facade.
#pragma once

#include "tarvik/brick.h"
#include "tarvik/brick_commands.h"
#include "tarvik/camera.h"
#include "tarvik/connection.h"
#include "tarvik/driver.h"
#include "tarvik/files.h"
#include "tarvik/lowspeed.h"
#include "tarvik/messages.h"
#include "tarvik/motors.h"
#include "tarvik/sensors.h"
#include "tarvik/simulated_brick.h"
