// The live page: one HTTP page that shows the arena with the robot moving
// in it, its sensor readings and its motors, fed by server-sent events.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sim/sim_brick.h"

namespace sim {

class LivePage {
 public:
  // The brick is read only under lock, which the brick's server also holds.
  LivePage(SimBrick& brick, std::mutex& lock);
  ~LivePage();
  LivePage(const LivePage&) = delete;
  LivePage& operator=(const LivePage&) = delete;

  // Listens on host:port (0: any free port, written to bound_port) and serves
  // on threads of its own until stop. On a fault returns false with the reason.
  bool start(const std::string& host, int port, int& bound_port, std::string& error);
  void stop();

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace sim
