// Writes keep their pieces flowing: within the room the open left, runs of
// pieces go without a reply and the run's last piece asks for one. Checked
// byte for byte on the wire, and for what a failure midway leaves.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver_codes.h"
#include "driver/driver_file.h"
#include "driver/paced_transport.h"
#include "files/brick_file.h"
#include "protocol/status_codes.h"
#include "protocol/wire_constants.h"
#include "support/sim_link.h"

using testing_support::SimLink;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr std::size_t kRun = brickdrv::DriverFile::kPiecesPerReply;
constexpr std::size_t kPiece = wire::kMaxWriteChunk;

Bytes test_bytes(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return bytes;
}

// The WRITE telegrams sent, in order.
std::vector<Bytes> writes(const SimLink& s) {
  std::vector<Bytes> found;
  for (const Bytes& t : s.script->sent)
    if (t.size() >= 3 && t[1] == wire::kWrite) found.push_back(t);
  return found;
}

Bytes read_back(SimLink& s, const char* name) {
  BrickFile file;
  if (file_create(s.link, name, file) != 0 || file_open(file, kFileRead, 0) != 0) return {};
  Bytes back(static_cast<std::size_t>(file.size));
  if (file_read(file, back.data(), file.size) != 0) back.clear();
  file_destroy(s.link, file);
  return back;
}

}  // namespace

TEST(FileUploadPipeline, RunsOfPiecesWithoutReplyEachEndingInOneThatAsks) {
  SimLink s;
  const std::size_t pieces = 2 * kRun + 6;  // two whole runs and a short one
  const Bytes data = test_bytes(pieces * kPiece - 20);
  BrickFile file;
  ASSERT_EQ(file_create(s.link, "big.bin", file), 0);
  ASSERT_EQ(file_open(file, kFileWrite, static_cast<int32_t>(data.size())), 0);
  s.forget();
  ASSERT_EQ(file_write(file, data.data(), static_cast<int32_t>(data.size())), 0);
  const std::vector<Bytes> sent = writes(s);
  ASSERT_EQ(sent.size(), pieces);
  Bytes joined;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const bool asks = (i + 1) % kRun == 0 || i + 1 == sent.size();
    EXPECT_EQ(sent[i][0], asks ? wire::kSystemReply : wire::kSystemNoReply) << i;
    EXPECT_EQ(sent[i][2], sent[0][2]) << i;  // the one handle
    EXPECT_EQ(sent[i].size(), i + 1 == sent.size() ? 3 + kPiece - 20 : 3 + kPiece) << i;
    joined.insert(joined.end(), sent[i].begin() + 3, sent[i].end());
  }
  EXPECT_EQ(joined, data);
  brickdrv::DriverStatus status;
  EXPECT_EQ(file.driver_file->get_available_size(status), 0u);
  file_close(file);
  file_destroy(s.link, file);
  EXPECT_EQ(read_back(s, "big.bin"), data);
  EXPECT_TRUE(s.all_brick_handles_free());
}

// A write past the declared size: the pieces that fit go as before, the one
// that reaches past the room goes alone with its reply, and the brick's own
// count says where the file ended.
TEST(FileUploadPipeline, AFileFullMidwayReportsTheBricksCountToTheByte) {
  SimLink s;
  const uint32_t declared = static_cast<uint32_t>(3 * kPiece + 10);
  const Bytes data = test_bytes(6 * kPiece);
  BrickFile file;
  ASSERT_EQ(file_create(s.link, "full.bin", file), 0);
  ASSERT_EQ(file_open(file, kFileWrite, static_cast<int32_t>(declared)), 0);
  s.forget();
  brickdrv::DriverStatus status;
  EXPECT_EQ(file.driver_file->write(data.data(), static_cast<int32_t>(data.size()), status), declared);
  EXPECT_EQ(status.code, brickdrv::brick_status_code(wire::kFileIsFull));
  const std::vector<Bytes> sent = writes(s);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2][0], wire::kSystemReply);  // the last piece that fits ends its run
  EXPECT_EQ(sent[3][0], wire::kSystemReply);  // the one past the room asks alone
  file_close(file);
  file_destroy(s.link, file);
  EXPECT_EQ(read_back(s, "full.bin"), Bytes(data.begin(), data.begin() + declared));
}

// The brick loses the handle in the middle of the second run (here: someone
// closes it). The reply that ends that run is a refusal: the write reports
// it and counts only the first run, which a reply vouched for; the brick
// holds exactly the pieces it took before, byte for byte.
TEST(FileUploadPipeline, AHandleLostMidwayIsReportedAndTheDataStayExact) {
  SimLink s;
  const Bytes data = test_bytes(3 * kRun * kPiece);
  BrickFile file;
  ASSERT_EQ(file_create(s.link, "lost.bin", file), 0);
  ASSERT_EQ(file_open(file, kFileWrite, static_cast<int32_t>(data.size())), 0);
  const std::size_t taken_before_loss = kRun + 7;
  std::size_t writes_seen = 0;
  sim::SimBrick& brick = s.brick;
  s.script->answer = [&](const uint8_t* telegram, std::size_t length) {
    if (length >= 3 && telegram[1] == wire::kWrite && writes_seen++ == taken_before_loss) {
      const uint8_t close[] = {wire::kSystemNoReply, wire::kClose, telegram[2]};
      sim::sim_handle(brick, close, sizeof close);
    }
    return sim::sim_handle(brick, telegram, length);
  };
  brickdrv::DriverStatus status;
  EXPECT_EQ(file.driver_file->write(data.data(), static_cast<int32_t>(data.size()), status), kRun * kPiece);
  EXPECT_EQ(status.code, brickdrv::brick_status_code(wire::kHandleAlreadyClosed));
  EXPECT_EQ(file.driver_file->get_available_size(status), data.size() - kRun * kPiece);
  EXPECT_EQ(writes_seen, 2 * kRun);  // nothing sent after the refusal
  file_destroy(s.link, file);
  EXPECT_EQ(read_back(s, "lost.bin"), Bytes(data.begin(), data.begin() + taken_before_loss * kPiece));
}

// A paced radio link can lose a telegram; a lost piece without a reply would
// leave a hole no later reply shows. There every piece asks for its reply.
TEST(FileUploadPipeline, OnALinkThatMayDropTelegramsEveryPieceAsksForItsReply) {
  testing_support::SimBrickOwner owner;
  auto script = std::make_shared<testing_support::TransportScript>();
  BrickConnection link;
  link_init(link);
  link.device = new brickdrv::DriverDevice(
      brickdrv::pace(testing_support::make_recording_transport(script, &owner.brick), 1), "TEST::NXT::0");
  ASSERT_TRUE(link.device->link_may_drop());
  const Bytes data = test_bytes(5 * kPiece);
  BrickFile file;
  ASSERT_EQ(file_create(link, "radio.bin", file), 0);
  ASSERT_EQ(file_open(file, kFileWrite, static_cast<int32_t>(data.size())), 0);
  script->sent.clear();
  ASSERT_EQ(file_write(file, data.data(), static_cast<int32_t>(data.size())), 0);
  std::size_t pieces = 0;
  for (const Bytes& t : script->sent) {
    if (t.size() < 3 || t[1] != wire::kWrite) continue;
    ++pieces;
    EXPECT_EQ(t[0], wire::kSystemReply);
  }
  EXPECT_EQ(pieces, 5u);
  file_destroy(link, file);
  link_close(link);
}
