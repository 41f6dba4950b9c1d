// The live page: one HTTP page that shows the arena with the robot moving
// in it, its sensor readings and its motors, fed by server-sent events.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sim/sim_brick.h"

namespace sim {

}  // namespace sim
namespace http {
class HttpServer;
}  // namespace http
namespace sim {

class LivePage {
 public:
  // The brick is read only under lock, which the brick's server also holds.
  // where: how clients reach the brick, shown on the page.
  LivePage(SimBrick& brick, std::mutex& lock, std::string where);
  ~LivePage();
  LivePage(const LivePage&) = delete;
  LivePage& operator=(const LivePage&) = delete;

  // Listens on host:port (0: any free port, written to bound_port) and serves
  // on a thread of its own until stop. On a fault returns false with the reason.
  bool start(const std::string& host, int port, int& bound_port, std::string& error);
  void stop();

 private:
  SimBrick& brick_;
  std::mutex& lock_;
  std::string where_;
  std::unique_ptr<http::HttpServer> server_;
};

}  // namespace sim
