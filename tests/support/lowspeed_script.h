// Scripted brick replies for the low-speed commands, queued in the order the
// library sends the commands (the recording transport answers in order).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <algorithm>
#include <vector>

#include "support/sim_link.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

inline Bytes ls_write_ack() { return {0x02, 0x0F, 0x00}; }
inline Bytes ls_status_reply(uint8_t ready) { return {0x02, 0x0E, 0x00, ready}; }

// An LSREAD reply: the count, the data, zeros up to 16 data bytes.
inline Bytes ls_read_reply(uint8_t count, std::initializer_list<uint8_t> data) {
  // Laid out whole first: inserting into the 4-byte start trips a false
  // -Warray-bounds in GCC 12.
  Bytes reply(4 + 16, 0);
  reply[0] = 0x02;
  reply[1] = 0x10;
  reply[3] = count;
  std::copy(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 16), reply.begin() + 4);
  return reply;
}

// One pass of a poll that finds bytes ready, then the read: LSWRITE,
// LSGETSTATUS, LSREAD.
inline void queue_ls_transfer(TransportScript& script, uint8_t count, std::initializer_list<uint8_t> data) {
  script.replies.push_back(ls_write_ack());
  script.replies.push_back(ls_status_reply(count));
  script.replies.push_back(ls_read_reply(count, data));
}

// The telegrams sent with a given opcode (byte 1, after the type byte).
inline std::vector<Bytes> sent_with_opcode(const TransportScript& script, uint8_t opcode) {
  std::vector<Bytes> found;
  for (const Bytes& telegram : script.sent)
    if (telegram.size() > 1 && telegram[1] == opcode) found.push_back(telegram);
  return found;
}

}  // namespace testing_support
