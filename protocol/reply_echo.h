// What a reply repeats of its command besides the opcode: the port of an
// output or input query, the handle of a file or module-search command, the
// module id of an I/O map transfer. A reply is matched to its request by all
// of it, so a late answer to another port or handle is never taken.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/direct_layouts.h"
#include "protocol/system_layouts.h"
#include "protocol/telegram_fields.h"
#include "protocol/wire_constants.h"

namespace wire {

struct EchoedField {
  Field in_command;  // offsets from the type byte, as everywhere
  Field in_reply;
};

constexpr std::optional<EchoedField> echoed_field(uint8_t opcode) {
  switch (opcode) {
    case kGetOutputState:
      return EchoedField{port_query::kPort, get_output_state::kSettings.port};
    case kGetInputValues:
      return EchoedField{port_query::kPort, get_input_values::kPort};
    case kRead:
      return EchoedField{read_command::kHandle, read_reply::kHandle};
    case kWrite:
      return EchoedField{write_command::kHandle, write_reply::kHandle};
    case kClose:
    case kFindNext:
    case kRequestNextModule:
    case kCloseModuleHandle:
      return EchoedField{handle_command::kHandle, handle_reply::kHandle};
    case kReadIoMap:
    case kWriteIoMap:
      return EchoedField{io_map_command::kModuleId, io_map_reply::kModuleId};
    default:
      return std::nullopt;
  }
}

}  // namespace wire
