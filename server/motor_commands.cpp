/*
 * Turns JSON bodies into motor commands or a refusal. Both public functions run command_of inside
 * unless_ill_kinded, so a field of the wrong JSON type becomes a refusal instead of an exception.
 * Several motors are gathered first and returned only if every one passes.
 */
#include "server/motor_commands.h"

#include <nlohmann/json.hpp>

namespace server {

namespace {

constexpr const char* kKinds = "give {\"power\": -100 to 100}, {\"action\": \"brake\"} or {\"action\": \"coast\"}";

MotorCommands refused(std::string why) { return {{}, std::move(why)}; }

// Throws for fields of the wrong kind; the callers turn that into a refusal.
MotorCommands command_of(int port, const nlohmann::json& body) {
  if (!body.is_object()) return refused(kKinds);
  // Without an action, a power field implies "power"; with neither, the empty action is refused
  // below. An explicit action wins: brake with power 60 brakes.
  const std::string action = body.value("action", body.contains("power") ? "power" : "");
  const int power = body.value("power", 0);
  // Starts as coast, so {"power": 0} passes the range check, skips the run case and coasts.
  MotorCommand command{port, MotorCommand::Action::coast, 0};
  if (action == "power") {
    if (power < -100 || power > 100) return refused(kKinds);
    if (power != 0) command = {port, MotorCommand::Action::run, power};
  } else if (action == "brake") {
    command.action = MotorCommand::Action::brake;
  } else if (action != "coast") {
    return refused(kKinds);
  }
  return {{command}, {}};
}

template <class F>
MotorCommands unless_ill_kinded(F f) {
  try {
    return f();
  } catch (const nlohmann::json::exception&) {
    return refused("the body's fields are not of their kinds");
  }
}

}  // namespace

int motor_port(std::string_view name) { return name.size() == 1 && name[0] >= 'A' && name[0] <= 'C' ? name[0] - 'A' : -1; }

MotorCommands one_motor(int port, const nlohmann::json& body) {
  return unless_ill_kinded([&] { return command_of(port, body); });
}

MotorCommands several_motors(const nlohmann::json& body) {
  return unless_ill_kinded([&] {
    if (!body.is_object() || body.empty()) return refused("name at least one motor: {\"B\": {\"power\": 60}, ...}");
    MotorCommands all;
    // nlohmann::json keeps object keys sorted, so {"B": ..., "A": ...} yields A's command first.
    for (const auto& [name, command] : body.items()) {
      const int port = motor_port(name);
      if (port < 0) return refused("motors are A, B and C");
      MotorCommands one = command_of(port, command);
      // One refusal returns at once, dropping the commands already gathered.
      if (!one.refusal.empty()) return one;
      all.commands.push_back(one.commands.front());
    }
    return all;
  });
}

}  // namespace server
