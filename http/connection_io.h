// A connection's bytes, plain or through TLS: the server and its event
// streams read, write and poll through this seam and never learn which.
// Every call returns at once (the socket is non-blocking); a call that
// cannot go on says so, and events() tells the poll what it waits for (TLS
// may need to read before it can write, or the other way round).
#pragma once

#include <cstddef>
#include <memory>

namespace http {

enum class IoStatus {
  kDone,    // bytes moved
  kWait,    // nothing now: poll for events() and call again
  kEnd,     // the peer closed its side
  kFailed,  // the connection is unusable (a reset, a TLS error)
};

struct IoResult {
  IoStatus status = IoStatus::kFailed;
  std::size_t bytes = 0;  // with kDone
};

class ConnectionIo {
 public:
  // Takes the socket; the destructor closes it.
  explicit ConnectionIo(int fd) : fd_(fd) {}
  virtual ~ConnectionIo();
  ConnectionIo(const ConnectionIo&) = delete;
  ConnectionIo& operator=(const ConnectionIo&) = delete;

  int fd() const { return fd_; }

  virtual IoResult read(char* into, std::size_t size);
  // A write that waits must be called again with the same bytes.
  virtual IoResult write(const char* data, std::size_t size);
  // The poll events to wait for, given what the caller wants next (POLLIN
  // to read, POLLOUT to write, or both).
  virtual short events(short wanted) const { return wanted; }
  // Bytes already taken off the socket that a read would return: the
  // connection is readable though the poll does not say so.
  virtual bool pending() const { return false; }
  // Ends what we send (TLS says so first); reading goes on.
  virtual void end_writing();

 private:
  int fd_;
};

}  // namespace http
