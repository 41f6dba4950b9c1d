/// \file
/// One motor of an open brick, by its output port.
#pragma once

#include <cstdint>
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

/// An output port, as printed on the brick.
enum class MotorPort { A = 0, B = 1, C = 2 };

/// One motor of a Brick. A cheap handle: copies drive the same motor. After
/// its Brick closes every call fails with Errc::not_open.
class TARVIK_EXPORT Motor {
 public:
  /// Runs at power -100 to 100 (negative: backwards), speed-regulated,
  /// until it is stopped or its Brick closes.
  Result<void> run(int power);
  /// Stops, holding the position.
  Result<void> brake();
  /// Stops, letting the motor turn freely.
  Result<void> coast();
  /// Degrees turned since the counter was last reset.
  Result<std::int32_t> rotation_count();
  /// Starts the rotation count afresh from 0.
  Result<void> reset_rotation_count();
  /// Runs at power (1 to 100) until the rotation count reaches target, then
  /// brakes. Errc::stalled when the count stops moving toward it on the
  /// way; Errc::cancelled (motor braked) after Brick::cancel().
  Result<void> run_to(std::int32_t target, int power);
  /// Runs at power (1 to 100) for degrees (negative: backwards) from where
  /// the motor stands, then brakes; as run_to otherwise.
  Result<void> run_for(std::int32_t degrees, int power);

  /// The port this motor is on.
  MotorPort port() const noexcept { return port_; }

 private:
  friend struct detail::Access;
  Motor(std::shared_ptr<detail::BrickState> brick, MotorPort port) : brick_(std::move(brick)), port_(port) {}
  std::shared_ptr<detail::BrickState> brick_;
  MotorPort port_;
};

}  // namespace v0
}  // namespace tarvik
