// The in-memory transport as tests use it: it records every telegram the
// driver sends and answers from a script, from a simulated brick, or not at
// all.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver/driver_device.h"
#include "driver/memory_transport.h"
#include "link/brick_connection.h"
#include "sim/sim_brick.h"

namespace testing_support {

// sent: telegrams, type byte first; replies: given in order, type byte first;
// gone: the link is lost.
using TransportScript = brickdrv::MemoryScript;

// Replies queued by a test stay queued across sends, so late replies can be
// scripted; a short time-out keeps a test that waits for nothing quick.
inline std::unique_ptr<brickdrv::Transport> make_recording_transport(std::shared_ptr<TransportScript> script,
                                                                     sim::SimBrick* brick = nullptr) {
  if (brick)
    script->answer = [brick](const uint8_t* telegram, std::size_t length) {
      return sim::sim_handle(*brick, telegram, length);
    };
  return std::make_unique<brickdrv::MemoryTransport>(std::move(script),
                                                     brickdrv::MemoryRules{.reply_timeout_ms = 10, .keep_sent = true});
}

// A connection whose device talks to the script. Release with link_close, or
// use RecordedLink, which does it.
// The device takes the connection's stop flag, and traces to its context.
inline std::shared_ptr<TransportScript> attach_recording(BrickConnection& link, sim::SimBrick* brick = nullptr) {
  auto script = std::make_shared<TransportScript>();
  link_init(link);
  link_take_device(link, new brickdrv::DriverDevice(make_recording_transport(script, brick), "TEST::NXT::0",
                                                    link.context));
  return script;
}

// A recorded connection for the life of the object: closed however the test
// ends, also when a failed assertion returns early. It brings its own
// connection, or attaches to one the code under test uses (the console's).
class RecordedLink {
 public:
  explicit RecordedLink(sim::SimBrick* brick = nullptr) : RecordedLink(own_link_, brick) {}
  explicit RecordedLink(BrickConnection& target, sim::SimBrick* brick = nullptr)
      : link(target), script(attach_recording(target, brick)) {}
  ~RecordedLink() { link_close(link); }
  RecordedLink(const RecordedLink&) = delete;
  RecordedLink& operator=(const RecordedLink&) = delete;

 private:
  BrickConnection own_link_;  // first, so it stands before the device is attached

 public:
  BrickConnection& link;
  std::shared_ptr<TransportScript> script;
};

// The fixture of a suite whose every test talks to a recorded connection.
struct RecordedLinkTest : ::testing::Test, RecordedLink {};

}  // namespace testing_support
