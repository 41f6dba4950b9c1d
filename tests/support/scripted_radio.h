// A Bluetooth radio for tests, behind brickdrv::StreamCalls: socket() for
// Bluetooth gives one end of a local socket pair, and connect() answers from
// a script, an errno for each attempt or 0. A connect that succeeds serves a
// simulated brick on the pair's other end, as a brick over RFCOMM would.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/stream_calls.h"
#include "sim/sim_brick.h"

namespace testing_support {

struct ScriptedRadio {
  // The errno of one connect attempt to address ("00:16:53:AA:BB:CC"); 0
  // connects. Unset: every attempt connects.
  std::function<int(const std::string& address)> answer;
  sim::SimBrick* brick = nullptr;  // served on each connection (null: nothing answers)
  // After a served connection ends, connects are refused (ECONNREFUSED) this
  // long, as a brick still closing its last channel does.
  int refuse_after_close_ms = 0;

  // What the driver did, for the test to look at (under lock).
  std::mutex lock;
  std::vector<std::string> attempts;  // one address per connect
  std::chrono::steady_clock::time_point closed_at{};
  int refusals = 0;
};

class ScriptedRadioScope {
 public:
  explicit ScriptedRadioScope(ScriptedRadio& radio);
  ~ScriptedRadioScope();  // ends every served connection
  ScriptedRadioScope(const ScriptedRadioScope&) = delete;
  ScriptedRadioScope& operator=(const ScriptedRadioScope&) = delete;

 private:
  const brickdrv::StreamCalls& previous_;
};

}  // namespace testing_support
