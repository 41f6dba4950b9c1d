// A motor route's body, as any client of the HTTP API may send it: either
// it is refused whole, or every command it gives names a motor A to C at a
// power the brick takes, each motor once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "server/motor_commands.h"

namespace {

void check(const server::MotorCommands& orders, std::size_t most) {
  if (orders.refusal.empty() == orders.commands.empty()) std::abort();
  if (orders.commands.size() > most) std::abort();
  std::array<bool, 3> seen{};
  for (const server::MotorCommand& command : orders.commands) {
    if (command.port < 0 || command.port > 2 || seen[static_cast<std::size_t>(command.port)]) std::abort();
    seen[static_cast<std::size_t>(command.port)] = true;
    const bool runs = command.action == server::MotorCommand::Action::run;
    if (runs != (command.power != 0) || command.power < -100 || command.power > 100) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto body = nlohmann::json::parse(data, data + size, nullptr, false);
  if (body.is_discarded()) return 0;
  check(server::several_motors(body), 3);
  check(server::one_motor(static_cast<int>(size % 3), body), 1);
  return 0;
}
