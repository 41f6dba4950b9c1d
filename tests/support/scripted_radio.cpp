/*
 * Stands in for the Bluetooth side of the driver's socket calls with local socket pairs.
 * radio_socket hands the driver one end and files the other in g_brick_end; radio_connect then
 * asks the ScriptedRadio whether to refuse, and otherwise starts a thread that serves the filed
 * end. The state is global because the replaced calls are plain functions, and it is set up and
 * taken down by ScriptedRadioScope. Sockets of other families go to the system's calls.
 */
#include "support/scripted_radio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/rfcomm_socket.h"
#include "sim/stream_server.h"

namespace testing_support {

namespace {

ScriptedRadio* g_radio = nullptr;
std::mutex g_ends_lock;
std::map<int, int> g_brick_end;  // the driver's end of a pair -> the brick's end
std::vector<std::thread> g_served;
volatile std::sig_atomic_t g_stop = 0;

int radio_socket(int domain, int type, int protocol) {
  if (domain != brickdrv::kBluetoothFamily) return ::socket(domain, type, protocol);
  int ends[2];
  // The brick's end blocks: the stream server reads it with a time-out of its own.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  // The pair is made without the flag, since socketpair would set it on both ends; only the
  // driver's end gets it.
  if (type & SOCK_NONBLOCK) ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  std::lock_guard<std::mutex> hold(g_ends_lock);
  g_brick_end[ends[0]] = ends[1];
  return ends[0];
}

// Hands ownership of the brick's end to the caller. An end can be taken once, so a second connect
// on the same socket finds -1.
int take_brick_end(int fd) {
  std::lock_guard<std::mutex> hold(g_ends_lock);
  const auto at = g_brick_end.find(fd);
  if (at == g_brick_end.end()) return -1;
  const int brick_end = at->second;
  g_brick_end.erase(at);
  return brick_end;
}

void serve(int brick_end) {
  sim::ServeOptions options;
  options.stop = &g_stop;
  if (g_radio->brick) {
    sim::serve_stream(*g_radio->brick, brick_end, options);
  } else {
    // With no brick, bytes are read and dropped without an answer until the driver closes its end;
    // g_stop is looked at only between reads.
    char byte;
    while (!g_stop && ::read(brick_end, &byte, 1) != 0) {
    }
  }
  ::close(brick_end);
  std::lock_guard<std::mutex> hold(g_radio->lock);
  g_radio->closed_at = std::chrono::steady_clock::now();
}

int radio_connect(int fd, const sockaddr* address, socklen_t length) {
  if (address->sa_family != brickdrv::kBluetoothFamily) return ::connect(fd, address, length);
  const auto& peer = *reinterpret_cast<const brickdrv::RfcommAddress*>(address);
  const std::string text = brickdrv::bluetooth_address_text(peer.rc_bdaddr);
  int error = 0;
  {
    std::lock_guard<std::mutex> hold(g_radio->lock);
    g_radio->attempts.push_back(text);
    // With refuse_after_close_ms at 300, a connect 120 ms after the last close is refused and
    // counted; one after 350 ms goes on to answer.
    const auto since_close = std::chrono::steady_clock::now() - g_radio->closed_at;
    if (g_radio->refuse_after_close_ms > 0 &&
        since_close < std::chrono::milliseconds(g_radio->refuse_after_close_ms)) {
      ++g_radio->refusals;
      error = ECONNREFUSED;
    }
  }
  // Called with the radio's lock released, so the callback may take that lock itself.
  if (error == 0 && g_radio->answer) error = g_radio->answer(text);
  const int brick_end = take_brick_end(fd);
  if (error != 0) {
    if (brick_end >= 0) ::close(brick_end);
    errno = error;
    return -1;
  }
  if (brick_end < 0) {
    errno = EBADF;
    return -1;
  }
  std::lock_guard<std::mutex> hold(g_ends_lock);
  g_served.emplace_back(serve, brick_end);
  return 0;
}

const brickdrv::StreamCalls kRadio = {::read, ::write, ::send, ::poll, radio_connect, radio_socket};

}  // namespace

ScriptedRadioScope::ScriptedRadioScope(ScriptedRadio& radio) : previous_(brickdrv::use_stream_calls(kRadio)) {
  g_radio = &radio;
  g_stop = 0;
}

ScriptedRadioScope::~ScriptedRadioScope() {
  brickdrv::use_stream_calls(previous_);
  g_stop = 1;
  std::vector<std::thread> served;
  {
    std::lock_guard<std::mutex> hold(g_ends_lock);
    served.swap(g_served);
    for (const auto& [driver_end, brick_end] : g_brick_end) ::close(brick_end);
    g_brick_end.clear();
  }
  // Joined before g_radio is cleared, because each serving thread still writes closed_at through
  // it as it ends.
  for (std::thread& thread : served) thread.join();
  g_radio = nullptr;
}

}  // namespace testing_support
