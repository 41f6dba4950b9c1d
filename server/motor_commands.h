// What the motor routes of the HTTP API take, checked whole before anything
// goes to the brick: one motor's command ({"power": N}, {"action": "brake"},
// {"action": "coast"}), or several at once keyed by port
// ({"B": {"power": 75}, "A": {"power": 75}}).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace server {

struct MotorCommand {
  enum class Action { run, brake, coast };
  int port = 0;  // 0 to 2, A to C
  Action action = Action::coast;
  int power = 0;  // -100 to 100, not 0, when it runs
};

// The commands in the order the brick gets them, or why there are none.
struct MotorCommands {
  std::vector<MotorCommand> commands;
  std::string refusal;  // set: refuse the body (400), send nothing
};

// "A" to "C" as 0 to 2; -1 for anything else.
int motor_port(std::string_view name);
// port's command from body; power 0 coasts.
MotorCommands one_motor(int port, const nlohmann::json& body);
// At least one motor's command, each as one_motor takes it.
MotorCommands several_motors(const nlohmann::json& body);

}  // namespace server
