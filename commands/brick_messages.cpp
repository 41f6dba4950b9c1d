/*
 * Checks box numbers and text size before building a telegram, so a bad call sends nothing and is
 * recorded in link.status under the function's own name.
 */
#include "commands/brick_messages.h"

#include "commands/checked_reply.h"
#include "commands/command_forms.h"

int brick_message_write(BrickConnection& link, int inbox, const std::string& text) {
  // The range is tested on the int, before the cast to uint8_t: 256 would otherwise become inbox
  // 0.
  if (inbox < 0 || inbox >= static_cast<int>(wire::kInboxes) || text.size() > wire::kMaxMessageText)
    return refuse_argument(link);
  wire::ReplyFromOpcode<wire::kStatusOnlyReplyLength> reply;
  return send_checked(link, wire::message_write_command(static_cast<uint8_t>(inbox), text), reply, sizeof reply);
}

int brick_message_read(BrickConnection& link, int remote_box, int local_box, bool remove, std::string& text) {
  if (remote_box < 0 || remote_box >= static_cast<int>(wire::kRemoteBoxes) || local_box < 0 ||
      local_box >= static_cast<int>(wire::kInboxes))
    return refuse_argument(link);
  wire::ReplyFromOpcode<wire::message_read::kReplyLength> reply = {};
  const wire::CommandBody cmd =
      wire::message_read_command(static_cast<uint8_t>(remote_box), static_cast<uint8_t>(local_box), remove);
  const int result = send_checked(link, cmd, reply, sizeof reply);
  // A failed read, such as 0x40 for an empty queue, skips the decoding.
  if (result == wire::kSuccess) text = wire::message_text(forms::direct_reply(reply));
  return result;
}
