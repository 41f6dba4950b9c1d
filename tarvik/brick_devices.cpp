// The motors and sensors of the facade, over the plain motor, sensor and
// ultrasonic functions.
#include "commands/motor_control.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "tarvik/brick.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik {

using impl::begin_call;
using impl::outcome;

namespace {

constexpr int kMaxPower = 100;

int port_number(MotorPort port) { return static_cast<int>(port); }
int port_number(SensorPort port) { return static_cast<int>(port); }

bool valid(MotorPort port) { return port_number(port) >= 0 && port_number(port) <= 2; }
bool valid(SensorPort port) { return port_number(port) >= 0 && port_number(port) <= 3; }

}  // namespace

Result<void> Motor::run(int power) {
  if (power < -kMaxPower || power > kMaxPower) return impl::refused("power outside -100 to 100");
  if (!valid(port_)) return impl::refused("no such output port");
  begin_call(brick_->link);
  note_running(true);  // also when the reply is lost: the motor may be running
  motor_forward(brick_->link, port_number(port_), power);
  return outcome(brick_->link);
}

Result<void> Motor::brake() {
  if (!valid(port_)) return impl::refused("no such output port");
  begin_call(brick_->link);
  motor_brake(brick_->link, port_number(port_));
  auto stopped = outcome(brick_->link);
  if (stopped) note_running(false);
  return stopped;
}

Result<void> Motor::coast() {
  if (!valid(port_)) return impl::refused("no such output port");
  begin_call(brick_->link);
  motor_coast(brick_->link, port_number(port_));
  auto stopped = outcome(brick_->link);
  if (stopped) note_running(false);
  return stopped;
}

Result<int32_t> Motor::rotation_count() {
  if (!valid(port_)) return impl::refused("no such output port");
  begin_call(brick_->link);
  const int32_t count = motor_rotation_count(brick_->link, port_number(port_));
  if (auto failed = outcome(brick_->link); !failed) return failed.error();
  return count;
}

Result<void> Motor::reset_rotation_count() {
  if (!valid(port_)) return impl::refused("no such output port");
  begin_call(brick_->link);
  motor_reset_position(brick_->link, port_number(port_), 0);
  return outcome(brick_->link);
}

Result<void> Motor::run_to(int32_t degrees, int power) {
  if (power < 1 || power > kMaxPower) return impl::refused("power outside 1 to 100");
  if (!valid(port_)) return impl::refused("no such output port");
  begin_call(brick_->link);
  note_running(true);
  // Every outcome but a failed link ends with the motor braked.
  switch (motor_run_to(brick_->link, port_number(port_), power, degrees, true)) {
    case RunToOutcome::reached: note_running(false); return {};
    case RunToOutcome::stalled:
      note_running(false);
      return Error{brickdrv::kTimeout, "the motor stalled before it reached the count"};
    case RunToOutcome::stopped: note_running(false); return Error{brickdrv::kInterrupted, "a stop was requested"};
    case RunToOutcome::link_failed: break;
  }
  if (auto failed = outcome(brick_->link); !failed) return failed;
  return impl::error_of_code(brickdrv::kLinkClosed);
}

Result<Sensor> Brick::sensor(SensorPort port, SensorKind kind) {
  if (!valid(port)) return impl::refused("no such input port");
  BrickConnection& link = state_->link;
  const int number = port_number(port);
  begin_call(link);
  switch (kind) {
    case SensorKind::touch: sensor_setup_touch(link, number); break;
    case SensorKind::sound: sensor_setup_sound(link, number); break;
    case SensorKind::light: sensor_setup_light(link, number, 0); break;
    case SensorKind::light_lamp_on: sensor_setup_light(link, number, 1); break;
    case SensorKind::ultrasonic:
      sensor_setup_lowspeed(link, number);
      if (status_ok(link.status)) sonar_set_continuous(link, number);
      break;
    default: return impl::refused("no such sensor kind");
  }
  if (auto failed = outcome(link); !failed) return failed.error();
  return Sensor(link, port, kind);
}

Result<int> Sensor::read() {
  begin_call(*link_);
  const int number = port_number(port_);
  int value = kind_ == SensorKind::ultrasonic ? sonar_read_continuous(*link_, number)
                                              : sensor_read_scaled(*link_, number);
  if (auto failed = outcome(*link_); !failed) return failed.error();
  return value;
}

Motor Brick::motor(MotorPort port) { return Motor(*state_, port); }

void Motor::note_running(bool running) { brick_->motor_running[static_cast<std::size_t>(port_number(port_))] = running; }

}  // namespace tarvik
