/*
 * Runs I2C exchanges through an input port as separate brick commands: a write that starts the
 * exchange, a query for the number of waiting bytes, and a read that fetches them. The poll
 * repeats write and query until a byte is ready and leaves the fetch to its caller, while the
 * drain repeats read and query until nothing waits. Reads for all ports land in one shared buffer,
 * so a read on one port replaces the bytes of another.
 */
#include "commands/lowspeed_bus.h"

#include "commands/busy_wait.h"
#include "commands/command_failure.h"
#include "commands/port_query.h"
#include "driver/stop_flag.h"
#include "link/direct_transport.h"

namespace {

// The check is made on the signed value, before the casts to size_t that would turn -1 into a huge
// length.
bool length_fits(int length) { return length >= 0 && length <= static_cast<int>(wire::kLowSpeedMaxData); }

bool write_fits(int tx_length, int rx_length, const uint8_t* data) {
  return length_fits(tx_length) && length_fits(rx_length) && (tx_length == 0 || data != nullptr);
}

// The limit itself counts as past: with a start of 5000 this turns true at 6000.
bool past_limit(int64_t start_ms) { return process_clock_ms() - start_ms >= kLowSpeedPollLimitMs; }

}  // namespace

LowSpeedReply lowspeed_reply_buffer = {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                       0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};

uint32_t lowspeed_write(BrickConnection& link, int port, const uint8_t* data, int rx_length, int tx_length) {
  if (!write_fits(tx_length, rx_length, data)) {
    report_command_failure(link, CommandFailure::kBadArgument, __func__);
    return 0;
  }
  const wire::CommandBody cmd = wire::ls_write_command(static_cast<uint8_t>(port), data,
                                                      static_cast<std::size_t>(tx_length),
                                                      static_cast<std::size_t>(rx_length));
  wire::ReplyFromOpcode<wire::ls_write::kReplyLength> reply;
  forms::fill_reply(reply);
  return link_send(link, 1, cmd.bytes, static_cast<uint32_t>(cmd.length), reply, sizeof reply);
}

uint32_t lowspeed_write_only(BrickConnection& link, int port, const uint8_t* data, int tx_length) {
  return lowspeed_write(link, port, data, 0, tx_length);
}

int lowspeed_bytes_ready(BrickConnection& link, int port) {
  wire::ReplyFromOpcode<wire::ls_get_status::kReplyLength> reply;
  send_port_query(link, wire::kLsGetStatus, port, reply);
  return static_cast<int>(wire::get(forms::direct_reply(reply), wire::ls_get_status::kBytesReady));
}

const LowSpeedReply& lowspeed_read(BrickConnection& link, int port) {
  // The shared buffer is never refilled: only the transport writes into it.
  send_port_query_into(link, wire::kLsRead, port, lowspeed_reply_buffer);
  return lowspeed_reply_buffer;
}

void lowspeed_drain(BrickConnection& link, int port) {
  const int64_t start = process_clock_ms();
  for (;;) {
    lowspeed_read(link, port);
    const int ready = lowspeed_bytes_ready(link, port);
    // An unanswered query reads as one waiting byte because of the fill, so the count alone would
    // keep the loop going; the status check ends it.
    if (status_fatal(link.status) || ready <= 0) return;
    if (past_limit(start)) {
      report_command_failure(link, CommandFailure::kPollTimedOut, __func__);
      return;
    }
  }
}

bool lowspeed_device_silent(const BrickConnection& link) {
  return link.status.code == brickdrv::kTimeout && link.unanswered_in_row == 0;
}

bool lowspeed_poll(BrickConnection& link, int port, const uint8_t* data, int rx_length, int tx_length,
                   int pause_ms) {
  // Checked ahead of the loop too, because a write refused inside it would still be followed by a
  // status query.
  if (!write_fits(tx_length, rx_length, data)) {
    report_command_failure(link, CommandFailure::kBadArgument, __func__);
    return false;
  }
  const int64_t start = process_clock_ms();
  for (;;) {
    // The write goes out again in each round, so the device must tolerate receiving the same bytes
    // repeatedly.
    lowspeed_write(link, port, data, rx_length, tx_length);
    const int ready = lowspeed_bytes_ready(link, port);
    // A status request that was not answered means the brick is out of reach:
    // asking again would only repeat the transport's time-out.
    if (status_fatal(link.status)) return false;
    if (pause_ms > 0) busy_wait_ms(pause_ms, link);
    // Waiting bytes win over a stop request and over the time limit, both of which are tested only
    // after an empty round.
    if (ready >= 1) return true;
    if (link.stop->requested()) {
      DRIVER_SET_STATUS(link.status, brickdrv::kInterrupted);
      return false;
    }
    if (past_limit(start)) {
      report_command_failure(link, CommandFailure::kPollTimedOut, __func__);
      return false;
    }
  }
}
