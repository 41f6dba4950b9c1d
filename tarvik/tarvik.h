/// \file
/// Everything libtarvik offers in one include: contexts, brick specs and
/// searches, bricks with their motors, sensors and files, and the one error
/// type.
#pragma once

#include <tarvik/brick.h>
#include <tarvik/brick_spec.h>
#include <tarvik/context.h>
#include <tarvik/error.h>
#include <tarvik/export.h>
#include <tarvik/motor.h>
#include <tarvik/result.h>
#include <tarvik/sensor.h>
#include <tarvik/transfer.h>
