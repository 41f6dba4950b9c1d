// Serves the Bluetooth framing of a simulated brick on a byte stream: a
// pseudo-terminal or a TCP connection.
#pragma once

#include <csignal>
#include <functional>
#include <mutex>
#include <string>

#include "sim/sim_brick.h"

namespace sim {

struct ServeOptions {
  bool verbose = false;                        // one summary line per telegram on stdout
  volatile std::sig_atomic_t* stop = nullptr;  // set by a signal handler to end serving
  std::mutex* brick_lock = nullptr;  // held while a telegram is handled, when other threads look at the brick
  std::function<void()> idle;        // called at least every 100 ms while serving
};

// What serve_stream and the servers return when the brick's sleep timer
// switched it off: the stream is hung up and no other is served.
inline constexpr int kSwitchedOff = 2;

// Serves one stream until the peer closes it (returns 0), an error occurs
// (returns -1), *stop is set (returns 1) or the brick switches itself off
// (kSwitchedOff). The brick's link model (latency, pacing, slow connect,
// late replies) applies to each stream afresh.
int serve_stream(SimBrick& brick, int fd, const ServeOptions& options);

// Opens a pseudo-terminal in raw mode; returns the master descriptor and sets
// slave_path, or -1. The slave stays open inside (slave_fd) so that a client
// leaving does not end the master.
int open_pty(std::string& slave_path, int& slave_fd);

// Serves a pseudo-terminal master for ever: a client that leaves is waited for
// again. Returns when *stop is set (0), or kSwitchedOff.
int serve_pty(SimBrick& brick, int master_fd, const ServeOptions& options);

// Listens on host:port (TCP) and serves one client at a time. Writes the bound
// port to bound_port (useful with port 0). Returns when *stop is set, or -1,
// or kSwitchedOff.
int listen_tcp(const std::string& host, int port, int& bound_port);
int serve_tcp(SimBrick& brick, int listen_fd, const ServeOptions& options);

}  // namespace sim
