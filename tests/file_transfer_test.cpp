/*
 * Writes files to a simulated brick, reads them back, and checks both the contents and the
 * telegrams that carried them. A test makes a SimLink, binds a BrickFile to a name, opens it in a
 * mode, transfers bytes, then closes or destroys it. The link's record of sent telegrams is
 * dropped at chosen points, so that counts and indexes cover just the steps that follow. The later
 * tests follow the room left in a file, up to an append that doesn't fit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/brick_file.h"
#include "support/sim_link.h"

using testing_support::SimLink;
using Bytes = std::vector<uint8_t>;

namespace {

// The multiplier is odd, so 256 consecutive bytes all differ, and the shifted term moves each
// further block by one. With seed 1, byte 0 is 1, byte 1 is 32 and byte 256 is 2, so a piece
// stored 256 bytes out of place still shows.
Bytes test_bytes(std::size_t n, uint8_t seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
  return bytes;
}

}  // namespace

TEST(FileTransfer, WrittenFilesReadBackEqualInTelegramsThatFit) {
  // The sizes sit on both sides of the piece limits: 58 and 59 for reads, 61 and 62 for writes.
  // 10000 takes many pieces.
  for (std::size_t n : {1u, 58u, 59u, 61u, 62u, 10000u}) {
    SimLink s;
    const std::string name = "t" + std::to_string(n) + ".bin";
    const Bytes data = test_bytes(n, static_cast<uint8_t>(n));
    BrickFile file;
    ASSERT_EQ(file_create(s.link, name.c_str(), file), 0);
    ASSERT_EQ(file_open(file, 1, static_cast<int32_t>(n)), 0);
    // Without this the open telegram would stay in the record that is counted and measured below.
    s.forget();
    ASSERT_EQ(file_write(file, data.data(), static_cast<int32_t>(n)), 0) << n;
    // Rounds up: 61 bytes need one telegram, 62 need two, 10000 need 164. Three header bytes and
    // 61 data bytes make the limit of 64.
    EXPECT_EQ(s.sent_count(wire::kWrite), (n + 60) / 61) << n;
    for (const Bytes& t : s.script->sent) EXPECT_LE(t.size(), 64u);
    file_close(file);
    file_destroy(s.link, file);

    ASSERT_EQ(file_create(s.link, name.c_str(), file), 0);
    // Creating the handle again under the same name picks up the size of the file already on the
    // brick.
    EXPECT_EQ(file.size, static_cast<int32_t>(n));
    ASSERT_EQ(file_open(file, 0, 0), 0);
    Bytes back(n);
    s.forget();
    ASSERT_EQ(file_read(file, back.data(), static_cast<int32_t>(n)), 0) << n;
    EXPECT_EQ(s.sent_count(wire::kRead), (n + 57) / 58) << n;
    EXPECT_EQ(back, data) << n;
    // No close comes first here, so the check on handles also covers destroying a file that is
    // still open.
    file_destroy(s.link, file);
    EXPECT_TRUE(s.all_brick_handles_free());
  }
}

TEST(FileTransfer, TelegramsByteForByte) {
  SimLink s;
  BrickFile file;
  ASSERT_EQ(file_create(s.link, "a.txt", file), 0);
  s.forget();
  ASSERT_EQ(file_open(file, 1, 62), 0);
  const Bytes data = test_bytes(62, 1);
  ASSERT_EQ(file_write(file, data.data(), 62), 0);
  file_close(file);
  ASSERT_EQ(s.script->sent.size(), 4u);
  Bytes open = {0x01, 0x81, 'a', '.', 't', 'x', 't'};
  // Two command bytes and a name field of 20, filled up with zeros; the size follows, low byte
  // first.
  open.resize(22, 0);
  open.insert(open.end(), {62, 0, 0, 0});
  EXPECT_EQ(s.script->sent[0], open);
  // The brick picks the handle, so it is taken from the first write and must recur in the later
  // telegrams.
  const uint8_t handle = s.script->sent[1][2];
  // The first piece flows without a reply; the last one asks for it.
  Bytes first = {0x81, 0x83, handle};
  first.insert(first.end(), data.begin(), data.begin() + 61);
  EXPECT_EQ(s.script->sent[1], first);
  EXPECT_EQ(s.script->sent[2], (Bytes{0x01, 0x83, handle, data[61]}));
  EXPECT_EQ(s.script->sent[3], (Bytes{0x01, 0x84, handle}));

  s.forget();
  ASSERT_EQ(file_open(file, 0, 0), 0);
  Bytes back(62);
  ASSERT_EQ(file_read(file, back.data(), 62), 0);
  const uint8_t read_handle = s.script->sent[1][2];
  // The count is two bytes, low byte first: 62 bytes are asked for as 58 and then 4.
  EXPECT_EQ(s.script->sent[1], (Bytes{0x01, 0x82, read_handle, 58, 0}));
  EXPECT_EQ(s.script->sent[2], (Bytes{0x01, 0x82, read_handle, 4, 0}));
  file_destroy(s.link, file);
  // Destroying an open file closes its handle.
  EXPECT_EQ(s.script->sent.back(), (Bytes{0x01, 0x84, read_handle}));
}

// While a file is open for writing, the room left is the declared size less
// what went out since the open; the size stays the declared one.
TEST(FileTransfer, AvailableSizeShrinksWithEveryByteWritten) {
  const Bytes data = test_bytes(100, 5);
  for (uint32_t mode : {kFileWrite, kFileDataWrite, kFileLinearWrite}) {
    SimLink s;
    BrickFile file;
    ASSERT_EQ(file_create(s.link, "room.rdt", file), 0);
    ASSERT_EQ(file_open(file, mode, 100), 0) << mode;
    brickdrv::DriverStatus status;
    EXPECT_EQ(file.driver_file->get_available_size(status), 100u) << mode;
    ASSERT_EQ(file_write(file, data.data(), 30), 0) << mode;
    EXPECT_EQ(file.driver_file->get_available_size(status), 70u) << mode;
    EXPECT_EQ(file.driver_file->get_size(status), 100u) << mode;
    ASSERT_EQ(file_write(file, data.data() + 30, 70), 0) << mode;
    EXPECT_EQ(file.driver_file->get_available_size(status), 0u) << mode;
    EXPECT_TRUE(status_ok(status)) << mode;
    file_close(file);
    // Closed, it is the file's size on the brick.
    EXPECT_EQ(file.driver_file->get_available_size(status), file.driver_file->get_size(status)) << mode;
    file_destroy(s.link, file);
  }

  // Appending: the room the brick gave at the open, less what was written.
  SimLink s;
  BrickFile file;
  ASSERT_EQ(file_create(s.link, "log.rdt", file), 0);
  ASSERT_EQ(file_open(file, kFileDataWrite, 100), 0);
  ASSERT_EQ(file_write(file, data.data(), 60), 0);
  file_close(file);
  ASSERT_EQ(file_open(file, kFileDataAppend, 0), 0);
  brickdrv::DriverStatus status;
  ASSERT_EQ(file_write(file, data.data(), 15), 0);
  // 100 declared less 60 leaves 40 at the open, and 15 more written leaves 25.
  EXPECT_EQ(file.driver_file->get_available_size(status), 25u);
  file_destroy(s.link, file);
}

TEST(FileTransfer, AppendPastADataFilesSizeFailsCleanly) {
  SimLink s;
  BrickFile file;
  const Bytes first = test_bytes(60, 3), second = test_bytes(50, 9);
  ASSERT_EQ(file_create(s.link, "log.rdt", file), 0);
  ASSERT_EQ(file_open(file, 3, 100), 0);
  ASSERT_EQ(file_write(file, first.data(), 60), 0);
  file_close(file);
  // Taken after the close, when the file's declared 100 bytes are already accounted for.
  const uint32_t free_before = sim::flash_free_bytes(s.brick.flash);

  ASSERT_EQ(file_open(file, 2, 0), 0);
  brickdrv::DriverStatus status;
  EXPECT_EQ(file.driver_file->get_available_size(status), 40u);
  // The result is an error code, not the shortfall of 40 - 50: the one-byte write to the full file
  // below gives -10 too. The 40 bytes that fit are still stored.
  EXPECT_EQ(file_write(file, second.data(), 50), -10);
  file_close(file);
  EXPECT_EQ(sim::flash_free_bytes(s.brick.flash), free_before);  // nothing spilled over
  file_destroy(s.link, file);

  // The file holds its 100 bytes: the first write and what fitted of the second.
  ASSERT_EQ(file_create(s.link, "log.rdt", file), 0);
  EXPECT_EQ(file.size, 100);
  ASSERT_EQ(file_open(file, 0, 0), 0);
  Bytes back(100);
  ASSERT_EQ(file_read(file, back.data(), 100), 0);
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.begin() + 40);
  EXPECT_EQ(back, expected);
  file_destroy(s.link, file);

  // Full: a new append opens with no room and any byte is refused.
  ASSERT_EQ(file_create(s.link, "log.rdt", file), 0);
  ASSERT_EQ(file_open(file, 2, 0), 0);
  EXPECT_EQ(file_write(file, second.data(), 1), -10);
  file_destroy(s.link, file);
  EXPECT_TRUE(s.all_brick_handles_free());
}
