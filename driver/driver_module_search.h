// A search through the brick's firmware modules by a name pattern ("*.mod",
// "Output.mod"). It stands on its first match once created.
#pragma once

#include <cstdint>

#include "driver/brick_search.h"
#include "driver/driver_module.h"

namespace brickdrv {

struct ModuleSearchKind {
  using Match = ModuleFacts;
  using Object = DriverModule;
  static constexpr uint8_t kFirst = wire::kRequestFirstModule;
  static constexpr uint8_t kNext = wire::kRequestNextModule;
  static constexpr std::size_t kReplyEnd = wire::module_reply::kLength;
  static constexpr HandleKind kHandles = HandleKind::kModule;
  static Match match_from_reply(const ReplyTelegram& reply) { return module_facts_from_reply(reply); }
  static DriverModule* make_object(const DeviceTie& tie, const Match& match) { return new DriverModule(tie, match); }
};

class DriverModuleSearch final : public BrickSearch<ModuleSearchKind> {
 public:
  using Kind = ModuleSearchKind;
  using BrickSearch::BrickSearch;

  // A new module object for the current match, the caller's to destroy.
  DriverModule* get_module(DriverStatus& status) { return object_for_current(status); }
};

}  // namespace brickdrv
