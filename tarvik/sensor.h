/// \file
/// One sensor of an open brick, by its input port and what sits there.
#pragma once

#include <memory>
#include <utility>

#include <tarvik/export.h>
#include <tarvik/result.h>

namespace tarvik {
inline namespace v0 {

namespace detail {
struct BrickState;
struct Access;
}  // namespace detail

/// An input port, numbered 1 to 4 as printed on the brick
/// (`static_cast<SensorPort>(2)` is port 2).
enum class SensorPort { S1 = 1, S2 = 2, S3 = 3, S4 = 4 };

/// What sits on an input port, and so what a reading means.
enum class SensorKind {
  touch,          ///< 1 pressed, 0 released
  sound,          ///< loudness, percent of full scale (dB weighting)
  light,          ///< light with the sensor's lamp off (ambient), percent
  light_lamp_on,  ///< reflected light with the sensor's own lamp on, percent
  ultrasonic,     ///< distance in centimetres, 255 when nothing is seen
};

/// One sensor of a Brick, its port set up for its kind. A cheap handle;
/// after its Brick closes every read fails with Errc::not_open.
class TARVIK_EXPORT Sensor {
 public:
  /// The current reading, in the kind's unit (see SensorKind).
  Result<int> read();

  /// The port this sensor is on.
  SensorPort port() const noexcept { return port_; }
  /// What the port was set up for.
  SensorKind kind() const noexcept { return kind_; }

 private:
  friend struct detail::Access;
  Sensor(std::shared_ptr<detail::BrickState> brick, SensorPort port, SensorKind kind)
      : brick_(std::move(brick)), port_(port), kind_(kind) {}
  std::shared_ptr<detail::BrickState> brick_;
  SensorPort port_;
  SensorKind kind_;
};

}  // namespace v0
}  // namespace tarvik
