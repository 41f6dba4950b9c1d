// The ultrasonic distance sensor, an I2C device at bus address 0x02 on an
// input port set up with sensor_setup_lowspeed. Every reader polls with a
// bound (see lowspeed_poll); when a poll gives up, the reader returns the
// value named below and the link's status tells why.
#pragma once

#include <vector>

#include <cstdint>

#include "link/brick_connection.h"

// Command-register and interval writes; each returns the transport result.
uint32_t sonar_set_off(BrickConnection& link, int port);
uint32_t sonar_set_single_shot(BrickConnection& link, int port);
uint32_t sonar_set_continuous(BrickConnection& link, int port);
uint32_t sonar_set_interval(BrickConnection& link, int port, uint8_t interval);

// Switches to continuous measurement and returns the nearest distance in
// centimetres, 0 to 255; 255 ("nothing seen") when the sensor could not be read.
int sonar_read_continuous(BrickConnection& link, int port);

// The first measurement byte, or the first two as one number when the brick
// read two; 0 when the sensor could not be read.
int sonar_read(BrickConnection& link, int port);

// The mean of samples readings of the second measurement byte times 1.41,
// truncated, waiting delay_ms after each; 0 for fewer than 1 sample (nothing
// is sent) and when the sensor could not be read.
int sonar_read_average(BrickConnection& link, int port, int samples, int delay_ms);
int sonar_read_once(BrickConnection& link, int port);

// Ten readings of sonar_read, each appended to readings when given (a caller
// that shows them prints "value: N" for each); their mean when it is at
// least 200 and they spread by at most 45, else 0. A reading of 0 starts the
// spread afresh. 0 when the sensor could not be read.
int sonar_read_stable(BrickConnection& link, int port, std::vector<int>* readings = nullptr);
