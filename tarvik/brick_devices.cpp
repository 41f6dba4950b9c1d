// The motors, the two-motor drive and the sensors of the facade, over the
// plain motor, sensor and ultrasonic functions.
#include <tarvik/brick.h>


#include "commands/brick_commands.h"
#include "commands/motor_control.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "tarvik/impl/access.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0 {

using detail::outcome;

namespace {

constexpr int kMaxPower = 100;
constexpr auto kLongestDrive = std::chrono::hours(24);

int number(MotorPort port) { return static_cast<int>(port); }
int number(SensorPort port) { return static_cast<int>(port) - 1; }  // the wire counts from 0

bool valid(MotorPort port) { return number(port) >= 0 && number(port) <= 2; }
bool valid(SensorPort port) { return number(port) >= 0 && number(port) <= 3; }

Error bad_port(const char* name, int got, int low, int high) { return detail::out_of_range(name, low, high, "", got); }

// The port must have passed valid() first: it is used unchecked as an index into motor_running, 0
// to 2 for A to C.
void note_running(detail::BrickState& brick, MotorPort port, bool running) {
  brick.motor_running[static_cast<std::size_t>(number(port))] = running;
}

// Expects a checked port and an open call. The running mark is cleared only once the link reports
// success; after a failed stop the motor still counts as running.
Result<void> stop(detail::BrickCall& call, MotorPort port, bool brake) {
  motor_stop(call.link(), number(port), brake);
  auto stopped = outcome(call.link());
  if (stopped) note_running(call.brick(), port, false);
  return stopped;
}

}  // namespace

Result<void> Motor::run(int power) {
  if (!detail::in_range(power, -kMaxPower, kMaxPower)) return detail::out_of_range("power", -kMaxPower, kMaxPower, "", power);
  if (!valid(port_)) return bad_port("port", number(port_), 0, 2);
  TARVIK_BRICK_CALL(brick_, call);
  note_running(*brick_, port_, true);  // also when the reply is lost: the motor may be running
  motor_forward(call.link(), number(port_), power);
  return outcome(call.link());
}

Result<void> Motor::brake() {
  if (!valid(port_)) return bad_port("port", number(port_), 0, 2);
  TARVIK_BRICK_CALL(brick_, call);
  return stop(call, port_, true);
}

Result<void> Motor::coast() {
  if (!valid(port_)) return bad_port("port", number(port_), 0, 2);
  TARVIK_BRICK_CALL(brick_, call);
  return stop(call, port_, false);
}

Result<std::int32_t> Motor::rotation_count() {
  if (!valid(port_)) return bad_port("port", number(port_), 0, 2);
  TARVIK_BRICK_CALL(brick_, call);
  const std::int32_t count = motor_rotation_count(call.link(), number(port_));
  if (auto failed = outcome(call.link()); !failed) return failed.error();
  return count;
}

Result<void> Motor::reset_rotation_count() {
  if (!valid(port_)) return bad_port("port", number(port_), 0, 2);
  TARVIK_BRICK_CALL(brick_, call);
  motor_reset_position(call.link(), number(port_), 0);
  return outcome(call.link());
}

// Power carries no sign here, unlike in run(): 0 and negative values are refused. One call spans
// the whole of motor_run_to(), so the brick is held until the run ends.
Result<void> Motor::run_to(std::int32_t target, int power) {
  if (!detail::in_range(power, 1, kMaxPower)) return detail::out_of_range("power", 1, kMaxPower, "", power);
  if (!valid(port_)) return bad_port("port", number(port_), 0, 2);
  TARVIK_BRICK_CALL(brick_, call);
  if (call.cancelled()) return detail::cancelled_error();
  note_running(*brick_, port_, true);
  // Every outcome but a failed link ends with the motor braked.
  switch (motor_run_to(call.link(), number(port_), power, target, true)) {
    case RunToOutcome::reached: note_running(*brick_, port_, false); return {};
    case RunToOutcome::stalled:
      note_running(*brick_, port_, false);
      return Error(Errc::stalled, "the motor stalled before it reached the count");
    case RunToOutcome::stopped: {
      // The run ends braked, as on every other way out.
      const detail::StopHeldBack braking(*brick_);
      // A new start on the link after the cancelled run, so that the brake's outcome is its own;
      // stop() clears the running mark only if the brake gets through.
      detail::begin_call(call.link());
      // The caller hears of the cancel; the brake is what can still be done.
      static_cast<void>(stop(call, port_, true));
      return detail::cancelled_error();
    }
    case RunToOutcome::link_failed: break;
  }
  // The running mark stays set here, as the motor may still be turning. Should the link status
  // show no error after all, the caller still gets a failure, kLinkClosed, and not an empty
  // success.
  if (auto failed = outcome(call.link()); !failed) return failed;
  return detail::error_of_code(brickdrv::kLinkClosed);
}

// Two calls, not one: the count is read, then run_to() takes the brick again, so the target stays
// relative to the first reading even if another thread moves the motor in between. A bad power is
// refused only by run_to(), after the count has been read.
Result<void> Motor::run_for(std::int32_t degrees, int power) {
  const auto start = rotation_count();
  if (!start) return start.error();
  // Summed in 64 bits, as the sum may not fit 32: from a count of 2147483000, 1000 degrees gives
  // 2147484000, past 2147483647, and the error then names 647 as the highest degrees allowed.
  const std::int64_t target = std::int64_t{start.value()} + degrees;
  if (!detail::in_range(target, INT32_MIN, INT32_MAX)) return detail::out_of_range("degrees", INT32_MIN - std::int64_t{start.value()}, INT32_MAX - std::int64_t{start.value()}, "", degrees);
  return run_to(static_cast<std::int32_t>(target), power);
}

Motor Brick::motor(MotorPort port) { return detail::Access::motor(state_, port); }

Result<void> Brick::drive(int power_left, int power_right, std::chrono::milliseconds duration, DrivePorts ports) {
  for (int power : {power_left, power_right})
    if (!detail::in_range(power, -kMaxPower, kMaxPower))
      return detail::out_of_range(power == power_left ? "power_left" : "power_right", -kMaxPower, kMaxPower, "", power);
  if (!detail::in_range(duration.count(), 1, std::chrono::milliseconds(kLongestDrive).count()))
    return detail::out_of_range("duration", 1, std::chrono::milliseconds(kLongestDrive).count(), "ms", duration.count());
  if (!valid(ports.left) || !valid(ports.right) || ports.left == ports.right)
    return detail::bad_argument("ports", "two different output ports, A to C");
  Result<void> driven;
  {
    TARVIK_BRICK_CALL(state_, call);
    if (call.cancelled()) return detail::cancelled_error();
    // Both are marked before either starts, so a lost reply cannot leave a turning motor unmarked.
    note_running(*state_, ports.left, true);
    note_running(*state_, ports.right, true);
    motor_forward(call.link(), number(ports.left), power_left);
    // The right motor is not started when the left one failed; the link status then still holds
    // the left one's error, which driven takes over.
    if (outcome(call.link())) motor_forward(call.link(), number(ports.right), power_right);
    driven = outcome(call.link());
  }
  // Between start and stop the brick is free for other threads (sensor
  // readings, the keep-alive timer).
  if (driven && !state_->stop->sleep_until(std::chrono::steady_clock::now() + duration))
    driven = detail::cancelled_error();
  // Both brake, whatever ended the drive.
  TARVIK_BRICK_CALL(state_, call);
  const detail::StopHeldBack braking(*state_);
  auto left = stop(call, ports.left, true);
  // Separates the two stops: a failed left brake must not count as the outcome of the right one.
  detail::begin_call(call.link());
  auto right = stop(call, ports.right, true);
  // What ended the drive outranks a failed brake; of the two brakes, the left one's error is
  // reported first.
  if (!driven) return driven;
  return left ? right : left;
}

Result<void> Brick::stop_motors() {
  TARVIK_BRICK_CALL(state_, call);
  // A false return must reach the caller as an error, so a link status without one is turned into
  // kLinkClosed. The running marks are cleared only past this line, when all motors were stopped.
  if (!motor_stop_all(call.link())) return outcome(call.link()).ok() ? detail::error_of_code(brickdrv::kLinkClosed) : outcome(call.link());
  state_->motor_running = {};
  return {};
}

Result<Sensor> Brick::sensor(SensorPort port, SensorKind kind) {
  if (!valid(port)) return bad_port("port", static_cast<int>(port), 1, 4);
  TARVIK_BRICK_CALL(state_, call);
  BrickConnection& link = call.link();
  const int at = number(port);
  switch (kind) {
    case SensorKind::touch: sensor_setup_touch(link, at); break;
    case SensorKind::sound: sensor_setup_sound(link, at); break;
    case SensorKind::light: sensor_setup_light(link, at, 0); break;
    case SensorKind::light_lamp_on: sensor_setup_light(link, at, 1); break;
    case SensorKind::ultrasonic:
      sensor_setup_lowspeed(link, at);
      // Sent only if the port setup went through, so that the outcome read below is still that of
      // the failed setup.
      if (status_ok(link.status)) sonar_set_continuous(link, at);
      break;
    default: return detail::bad_argument("kind", "not a SensorKind");
  }
  if (auto failed = outcome(link); !failed) return failed.error();
  return detail::Access::sensor(state_, port, kind);
}

// The kind fixed by Brick::sensor() chooses the way of reading; the port was checked there.
Result<int> Sensor::read() {
  TARVIK_BRICK_CALL(brick_, call);
  const int at = number(port_);
  const int value = kind_ == SensorKind::ultrasonic ? sonar_read_continuous(call.link(), at)
                                                    : sensor_read_scaled(call.link(), at);
  if (auto failed = outcome(call.link()); !failed) return failed.error();
  return value;
}

}  // namespace tarvik::inline v0
