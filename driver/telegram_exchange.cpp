#include "driver/telegram_exchange.h"

#include <chrono>
#include <cstring>

#include "driver/driver_codes.h"
#include "driver/trace.h"

namespace brickdrv {

int exchange_telegram(Transport& transport, uint8_t type, const uint8_t* body, std::size_t length,
                      bool want_reply, ReplyTelegram& reply, int wait_limit_ms) {
  reply.length = 0;
  if (transport.gone()) return kLinkClosed;
  if (length == 0 || body == nullptr) return kBadArgument;
  if (length + 1 > wire::kMaxTelegram) return kCommandTooLong;

  uint8_t telegram[wire::kMaxTelegram];
  telegram[0] = type;
  std::memcpy(telegram + 1, body, length);
  transport.discard_pending();
  const int medium_timeout = transport.reply_timeout_ms();
  const int timeout = wait_limit_ms > 0 && wait_limit_ms < medium_timeout ? wait_limit_ms : medium_timeout;
  trace_telegram(true, telegram, length + 1);
  const int sent = transport.send(telegram, length + 1, timeout);
  if (sent < 0) return sent;
  if (!want_reply) return 0;

  // A reply for an earlier command that timed out can still arrive first:
  // skip those until the one that echoes our opcode. One deadline covers all
  // of them, so a brick that keeps answering other commands cannot hold us.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  bool saw_other_opcode = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int got = transport.receive(reply.bytes, sizeof reply.bytes, left > 0 ? static_cast<int>(left) : 0);
    if (got < 0) {
      reply.length = 0;
      // Nothing but answers to other commands came: that is the failure to report.
      return saw_other_opcode && got == kTimeout ? kWrongOpcode : got;
    }
    reply.length = static_cast<std::size_t>(got);
    trace_telegram(false, reply.bytes, reply.length);
    if (reply.length == 0 || reply.bytes[0] != wire::kReply) return kMalformedReply;
    if (reply.length < 3) return kShortReply;
    if (reply.bytes[1] == body[0]) return 0;
    saw_other_opcode = true;
  }
  return kWrongOpcode;
}

int probe_brick_name(Transport& transport, std::string& name) {
  const uint8_t command = wire::kGetDeviceInfo;
  ReplyTelegram reply;
  const int result = exchange_telegram(transport, wire::kSystemReply, &command, 1, true, reply);
  if (result < 0) return result;
  if (reply.bytes[2] != wire::kSuccess) return brick_status_code(reply.bytes[2]);
  if (reply.length < 3 + wire::kBrickNameField) return kShortReply;
  const char* field = reinterpret_cast<const char*>(reply.bytes + 3);
  name.assign(field, strnlen(field, wire::kBrickNameField));
  return 0;
}

}  // namespace brickdrv
