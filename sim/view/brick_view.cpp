/*
 * Builds one JSON snapshot of a simulated brick: it brings the simulation up to now and then
 * writes the clock, pose, sensor readings and motors. The lock is held from the advance through
 * the last reading, so no other holder of it can change the brick between two values. The caller
 * must not hold it, since one thread cannot take a std::mutex twice.
 */
#include "sim/view/brick_view.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "protocol/wire_constants.h"
#include "sim/robot_sensors.h"

namespace sim {

std::string brick_view_json(SimBrick& brick, std::mutex& lock) {
  std::lock_guard<std::mutex> held(lock);
  sim_advance(brick);
  nlohmann::json view;
  view["name"] = brick.name;
  view["t_ms"] = std::lround(sim_now_ms(brick));
  // Without a robot these four keys are left out, and the page's script tests for x before it
  // draws a pose.
  if (brick.robot) {
    const RobotWorld& robot = *brick.robot;
    view["x"] = robot.pose.x;
    view["y"] = robot.pose.y;
    view["heading"] = robot.pose.heading_deg;
    view["blocked"] = robot.blocked;
  }
  const SensorScene scene{brick.world, brick.robot ? &*brick.robot : nullptr, &brick.motors, brick.seed,
                          sim_now_ms(brick)};
  view["sensors"] = {{"ultrasonic_cm", sensed_sonar_cm(scene)},
                     {"touch", sensed_touch(scene)},
                     {"light_lamp_on", sensed_light(scene, true)},
                     {"light_lamp_off", sensed_light(scene, false)},
                     {"sound", sensed_sound(scene)}};
  nlohmann::json motors = nlohmann::json::array();
  for (int port = 0; port < 3; ++port) {
    const Motor& m = brick.motors.motor[port];
    motors.push_back({{"port", std::string(1, static_cast<char>('A' + port))},
                      {"power", m.power},
                      {"on", (m.mode & wire::kMotorOn) != 0 && m.run_state != wire::kRunStateIdle},
                      {"speed_dps", std::lround(m.speed_dps)},
                      {"tacho", motor_counts(m).tacho}});
  }
  view["motors"] = motors;
  // A name a client set need not be UTF-8: shown with stand-ins, never refused.
  return view.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sim
