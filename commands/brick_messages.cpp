#include "commands/brick_messages.h"

#include "commands/checked_reply.h"
#include "protocol/program_layout.h"

namespace pl = program_layout;

int brick_message_write(BrickConnection& link, int inbox, const std::string& text) {
  if (inbox < 0 || inbox >= static_cast<int>(pl::kInboxes) || text.size() > pl::kMaxMessageText)
    return refuse_argument(link);
  uint8_t cmd[pl::kMessageWriteMaxLength];
  const std::size_t length = pl::build_message_write(cmd, static_cast<uint8_t>(inbox), text);
  uint8_t reply[2];
  return send_checked(link, cmd, length, reply, sizeof reply);
}

int brick_message_read(BrickConnection& link, int remote_box, int local_box, bool remove, std::string& text) {
  if (remote_box < 0 || remote_box >= static_cast<int>(pl::kRemoteBoxes) || local_box < 0 ||
      local_box >= static_cast<int>(pl::kInboxes))
    return refuse_argument(link);
  uint8_t cmd[pl::kMessageReadLength];
  pl::build_message_read(cmd, static_cast<uint8_t>(remote_box), static_cast<uint8_t>(local_box), remove);
  uint8_t reply[pl::kMessageReadReply] = {};
  const int result = send_checked(link, cmd, sizeof cmd, reply, sizeof reply);
  if (result == wire::kSuccess) text = pl::message_text(reply + 2);
  return result;
}
