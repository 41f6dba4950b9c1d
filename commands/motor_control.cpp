/*
 * Drives the motors with output state commands and runs one to a target by watching its rotation
 * count. Starts and stops differ only in power and form, but a stop on a link that may drop
 * telegrams also waits for a reply. The run to a target reads the count, picks a direction, starts
 * the motor and polls; each way out of that loop leads to the same final stop.
 */
#include "commands/motor_control.h"

#include "commands/busy_wait.h"
#include "commands/command_forms.h"
#include "commands/port_query.h"
#include "driver/stop_flag.h"
#include "link/direct_transport.h"

namespace {

// No reply is requested, so a refusal by the brick does not show in the result.
uint32_t send_output_state(BrickConnection& link, int port, int power, const forms::OutputForm& form) {
  const wire::CommandBody cmd = wire::set_output_state_command(forms::output_settings(port, power, form));
  return link_send(link, 0, cmd.bytes, static_cast<uint32_t>(cmd.length), nullptr, 0);
}

}  // namespace

uint32_t motor_forward(BrickConnection& link, int port, int power) {
  return send_output_state(link, port, power, forms::kRunForm);
}

// The sign is simply flipped, so a power of -75 goes out as 75.
uint32_t motor_reverse(BrickConnection& link, int port, int power) {
  return send_output_state(link, port, -power, forms::kRunForm);
}

uint32_t motor_stop(BrickConnection& link, int port, bool brake) {
  const forms::OutputForm& form = brake ? forms::kBrakeForm : forms::kCoastForm;
  // A link without a device takes this path as well, which lets the code below use the device
  // pointer freely.
  if (!link.device || !link.device->link_may_drop()) return send_output_state(link, port, 0, form);
  // A lost stop is a motor left running: where the link can lose a telegram
  // the stop asks for its reply, and goes once more when none came.
  const wire::CommandBody cmd = wire::set_output_state_command(forms::output_settings(port, 0, form));
  uint8_t reply[wire::piece_length(wire::kStatusOnlyReplyLength, wire::kOpcodeOrigin)];
  uint32_t got = 0;
  // A second stop is harmless if the first did arrive, since it sets the same state again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    got = link_send(link, 1, cmd.bytes, static_cast<uint32_t>(cmd.length), reply, sizeof reply);
    if (status_ok(link.status) || link.device->link_gone()) break;
  }
  // A whole reply is reported as the length of the command, not of the reply; anything shorter
  // gives 0.
  return got == sizeof reply ? static_cast<uint32_t>(cmd.length) : 0;
}

uint32_t motor_brake(BrickConnection& link, int port) { return motor_stop(link, port, true); }

uint32_t motor_coast(BrickConnection& link, int port) { return motor_stop(link, port, false); }

uint32_t motor_reset_position(BrickConnection& link, int port, uint8_t relative) {
  const wire::CommandBody cmd = wire::reset_motor_position_command(static_cast<uint8_t>(port), relative);
  return link_send(link, 0, cmd.bytes, static_cast<uint32_t>(cmd.length), nullptr, 0);
}

bool motor_stop_all(BrickConnection& link) {
  bool all_sent = true;
  for (int port = 0; port < 3; ++port) {
    motor_stop(link, port, false);
    // The status is sampled after each stop, so a failure on port 0 still counts when port 2
    // succeeds, and the remaining ports are stopped regardless.
    all_sent = all_sent && status_ok(link.status);
  }
  return all_sent;
}

int32_t motor_rotation_count(BrickConnection& link, int port) {
  wire::ReplyFromOpcode<wire::get_output_state::kReplyLength> reply;
  send_port_query(link, wire::kGetOutputState, port, reply);
  // Turns an error status from the brick into a link failure, so that motor_run_to does not take
  // the number for a position.
  check_reply_status(link, reply);
  return static_cast<int32_t>(wire::get(forms::direct_reply(reply), wire::get_output_state::kRotationCount));
}

RunToOutcome motor_run_to(BrickConnection& link, int port, int power, int32_t target, bool brake) {
  int32_t count = motor_rotation_count(link, port);
  RunToOutcome outcome = RunToOutcome::link_failed;
  if (status_ok(link.status)) {
    // A target equal to the count goes forward: at 100 with target 100 the motor starts, and the
    // next good reading of 100 or more ends the run.
    const bool forward = target >= count;
    if (forward) motor_forward(link, port, power);
    else motor_reverse(link, port, power);

    // The closest reading so far and when it came: a motor that is blocked,
    // unpowered or turning the wrong way stops improving on it.
    int32_t best = count;
    int64_t best_ms = process_clock_ms();
    for (;;) {
      if (link.stop->requested()) {
        outcome = RunToOutcome::stopped;
        break;
      }
      count = motor_rotation_count(link, port);
      // Asked again before the status is looked at, so a stop that arrives during a failed reading
      // gives stopped and not link_failed.
      if (link.stop->requested()) {
        outcome = RunToOutcome::stopped;
        break;
      }
      if (status_fatal(link.status)) {
        outcome = RunToOutcome::link_failed;
        break;
      }
      if (forward ? count >= target : count <= target) {
        outcome = RunToOutcome::reached;
        break;
      }
      const int64_t now = process_clock_ms();
      // Only a new best restarts the stall clock. Going forward with a best of 120, readings of
      // 118 and 120 let it run on, and 121 resets it.
      if (forward ? count > best : count < best) {
        best = count;
        best_ms = now;
      } else if (now - best_ms >= kRunToStallMs) {
        outcome = RunToOutcome::stalled;
        break;
      }
    }
  }
  // Stopped as at the target, also when the link failed: a brick that is
  // still there must not be left running.
  motor_stop(link, port, brake);
  return outcome;
}
