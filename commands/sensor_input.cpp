/*
 * Configures input ports by sending a type and mode pair, and reads a port's scaled value with a
 * query. The setup functions share one sender and differ in how they choose the pair: fixed, by
 * lamp flag or by table index. Set a port up before reading it, as the mode decides how the value
 * is scaled.
 */
#include "commands/sensor_input.h"

#include "commands/command_failure.h"
#include "commands/command_forms.h"
#include "commands/port_query.h"
#include "link/direct_transport.h"

namespace {

uint32_t send_input_mode(BrickConnection& link, int port, const forms::InputSetting& setting) {
  const wire::CommandBody cmd = wire::set_input_mode_command(static_cast<uint8_t>(port), setting.type, setting.mode);
  return link_send(link, 0, cmd.bytes, static_cast<uint32_t>(cmd.length), nullptr, 0);
}

}  // namespace

uint32_t sensor_setup_touch(BrickConnection& link, int port) {
  return send_input_mode(link, port, forms::kTouchSetting);
}

uint32_t sensor_setup_sound(BrickConnection& link, int port) {
  return send_input_mode(link, port, forms::kSoundSetting);
}

uint32_t sensor_setup_sound_raw(BrickConnection& link, int port) {
  return send_input_mode(link, port, forms::kSoundRawSetting);
}

uint32_t sensor_setup_light(BrickConnection& link, int port, uint8_t lamp_on) {
  // Any non-zero byte, such as 2, selects the lamp.
  return send_input_mode(link, port, lamp_on ? forms::kLightLampOnSetting : forms::kLightLampOffSetting);
}

uint32_t sensor_setup_lowspeed(BrickConnection& link, int port) {
  return send_input_mode(link, port, forms::kLowSpeedSetting);
}

uint32_t sensor_setup(BrickConnection& link, int port, SensorKind kind) {
  // The kind is unsigned, so this one comparison also refuses a converted -1.
  if (kind >= forms::kSensorKindCount) {
    report_command_failure(link, CommandFailure::kBadArgument, __func__);
    return 0;
  }
  return send_input_mode(link, port, forms::kSensorKindSettings[kind]);
}

int sensor_read_scaled(BrickConnection& link, int port) {
  wire::ReplyFromOpcode<wire::get_input_values::kReplyLength> reply;
  send_port_query(link, wire::kGetInputValues, port, reply);
  // The value is returned even after an error status, so callers must consult link.status.
  check_reply_status(link, reply);
  return static_cast<int>(wire::get(forms::direct_reply(reply), wire::get_input_values::kScaled));
}
