// Serves the Bluetooth framing of a simulated brick on byte streams: a
// pseudo-terminal, or TCP with several clients at once. Nothing a client does
// (stay idle, flood requests, stop reading) holds up the others or the end.
#pragma once

#include <csignal>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "protocol/tcp_listen.h"
#include "sim/sim_brick.h"

namespace sim {

inline constexpr int kDefaultMaxClients = 8;
inline constexpr int kDefaultIdleTimeoutS = 60;
// Replies a client has not taken yet, beyond which it is dropped: it has
// stopped reading, and holding more for it would only grow without end.
inline constexpr std::size_t kMaxUnreadBytes = 64 * 1024;

struct ServeOptions {
  bool verbose = false;                        // one summary line per telegram on stdout
  volatile std::sig_atomic_t* stop = nullptr;  // set by a signal handler to end serving
  int wake_fd = -1;                  // readable once a signal asked to stop: ends a wait at once
  std::mutex* brick_lock = nullptr;  // held while a telegram is handled, when other threads look at the brick
  std::function<void()> idle;        // called at least every 100 ms while serving
  // TCP: every client drives the one brick, as clients of a real brick do;
  // unless not shared (--per-client), when a client that comes while the
  // brick is taken gets a brick of its own, made from own_brick.
  const SimConfig* own_brick = nullptr;
  bool shared = true;
  int max_clients = kDefaultMaxClients;  // a client beyond them is refused at once
  // A TCP client that has sent nothing for this long gives its place up to
  // a new client when every place is taken, so that silent clients cannot
  // lock the others out; 0: never.
  int idle_timeout_s = kDefaultIdleTimeoutS;
};

// What the servers return when the brick's sleep timer switched it off: its
// streams are hung up and no other is served.
inline constexpr int kSwitchedOff = 2;

// Serves one stream (made non-blocking) until the peer closes it (returns
// 0), an error occurs (-1), *stop is set (1) or the brick switches itself
// off (kSwitchedOff). The stream stays the caller's.
int serve_stream(SimBrick& brick, int fd, const ServeOptions& options);

// Opens a pseudo-terminal in raw mode; returns the master descriptor and sets
// slave_path, or -1. The slave stays open inside (slave_fd) so that a client
// leaving does not end the master.
int open_pty(std::string& slave_path, int& slave_fd);

// Serves a pseudo-terminal master, one client after another, until *stop is
// set (returns 0), the brick switches itself off (kSwitchedOff), or -1 on an
// error. The brick's link model (latency, pacing, slow connect, late replies)
// applies to each client afresh.
int serve_pty(SimBrick& brick, int master_fd, const ServeOptions& options);

// listen_tcp (protocol/tcp_listen.h) gives serve_tcp its socket.
using wire::listen_tcp;

// Serves every client that connects, side by side, until *stop is set
// (returns 0), the brick given switches itself off (kSwitchedOff), or -1 on
// an error. A client whose own brick switches itself off is hung up.
int serve_tcp(SimBrick& brick, int listen_fd, const ServeOptions& options);

// SIGINT and SIGTERM set stop and make the returned descriptor readable
// (give it to ServeOptions::wake_fd); SIGPIPE is ignored. -1 on failure.
int catch_stop_signals(volatile std::sig_atomic_t& stop);

}  // namespace sim
