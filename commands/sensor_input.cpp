#include "commands/sensor_input.h"

#include "commands/direct_command_layout.h"
#include "commands/port_query.h"
#include "link/direct_transport.h"

namespace {

uint32_t send_input_mode(BrickConnection& link, int port, const layout::InputSetting& setting) {
  uint8_t cmd[layout::kSetInputModeLength];
  layout::build_set_input_mode(cmd, port, setting.type, setting.mode);
  return link_send(link, 0, cmd, sizeof cmd, nullptr, 0);
}

}  // namespace

uint32_t sensor_setup_touch(BrickConnection& link, int port) {
  return send_input_mode(link, port, layout::kTouchSetting);
}

uint32_t sensor_setup_sound(BrickConnection& link, int port) {
  return send_input_mode(link, port, layout::kSoundSetting);
}

uint32_t sensor_setup_sound_raw(BrickConnection& link, int port) {
  return send_input_mode(link, port, layout::kSoundRawSetting);
}

uint32_t sensor_setup_light(BrickConnection& link, int port, uint8_t lamp_on) {
  return send_input_mode(link, port, lamp_on ? layout::kLightLampOnSetting : layout::kLightLampOffSetting);
}

uint32_t sensor_setup_lowspeed(BrickConnection& link, int port) {
  return send_input_mode(link, port, layout::kLowSpeedSetting);
}

uint32_t sensor_setup(BrickConnection& link, int port, SensorKind kind) {
  if (kind >= layout::kSensorKindCount) {
    DRIVER_SET_STATUS(link.status, brickdrv::kBadArgument);
    return 0;
  }
  return send_input_mode(link, port, layout::kSensorKindSettings[kind]);
}

int sensor_read_scaled(BrickConnection& link, int port) {
  uint8_t reply[layout::kInputValuesReply];
  send_port_query(link, wire::kGetInputValues, port, reply);
  check_reply_status(link, reply);
  return layout::decode_scaled_value(reply);
}
