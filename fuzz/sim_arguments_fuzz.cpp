// tarvik-sim's command line on arbitrary arguments (the input split at zero
// bytes): a fault is refused with a reason, and what is taken is one medium
// with a port and a brick name that fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/name_field.h"
#include "sim/view/sim_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"tarvik-sim"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  sim::SimArguments arguments;
  std::string error;
  if (!sim::parse_sim_arguments(static_cast<int>(words.size()), argv.data(), arguments, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (arguments.show_help || arguments.show_version) return 0;
  if (arguments.use_pty == arguments.use_tcp) std::abort();
  if (arguments.port < 0 || arguments.port > 65535) std::abort();
  if (arguments.config.name.empty() || arguments.config.name.size() > wire::kBrickNameLength) std::abort();
  const sim::LinkLatency& link = arguments.config.latency;
  for (int ms : {link.reply_ms, link.turn_around_ms, link.connect_ms, link.late_ms, link.late_every, link.sleep_ms})
    if (ms < 0) std::abort();
  return 0;
}
