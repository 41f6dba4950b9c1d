/*
 * Checks the tracking camera commands from both ends: the telegrams they send and the values they
 * make of the replies. Most tests queue replies in a script, run a command on the recorded link,
 * then compare the sent bytes or the returned rows. The replies must be queued in the order the
 * command asks for them: count, drain, then records. The last test runs the same commands against
 * a simulated brick, where no reply is scripted.
 */
#include <gtest/gtest.h>

#include "commands/busy_wait.h"
#include "commands/tracking_camera.h"
#include "support/lowspeed_script.h"

using namespace testing_support;

namespace {

using Record = std::array<int, 5>;

class Camera : public RecordedLinkTest {
 protected:

  // The count poll (ready at once), the drain (nothing waiting), then one
  // transfer per record.
  void queue_objects(const std::vector<Record>& records) {
    queue_ls_transfer(*script, 1, {static_cast<uint8_t>(records.size())});
    // The drain takes a read reply before a status reply, the reverse of a normal transfer, so
    // these two must not be swapped.
    script->replies.push_back(ls_read_reply(0, {}));
    script->replies.push_back(ls_status_reply(0));
    for (const Record& r : records)
      queue_ls_transfer(*script, 5, {static_cast<uint8_t>(r[0]), static_cast<uint8_t>(r[1]),
                                     static_cast<uint8_t>(r[2]), static_cast<uint8_t>(r[3]),
                                     static_cast<uint8_t>(r[4])});
  }

  // The register of each record asked for, in order.
  std::vector<int> record_registers() const {
    std::vector<int> registers;
    // Byte 4 of the telegram is the reply length asked for: 5 for a record, 1 for the count poll
    // on register 0x42, which this filter therefore leaves out. Byte 6 is the register.
    for (const Bytes& write : sent_with_opcode(*script, 0x0F))
      if (write.size() == 7 && write[4] == 5) registers.push_back(write[6]);
    return registers;
  }

};

TEST_F(Camera, SetupsSendLowSpeedModeAndTwoCommands) {
  camera_setup(link, 2);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x80, 0x05, 0x02, 0x0B, 0x00},
                                              {0x00, 0x0F, 0x02, 0x03, 0x00, 0x02, 0x41, 0x41},
                                              {0x00, 0x0F, 0x02, 0x03, 0x00, 0x02, 0x41, 0x45}}));
  // Emptied so that the second comparison, which covers the whole list, sees the alternative
  // setup's telegrams alone.
  script->sent.clear();
  camera_setup_alt(link, 2);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x80, 0x05, 0x02, 0x0B, 0x00},
                                              {0x00, 0x0F, 0x02, 0x03, 0x02, 0x02, 0x41, 0x34},
                                              {0x00, 0x0F, 0x02, 0x03, 0x02, 0x02, 0x41, 0x45}}));
}

TEST_F(Camera, ObjectCountPollsRegister0x42AndWaitsAfterEachStatusRequest) {
  script->replies.push_back(ls_write_ack());
  script->replies.push_back(ls_status_reply(0));
  queue_ls_transfer(*script, 1, {4});
  const int64_t start = process_clock_ms();
  EXPECT_EQ(camera_object_count(link, 1), 4);
  // The first status reply reports nothing ready, which forces a second request; the 200 ms floor
  // spans both waits.
  EXPECT_GE(process_clock_ms() - start, 200);
  EXPECT_EQ(script->sent[0], (Bytes{0x00, 0x0F, 0x01, 0x02, 0x01, 0x02, 0x42}));
  EXPECT_EQ(sent_with_opcode(*script, 0x0E).size(), 2u);
}

TEST_F(Camera, KeepsObjectsLargerThanTheMinimumAreaInOrderWithoutGaps) {
  // Areas 110 (kept), 100 (dropped: not greater), 2000 (kept).
  queue_objects({{1, 10, 10, 21, 20}, {2, 10, 10, 20, 20}, {3, 0, 0, 50, 40}});
  const CameraBlobs blobs = camera_read_objects(link, 0, 100);
  EXPECT_EQ(blobs[0], (Record{1, 10, 10, 21, 20}));
  EXPECT_EQ(blobs[1], (Record{3, 0, 0, 50, 40}));
  for (std::size_t row = 2; row < kCameraRows; ++row) EXPECT_EQ(blobs[row], (Record{})) << row;
  // The dropped record is still read: registers advance by five bytes a record (0x43, 0x48, 0x4D),
  // whatever the area test decides.
  EXPECT_EQ(record_registers(), (std::vector<int>{0x43, 0x48, 0x4D}));
}

TEST_F(Camera, BoxWithItsCornersSwappedHasANegativeArea) {
  // The first box gives (10 - 20) * (20 - 10) = -100, which is not greater than 0, so the second
  // box moves up to row 0.
  queue_objects({{1, 20, 10, 10, 20}, {2, 200, 200, 255, 255}});
  const CameraBlobs blobs = camera_read_objects(link, 0, 0);
  EXPECT_EQ(blobs[0], (Record{2, 200, 200, 255, 255}));  // bytes read unsigned
  EXPECT_EQ(blobs[1], (Record{}));
}

TEST_F(Camera, WithNoObjectsStillDrainsAndReturnsZeros) {
  queue_objects({});
  const CameraBlobs blobs = camera_read_objects(link, 0, 0);
  EXPECT_EQ(blobs, CameraBlobs{});
  EXPECT_EQ(sent_with_opcode(*script, 0x10).size(), 2u);  // the count's read and the drain's
}

TEST_F(Camera, FillsAtMostEightRowsAndReadsNoFurtherObjects) {
  std::vector<Record> records;
  // Areas run from 100 to 190, so the minimum of 0 drops none and only the row limit can stop the
  // reading.
  for (int i = 0; i < 10; ++i) records.push_back({i, 0, 0, 10 + i, 10});
  queue_objects(records);
  const CameraBlobs blobs = camera_read_objects(link, 0, 0);
  for (std::size_t row = 0; row < kCameraRows; ++row) EXPECT_EQ(blobs[row][0], static_cast<int>(row));
  EXPECT_EQ(record_registers().size(), 8u);
}

// With no reply queued, the polling must end on the fatal link status instead of waiting on for a
// count.
TEST_F(Camera, ReadsEndOnATransportThatStoresNoReply) {
  const int64_t start = process_clock_ms();
  EXPECT_EQ(camera_object_count(link, 0), 0);
  EXPECT_EQ(camera_read_objects(link, 0, 0), CameraBlobs{});
  EXPECT_TRUE(status_fatal(link.status));
  EXPECT_LT(process_clock_ms() - start, 1000);
}

TEST(SimCamera, TracksTheWorldsObjectsOnItsPort) {
  sim::SimConfig config;
  std::string error;
  // The world text numbers ports from 1 and the calls from 0, so port3 is port 2 below.
  ASSERT_TRUE(sim::world_parse("port3=camera,objects=10", config.world, error)) << error;
  SimLink s(config);
  BrickConnection& link = s.link;
  camera_setup(link, 2);
  EXPECT_EQ(camera_object_count(link, 2), 10);
  const CameraBlobs blobs = camera_read_objects(link, 2, 0);
  for (std::size_t row = 0; row < kCameraRows; ++row) {
    EXPECT_GT(blobs[row][3], blobs[row][1]) << row;  // a real box
    EXPECT_GT(blobs[row][4], blobs[row][2]) << row;
  }
  // Smaller objects drop out as the minimum area grows.
  const int first_area = (blobs[0][4] - blobs[0][2]) * (blobs[0][3] - blobs[0][1]);
  // The area must exceed the minimum, so one less than the first object's area keeps that object;
  // the empty second row shows the others are smaller.
  const CameraBlobs big = camera_read_objects(link, 2, first_area - 1);
  EXPECT_EQ(big[0][0], blobs[0][0]);
  EXPECT_EQ(big[1], (Record{}));
  EXPECT_TRUE(status_ok(link.status));
}

}  // namespace
