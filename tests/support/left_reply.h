// What a process killed between request and reply leaves on a brick's IN
// endpoint: here the GET DEVICE INFO answer of a brick of another name, so a
// test sees at once whether it was taken for the next process's answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_brick.h"

namespace testing_support {

inline std::vector<uint8_t> device_info_reply_left_by(const std::string& name) {
  sim::SimBrick earlier;
  sim::SimConfig config;
  config.name = name;
  sim::sim_init(earlier, config);
  const uint8_t device_info[] = {0x01, 0x9B};
  std::vector<uint8_t> reply = sim::sim_handle(earlier, device_info, sizeof device_info);
  sim::sim_release(earlier);
  return reply;
}

}  // namespace testing_support
