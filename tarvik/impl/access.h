// The library's way past the private parts of its public handles. Private
// to the library (not installed).
#pragma once

#include <memory>

#include <tarvik/brick.h>

namespace tarvik::inline v0::detail {

struct ContextState;
struct BrickState;

struct Access {
  static const std::shared_ptr<ContextState>& state(const Context& context) { return context.state_; }
  static Context context(std::shared_ptr<ContextState> state) {
    Context context;
    context.state_ = std::move(state);
    return context;
  }
  // The same failure (code, status byte, report) in other words.
  static Error reworded(Error error, std::string message) {
    error.message_ = std::move(message);
    return error;
  }
  static Brick brick(std::shared_ptr<BrickState> state) { return Brick(std::move(state)); }
  static Motor motor(std::shared_ptr<BrickState> state, MotorPort port) { return Motor(std::move(state), port); }
  static Sensor sensor(std::shared_ptr<BrickState> state, SensorPort port, SensorKind kind) {
    return Sensor(std::move(state), port, kind);
  }
};

}  // namespace tarvik::inline v0::detail
