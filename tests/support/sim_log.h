// The text log a simulated brick writes (TARVIK_SIM_LOG, tarvik-sim --log):
// one telegram a line, "MS < BYTES" for one received, "MS > BYTES" for one
// sent back, MS on the brick's own clock. Header only.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct LoggedTelegram {
  double t_ms = 0;
  bool received = true;
  std::vector<uint8_t> bytes;
};

inline std::vector<LoggedTelegram> parse_sim_log(const std::string& text) {
  std::vector<LoggedTelegram> log;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    LoggedTelegram one;
    std::string direction;
    fields >> one.t_ms >> direction;
    one.received = direction == "<";
    unsigned byte = 0;
    while (fields >> std::hex >> byte) one.bytes.push_back(static_cast<uint8_t>(byte));
    log.push_back(std::move(one));
  }
  return log;
}

}  // namespace testing_support
