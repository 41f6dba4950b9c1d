#include "driver/telegram_exchange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/deadline.h"
#include "driver/driver_codes.h"
#include "driver/driver_context.h"
#include "protocol/command_body.h"
#include "protocol/reply_echo.h"
#include "protocol/system_layouts.h"

namespace brickdrv {

namespace {

// True when reply answers the command: the echoed opcode, and the port,
// handle or module id where the reply repeats one. A reply too short to hold
// that field (a refusal, the status alone) is matched by its opcode.
bool answers(const uint8_t* body, std::size_t length, const ReplyTelegram& reply) {
  const wire::ConstPiece command{body, wire::kOpcodeOrigin};
  const uint8_t opcode = *command.at(wire::kOpcodeField);
  if (reply.bytes[wire::kOpcodeField.at] != opcode) return false;
  const std::optional<wire::EchoedField> echoed = wire::echoed_field(opcode);
  if (!echoed || length + wire::kOpcodeOrigin < echoed->in_command.end() || reply.length < echoed->in_reply.end())
    return true;
  return std::memcmp(command.at(echoed->in_command), reply.bytes + echoed->in_reply.at, echoed->in_reply.size) == 0;
}

// Requests whose reply comes only once the brick has written or erased flash:
// on a nearly full brick, deleting or making room defragments first, which
// takes seconds, far past a round trip.
bool waits_for_flash(uint8_t type, uint8_t opcode) {
  if (type != wire::kSystemReply) return false;
  switch (opcode) {
    case wire::kOpenWrite: case wire::kOpenWriteLinear: case wire::kOpenWriteData: case wire::kOpenAppendData:
    case wire::kWrite: case wire::kClose: case wire::kDelete: case wire::kSetBrickName:
      return true;
    default: return false;
  }
}

}  // namespace

int exchange_telegram(Transport& transport, uint8_t type, const uint8_t* body, std::size_t length,
                      bool want_reply, ReplyTelegram& reply, int wait_limit_ms, const DriverContext* context,
                      std::chrono::steady_clock::time_point started) {
  reply.length = 0;
  if (transport.gone()) return kLinkClosed;
  if (length == 0 || body == nullptr) return kBadArgument;
  if (length + wire::kOpcodeOrigin > wire::kMaxTelegram) return kCommandTooLong;

  uint8_t telegram[wire::kMaxTelegram];
  telegram[wire::kTypeField.at] = type;
  std::memcpy(telegram + wire::kOpcodeOrigin, body, length);
  if (const int stale = transport.discard_pending(); stale < 0) return stale;
  const int medium_timeout = waits_for_flash(type, body[0]) ? std::max(transport.reply_timeout_ms(), kFlashReplyWaitMs)
                                                            : transport.reply_timeout_ms();
  const int timeout = wait_limit_ms > 0 && wait_limit_ms < medium_timeout ? wait_limit_ms : medium_timeout;
  // Asked once: the trace lines are built only when someone listens.
  const DriverContext* const trace = context && context->tracing() ? context : nullptr;
  if (trace) trace->trace_telegram(true, telegram, length + wire::kOpcodeOrigin);
  const int sent = transport.send(telegram, length + wire::kOpcodeOrigin, timeout);
  if (sent < 0) return sent;
  if (!want_reply) {
    transport.in_step();
    return 0;
  }

  // A reply for an earlier command that timed out can still arrive first:
  // skip those until the one that answers ours (opcode, and the port or
  // handle it repeats). One deadline covers all of them, so a brick that
  // keeps answering other commands cannot hold us.
  const Deadline deadline = started == std::chrono::steady_clock::time_point{} ? Deadline::in_ms(timeout)
                                                                              : Deadline::from(started, timeout);
  bool saw_other_opcode = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The first wait is the whole time-out: no clock read for the usual case.
    const int got = transport.receive(reply.bytes, sizeof reply.bytes, attempt == 0 ? timeout : deadline.remaining_ms());
    if (got < 0) {
      reply.length = 0;
      // Nothing but answers to other commands came: that is the failure to report.
      return saw_other_opcode && got == kTimeout ? kWrongOpcode : got;
    }
    reply.length = static_cast<std::size_t>(got);
    if (trace) trace->trace_telegram(false, reply.bytes, reply.length);
    if (reply.length == 0 || reply.bytes[wire::kTypeField.at] != wire::kReply) return kMalformedReply;
    if (reply.length < wire::kStatusOnlyReplyLength) return kShortReply;
    if (answers(body, length, reply)) {
      if (!saw_other_opcode) transport.in_step();
      return 0;
    }
    if (trace) trace->trace_note("dropped a reply that answers no open request");
    saw_other_opcode = true;
  }
  return kWrongOpcode;
}

int probe_brick_name(Transport& transport, std::string& name, std::string* bluetooth_address,
                     const DriverContext* context, int wait_limit_ms) {
  const wire::CommandBody command = wire::command_body(wire::kGetDeviceInfo, wire::kSystemOpcodeOnlyLength);
  ReplyTelegram reply;
  const int result = exchange_telegram(transport, wire::kSystemReply, command.bytes, command.length, true, reply,
                                       wait_limit_ms, context);
  if (result < 0) return result;
  if (reply.status() != wire::kSuccess) return brick_status_code(reply.status());
  if (reply.length < wire::device_info_reply::kName.end()) return kShortReply;
  name = wire::get_name(reply.piece(), wire::device_info_reply::kName);
  if (bluetooth_address && reply.length >= wire::device_info_reply::kAddress.end()) {
    // The address field holds the bytes in the order they are written.
    const uint8_t* at = reply.bytes + wire::device_info_reply::kAddress.at;
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", at[0], at[1], at[2], at[3], at[4], at[5]);
    *bluetooth_address = text;
  }
  return 0;
}

}  // namespace brickdrv
