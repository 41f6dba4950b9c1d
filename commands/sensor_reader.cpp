#include "commands/sensor_reader.h"

#include "commands/busy_wait.h"
#include "commands/checked_reply.h"
#include "commands/command_failure.h"
#include "commands/command_forms.h"
#include "commands/lowspeed_bus.h"
#include "commands/port_query.h"
#include "commands/ultrasonic_sensor.h"
#include "driver/driver_device.h"

namespace {

constexpr uint8_t kSelectFirstMeasurement[] = {wire::kI2cDeviceAddress, wire::kSonarMeasurementRegister};
constexpr std::size_t kSelectLength = wire::ls_write::kRegisterSelectLength;
constexpr int kNothingSeen = wire::kSonarNothingSeen;

bool valid_port(int port) { return port >= 0 && port <= 3; }

// A link that can lose a telegram has every write answered, so a lost one is seen.
bool writes_need_replies(const BrickConnection& link) { return link.device && link.device->link_may_drop(); }

// The select write asking for one byte back. With a reply: the brick's status
// byte (kChannelBusy while an older transaction holds the bus), or the
// driver's negative code. Without: 0, or the driver's code.
int send_select(BrickConnection& link, int port, bool with_reply) {
  const wire::CommandBody cmd = wire::ls_write_command(static_cast<uint8_t>(port), kSelectFirstMeasurement,
                                                      kSelectLength, 1);
  if (with_reply) {
    wire::ReplyFromOpcode<wire::ls_write::kReplyLength> reply;
    forms::fill_reply(reply);
    return send_checked(link, cmd, reply, sizeof reply);
  }
  link_send(link, 0, cmd.bytes, static_cast<uint32_t>(cmd.length), nullptr, 0);
  return status_fatal(link.status) ? link.status.code : wire::kSuccess;
}

// LSGETSTATUS at the sensor's pace until the transaction is no longer
// pending. False on a failure (in the link's status), the limit or a stop.
bool wait_while_pending(BrickConnection& link, int port, int64_t start_ms) {
  for (;;) {
    if (link.stop->requested()) {
      DRIVER_SET_STATUS(link.status, brickdrv::kInterrupted);
      return false;
    }
    if (process_clock_ms() - start_ms >= kLowSpeedPollLimitMs) {
      report_command_failure(link, CommandFailure::kPollTimedOut, "sonar_read");
      return false;
    }
    busy_wait_ms(kSonarPollPaceMs, link);
    wire::ReplyFromOpcode<wire::ls_get_status::kReplyLength> reply;
    send_port_query(link, wire::kLsGetStatus, port, reply);
    if (status_fatal(link.status)) return false;
    if (reply[1] != wire::kPendingTransaction) return true;
  }
}

}  // namespace

SensorReader::PortState& SensorReader::state_of(const BrickConnection& link, int port) {
  if (link.devices_taken != devices_taken_) {
    ports_ = {};  // a new link: the brick may have been restarted since
    devices_taken_ = link.devices_taken;
  }
  return ports_[static_cast<std::size_t>(port)];
}

void SensorReader::forget(int port) {
  if (valid_port(port)) ports_[static_cast<std::size_t>(port)] = {};
}

bool SensorReader::set_continuous(BrickConnection& link, int port) {
  const uint8_t data[] = {wire::kI2cDeviceAddress, wire::kSonarCommandRegister, wire::kSonarContinuous};
  const wire::CommandBody cmd = wire::ls_write_command(static_cast<uint8_t>(port), data, sizeof data, 0);
  wire::ReplyFromOpcode<wire::ls_write::kReplyLength> reply;
  forms::fill_reply(reply);
  send_checked(link, cmd, reply, sizeof reply);
  check_reply_status(link, reply);
  if (!status_ok(link.status)) return false;
  state_of(link, port).continuous = true;
  return true;
}

bool SensorReader::set_up(BrickConnection& link, int port, SensorKind kind) {
  forget(port);
  sensor_setup(link, port, kind);
  if (!status_ok(link.status)) return false;
  return kind != kSensorKindLowSpeed || set_continuous(link, port);
}

int SensorReader::read_scaled(BrickConnection& link, int port) { return sensor_read_scaled(link, port); }

int SensorReader::read_ultrasonic(BrickConnection& link, int port) {
  if (!valid_port(port)) {
    report_command_failure(link, CommandFailure::kBadArgument, __func__);
    return kNothingSeen;
  }
  PortState& state = state_of(link, port);
  if (!state.continuous && !set_continuous(link, port)) return kNothingSeen;
  const int64_t start = process_clock_ms();
  bool with_reply = writes_need_replies(link);
  // A transaction left by a reading cut short is fetched and thrown away
  // first: the brick refuses a write while it is pending.
  bool discard = state.pending;
  for (;;) {
    if (!state.pending) {
      const int64_t sent = process_clock_ms();
      const int written = send_select(link, port, with_reply);
      if (written < 0) return kNothingSeen;
      if (written == wire::kChannelBusy) {
        discard = true;  // someone else's transaction: fetch it, then write again
      } else if (written != wire::kSuccess) {
        DRIVER_SET_STATUS(link.status, brickdrv::brick_status_code(static_cast<uint8_t>(written)));
        return kNothingSeen;
      }
      state.pending = true;
      wait_until_clock_ms(sent + kSonarTransactionMs + 1, link);  // the clock counts whole milliseconds
    }
    LowSpeedReply reply;
    send_port_query(link, wire::kLsRead, port, reply);
    if (status_fatal(link.status)) return kNothingSeen;
    const uint8_t status = reply[1];
    if (status == wire::kPendingTransaction) {
      if (!wait_while_pending(link, port, start)) return kNothingSeen;
      continue;
    }
    state.pending = false;
    if (status != wire::kSuccess) {
      check_reply_status(link, reply);
      return kNothingSeen;
    }
    const bool got_byte = wire::get(forms::direct_reply(reply), wire::ls_read::kBytesRead) >= 1;
    if (got_byte && !discard) return forms::ls_data(reply, 0);
    // Nothing came back: the unanswered write was refused, so the next one asks.
    if (!got_byte) with_reply = true;
    discard = false;
    if (link.stop->requested()) {
      DRIVER_SET_STATUS(link.status, brickdrv::kInterrupted);
      return kNothingSeen;
    }
    if (process_clock_ms() - start >= kLowSpeedPollLimitMs) {
      report_command_failure(link, CommandFailure::kPollTimedOut, __func__);
      return kNothingSeen;
    }
  }
}
