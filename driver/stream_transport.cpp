#include "driver/stream_transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/deadline.h"
#include "driver/driver_codes.h"
#include "driver/driver_context.h"
#include "driver/stop_flag.h"

namespace brickdrv {

StreamTransport::StreamTransport(int fd, const StreamCalls& calls) : fd_(fd), calls_(calls) {
  struct stat info {};
  is_socket_ = ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

StreamTransport::~StreamTransport() {
  if (fd_ >= 0) ::close(fd_);  // no retry on EINTR: the descriptor is gone either way
}

int StreamTransport::send(const uint8_t* telegram, std::size_t length, int timeout_ms) {
  if (gone_) return kLinkClosed;
  unsure_ = true;  // until its exchange says it ended in step
  if (length == 0 || length > wire::kMaxTelegram) return kCommandTooLong;
  uint8_t framed[wire::kMaxFramedTelegram];
  std::size_t left = wire::frame_telegram(telegram, length, framed);
  const uint8_t* at = framed;
  const Deadline deadline = Deadline::in_ms(timeout_ms);
  while (left > 0) {
    const ssize_t written = is_socket_ ? calls_.send(fd_, at, left, MSG_NOSIGNAL) : calls_.write(fd_, at, left);
    if (written > 0) {
      at += written;
      left -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      const int wait = deadline.remaining_ms();
      if (wait == 0) return torn(at != framed, kTimeout);
      calls_.poll(&p, 1, wait);
      continue;
    }
    gone_ = written < 0 && (errno == EPIPE || errno == ECONNRESET || errno == EIO || errno == ENOTCONN);
    return torn(at != framed, gone_ ? kLinkClosed : kIoError);
  }
  return 0;
}

// Part of a frame that went out cannot be taken back, and the brick would
// read the next telegram's bytes as the rest of it. Completing it would make
// the brick carry out a command nobody sent (a motor start, say), so the
// link counts as lost: the next exchange fails at once, and a new connection
// (ReConn();) starts the brick's framing afresh.
int StreamTransport::torn(bool part_went_out, int code) {
  if (!part_went_out) return code;
  gone_ = true;
  return kOutOfStep;
}

// Waits first and reads then: right after a request its reply is hardly ever
// there yet, so a read before the wait would only come back empty. One wait
// and one read per reply on a quiet link.
int StreamTransport::receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) {
  const Deadline deadline = Deadline::in_ms(timeout_ms);
  bool spent = false;  // one read was made: a poll that says ready for ever cannot hold us past the deadline
  for (;;) {
    switch (assembler_.next(telegram_)) {
      case wire::FrameResult::kFrame:
        answered_ = true;
        if (telegram_.size() > capacity) return kReplyTooLong;
        std::memcpy(buffer, telegram_.data(), telegram_.size());
        return static_cast<int>(telegram_.size());
      case wire::FrameResult::kBadLength: {
        // Where frames start is lost: what is in the stream now goes, and a
        // peer that keeps sending (zeros, say) is out of step at once.
        unsure_ = true;
        const int dropped = discard_pending();
        return dropped < 0 ? dropped : kBadFrameLength;
      }
      case wire::FrameResult::kNeedMore:
        break;
    }
    if (gone_) return kLinkClosed;
    // A stop request ends the wait: a brick that does not answer must not
    // hold back a Ctrl-C or the program's end.
    if (stop_ && stop_->requested()) return kInterrupted;
    pollfd p[2] = {{fd_, POLLIN, 0}, {stop_ ? stop_->wake_fd() : -1, POLLIN, 0}};
    const int ready = calls_.poll(p, p[1].fd >= 0 ? 2 : 1, deadline.remaining_ms());
    if (ready < 0 && errno != EINTR) return kIoError;
    if (ready == 0) {
      owed_ = true;  // its reply may still come, after the next request has gone out
      return kTimeout;  // a partial telegram stays pending for discard_pending
    }
    if (ready < 0 || p[0].revents == 0) continue;  // a signal, or the stop request's wake-up
    if (deadline.remaining_ms() == 0 && spent) return kTimeout;  // ready, yet nothing to read, till the end
    spent = true;
    uint8_t chunk[256];
    const ssize_t got = calls_.read(fd_, chunk, sizeof chunk);
    if (got > 0) {
      assembler_.feed(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      // End of stream, or EIO on a serial line whose other end went away.
      gone_ = true;
      assembler_.clear();
      return kLinkClosed;
    }
  }
}

int StreamTransport::discard_pending() {
  assembler_.clear();
  if (gone_) return kLinkClosed;
  if (!unsure_) return 0;
  unsure_ = false;
  uint8_t chunk[256];
  // What earlier discards dropped counts too, until an exchange ends in
  // step: a peer that sends unasked, however slowly, adds up.
  std::size_t& dropped = stale_in_row_;
  const Deadline deadline = Deadline::in_ms(kMaxStaleMs);
  for (;;) {
    const ssize_t got = calls_.read(fd_, chunk, sizeof chunk);
    if (got > 0) dropped += static_cast<std::size_t>(got);
    if (dropped > kMaxStaleBytes || (got > 0 && deadline.remaining_ms() == 0)) {
      // Where the next frame starts is lost in what keeps coming. Said here,
      // once, as no caller knows how much came.
      gone_ = true;
      if (context_)
        context_->log(LogLevel::warning, "giving up the link: the other end sent " + std::to_string(dropped) +
                                             " bytes unasked and keeps sending");
      return kOutOfStep;
    }
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    if (got == 0 || errno != EAGAIN) {
      gone_ = true;
      return kLinkClosed;
    }
    return 0;
  }
}

}  // namespace brickdrv
