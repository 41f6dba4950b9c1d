// A byte stream that carries the Bluetooth framing (two length bytes before
// every telegram): a serial port such as /dev/rfcomm0, a pseudo-terminal, a
// TCP or RFCOMM socket. Owns its descriptor.
#pragma once

#include <memory>
#include <string>

#include "driver/stream_calls.h"
#include "driver/transport.h"
#include "protocol/length_framing.h"

namespace brickdrv {

class StreamTransport final : public Transport {
 public:
  // A few late replies fit; a peer that sends more while we are not asking
  // is not in step with us.
  static constexpr std::size_t kMaxStaleBytes = 8 * wire::kMaxFramedTelegram;
  static constexpr int kMaxStaleMs = 5;

  // fd is non-blocking and owned from here on; every read, write and poll
  // goes through calls.
  explicit StreamTransport(int fd, const StreamCalls& calls = current_stream_calls());
  ~StreamTransport() override;
  StreamTransport(const StreamTransport&) = delete;
  StreamTransport& operator=(const StreamTransport&) = delete;

  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override;
  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  // Reads away what is in the stream only when an earlier exchange may have
  // left something there; after an exchange in step it costs no system call.
  // Gives up after kMaxStaleBytes (over the discards since the last exchange
  // that ended cleanly in step) or kMaxStaleMs: a peer that keeps sending
  // (a flood, /dev/zero) is out of step, and the link is gone.
  int discard_pending() override;
  // After a time-out the exchange that follows is not trusted to be in step:
  // the late reply may have answered it, and its own reply is then still to
  // come, so the next request looks in the stream first.
  void in_step() override {
    unsure_ = owed_ || assembler_.pending() > 0;
    owed_ = false;
    if (!unsure_) stale_in_row_ = 0;
  }
  bool gone() const override { return gone_; }
  // The brick needs tens of milliseconds over Bluetooth; leave room for that.
  // Until the first reply came, the wait may be longer (wait_first_ms).
  int reply_timeout_ms() const override { return answered_ ? kStreamReplyTimeoutMs : first_reply_timeout_ms_; }

  // A bound /dev/rfcomm0 starts the radio connection when it is opened and
  // takes one to five seconds to carry telegrams: its first reply may be that
  // late.
  void wait_first_ms(int ms) { first_reply_timeout_ms_ = ms; }

  static constexpr int kStreamReplyTimeoutMs = 2000;

 private:
  // The result of a send that failed: code, or kOutOfStep (and the link
  // gone) when part of the frame went out.
  int torn(bool part_went_out, int code);

  int fd_;
  const StreamCalls& calls_;
  bool is_socket_ = false;  // sockets are written with MSG_NOSIGNAL, so a closed peer is no SIGPIPE
  bool gone_ = false;
  bool unsure_ = true;  // bytes of an earlier exchange may still be on their way
  std::size_t stale_in_row_ = 0;  // dropped since the last exchange that ended cleanly in step
  bool owed_ = false;   // a reply wait timed out: that reply may still come
  bool answered_ = false;  // a whole telegram came in
  int first_reply_timeout_ms_ = kStreamReplyTimeoutMs;
  wire::FrameAssembler assembler_;
  std::vector<uint8_t> telegram_;  // the one being taken out, kept to spare an allocation per reply
};

// A serial device's first reply may take this long: a radio link still coming up.
inline constexpr int kSerialFirstReplyMs = 6000;

// Opens a serial device (or pseudo-terminal) in raw mode, paced as a radio
// link unless it is a pseudo-terminal (paced_transport.h; gap_setting_ms as
// Settings::bt_gap_ms). Returns a transport, or null with a negative code in
// error and, when why is given, the reason in the user's words.
std::unique_ptr<Transport> open_serial_transport(const std::string& path, int& error, int gap_setting_ms = -1,
                                                 std::string* why = nullptr);

// Connects to host:port within timeout_ms, paced only when gap_setting_ms
// asks. Returns a transport, or null with a negative code in error (and why).
// A first_line that is not empty goes out before any telegram (a shared
// brick's token line); an empty one leaves the stream a brick's alone.
std::unique_ptr<Transport> open_tcp_transport(const std::string& host, const std::string& port, int timeout_ms,
                                              int& error, int gap_setting_ms = -1, std::string* why = nullptr,
                                              const std::string& first_line = {});

}  // namespace brickdrv
