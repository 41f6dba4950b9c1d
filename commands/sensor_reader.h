// Readings for a program that reads the same sensors again and again (the
// library's Sensor::read, and through it the Python module, `tarvik serve`
// and `tarvik watch`). It remembers, for one connection, which ultrasonic
// ports measure continuously and which hold a transaction not yet fetched,
// so a reading sends only what the sensor needs: the select write (without
// a reply where the link cannot lose it), a pause of the sensor's measuring
// time, and the read. The console's own readers (ultrasonic_sensor.h) keep
// the telegrams they always sent.
#pragma once

#include <array>
#include <cstdint>

#include "commands/sensor_input.h"
#include "link/brick_connection.h"

// What a reading waits after its select write before the brick's bus has the
// byte: one I2C transaction of the ultrasonic sensor, with a margin.
inline constexpr int kSonarTransactionMs = 3;
// How often a transaction still pending after that is asked about.
inline constexpr int kSonarPollPaceMs = 2;

class SensorReader {
 public:
  // SETINPUTMODE for kind (see sensor_setup); a low-speed port then also
  // gets the ultrasonic sensor's continuous mode, remembered from here on.
  // Returns false (the link's status says why) when the brick refused it.
  bool set_up(BrickConnection& link, int port, SensorKind kind);

  // Whatever is known of port is forgotten: its next reading sets the mode again.
  void forget(int port);

  // An analogue sensor's scaled value: one GETINPUTVALUES (see sensor_read_scaled).
  int read_scaled(BrickConnection& link, int port);

  // The ultrasonic sensor's nearest distance in centimetres, 0 to 255;
  // 255 ("nothing seen") when it could not be read, the link's status then
  // saying why (kTimeout after kLowSpeedPollLimitMs, kInterrupted on a stop).
  int read_ultrasonic(BrickConnection& link, int port);

 private:
  struct PortState {
    bool continuous = false;  // the mode write went through
    bool pending = false;     // a select write went out whose bytes were not fetched
  };
  PortState& state_of(const BrickConnection& link, int port);
  bool set_continuous(BrickConnection& link, int port);

  std::array<PortState, 4> ports_{};
  unsigned devices_taken_ = 0;  // the connection's device these states belong to
};
