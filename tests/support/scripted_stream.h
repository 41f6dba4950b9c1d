// The stream media's system calls with faults on every call: each read,
// write, send, poll and connect is interrupted (EINTR) once before it runs,
// each write finds the buffer full (EAGAIN) once, and reads and writes move
// at most a few bytes. Stands in for the kernel's calls through
// brickdrv::StreamCalls for the life of a StreamFaultScope.
#pragma once

#include <cstddef>

#include "driver/stream_calls.h"

namespace testing_support {

struct StreamFaults {
  bool interrupt_every_call = true;
  bool full_before_every_write = true;
  std::size_t max_read = 1;   // bytes one read returns at most
  std::size_t max_write = 1;  // bytes one write or send takes at most
  // What the driver met, so a test can tell the faults did happen.
  int interruptions = 0;
  int full_buffers = 0;
  int short_writes = 0;
};

class StreamFaultScope {
 public:
  explicit StreamFaultScope(StreamFaults& faults);
  ~StreamFaultScope();
  StreamFaultScope(const StreamFaultScope&) = delete;
  StreamFaultScope& operator=(const StreamFaultScope&) = delete;

 private:
  const brickdrv::StreamCalls& previous_;
};

}  // namespace testing_support
