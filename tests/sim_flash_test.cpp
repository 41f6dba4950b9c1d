/*
 * Drives the simulated brick's file system with raw telegrams and checks the status, handle,
 * length and free space in its answers. The tests that use Brick make a new one per test or per
 * case, so no file or handle carries over. name_field and with_size lay out the request data, send
 * puts type and opcode in front, and the reply comes straight back from sim_handle. Byte 2 of a
 * reply is the status, and a successful open or search carries its handle in byte 3.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/brick_info.h"
#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"
#include "support/sim_link.h"

using Bytes = std::vector<uint8_t>;

namespace {

struct Brick {
  sim::SimBrick brick;
  Brick() { sim::sim_init(brick, sim::SimConfig{}); }
  ~Brick() { sim::sim_release(brick); }

  // A command with reply; returns the reply telegram.
  Bytes send(uint8_t type, uint8_t opcode, const Bytes& data = {}) {
    Bytes telegram = {type, opcode};
    telegram.insert(telegram.end(), data.begin(), data.end());
    return sim::sim_handle(brick, telegram.data(), telegram.size());
  }
  Bytes system(uint8_t opcode, const Bytes& data = {}) { return send(wire::kSystemReply, opcode, data); }
  // at() throws on a reply shorter than three bytes, so a missing status fails the test instead of
  // being read past the end.
  uint8_t status(uint8_t opcode, const Bytes& data = {}) { return system(opcode, data).at(2); }
};

// The field is 20 bytes, filled up with zeros; a longer name would be cut. A 19-character name
// keeps one closing zero, a 20-character one none.
Bytes name_field(const std::string& name) {
  Bytes field(name.begin(), name.end());
  field.resize(20, 0);
  return field;
}

// The size follows the name field, in bytes 20 to 23.
Bytes with_size(const std::string& name, uint32_t size) {
  Bytes data = name_field(name);
  data.resize(24);
  wire::put_u32(data.data() + 20, size);
  return data;
}

}  // namespace

TEST(SimFlash, FileNamesFollowTheFifteenDotThreeRule) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"FifteenLetters!.abc", wire::kSuccess},  {"a.b", wire::kSuccess},
      {"SixteenLetters!!.abc", wire::kIllegalFileName}, {"name.abcd", wire::kIllegalFileName},
      {"noextension", wire::kIllegalFileName},   {".rxe", wire::kIllegalFileName},
      {"name.", wire::kIllegalFileName},         {"wild*.txt", wire::kIllegalFileName},
      {"Demo.rxe", wire::kFileExists},
  };
  for (const auto& [name, expected] : cases) {
    // A new brick for each name, because the accepted names create files.
    Brick b;
    EXPECT_EQ(b.status(wire::kOpenWrite, with_size(name, 4)), expected) << name;
  }
}

TEST(SimFlash, WildcardSearches) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"*.*", {"Demo.rxe", "! Click.rso", "Readings.rdt", "Echo.rxe"}},
      {"*.rxe", {"Demo.rxe", "Echo.rxe"}},
      {"Readings.*", {"Readings.rdt"}},
      {"! Click.rso", {"! Click.rso"}},
      {"*.ric", {}},
  };
  for (const auto& [pattern, expected] : cases) {
    Brick b;
    std::vector<std::string> found;
    // FIND FIRST gives the first match and a handle, and FIND NEXT with that handle the following
    // one. For *.ric the first search already fails, so the loop is skipped and found stays empty.
    Bytes reply = b.system(wire::kFindFirst, name_field(pattern));
    while (reply[2] == wire::kSuccess) {
      found.emplace_back(reinterpret_cast<const char*>(&reply[4]));
      reply = b.system(wire::kFindNext, {reply[3]});
    }
    EXPECT_EQ(reply[2], wire::kFileNotFound) << pattern;
    EXPECT_EQ(found, expected) << pattern;
    // A search that ran out has given its handle back.
    for (const auto& h : b.brick.flash.handles) EXPECT_EQ(h.use, sim::HandleUse::kFree) << pattern;
  }
}

TEST(SimFlash, BusyFilesHandleLimitAndFreeFlash) {
  Brick b;
  const uint32_t free_at_start = sim::flash_free_bytes(b.brick.flash);
  // The four files of a fresh brick take 3810 bytes together; the 1024 are Demo.rxe's.
  EXPECT_EQ(free_at_start, sim::kUserFlashBytes - 1024 - 482 - 2048 - 256);

  // Deleting or appending to an open file is refused; a file being written
  // cannot be read.
  const Bytes opened = b.system(wire::kOpenRead, name_field("Readings.rdt"));
  ASSERT_EQ(opened[2], wire::kSuccess);
  EXPECT_EQ(b.status(wire::kDelete, name_field("Readings.rdt")), wire::kFileIsBusy);
  EXPECT_EQ(b.status(wire::kOpenAppendData, name_field("Readings.rdt")), wire::kFileIsBusy);
  EXPECT_EQ(b.status(wire::kClose, {opened[3]}), wire::kSuccess);
  // This handle is a valid number but no longer open, while 200 lies beyond the handle table.
  EXPECT_EQ(b.status(wire::kClose, {opened[3]}), wire::kHandleAlreadyClosed);
  EXPECT_EQ(b.status(wire::kClose, {200}), wire::kIllegalHandle);
  EXPECT_EQ(b.status(wire::kOpenAppendData, name_field("Demo.rxe")), wire::kAppendNotPossible);
  EXPECT_EQ(b.status(wire::kDelete, name_field("Gone.txt")), wire::kFileNotFound);
  EXPECT_EQ(b.status(wire::kOpenRead, name_field("Gone.txt")), wire::kFileNotFound);

  const Bytes writing = b.system(wire::kOpenWrite, with_size("big.bin", 10000));
  ASSERT_EQ(writing[2], wire::kSuccess);
  EXPECT_EQ(b.status(wire::kOpenRead, name_field("big.bin")), wire::kFileIsBusy);
  EXPECT_EQ(sim::flash_free_bytes(b.brick.flash), free_at_start - 10000);  // reserved at the open
  // Asking for all that was free at the start must fail now that big.bin holds 10000 bytes of it.
  // The linear open reports the same shortage with its own status.
  EXPECT_EQ(b.status(wire::kOpenWrite, with_size("huge.bin", free_at_start)), wire::kNoSpace);
  EXPECT_EQ(b.status(wire::kOpenWriteLinear, with_size("huge.rxe", free_at_start)), wire::kNoLinearSpace);
  b.system(wire::kWrite, {writing[3], 1, 2, 3});
  EXPECT_EQ(b.status(wire::kClose, {writing[3]}), wire::kSuccess);
  EXPECT_EQ(sim::flash_free_bytes(b.brick.flash), free_at_start - 3);  // shrunk to what was written

  // GET DEVICE INFO reports the same free flash.
  const Bytes info = b.system(wire::kGetDeviceInfo);
  EXPECT_EQ(wire::get_u32(&info[29]), free_at_start - 3);

  // Sixteen handles, then no more.
  for (std::size_t i = 0; i < sim::kFlashHandles; ++i)
    ASSERT_EQ(b.status(wire::kOpenRead, name_field("Demo.rxe")), wire::kSuccess) << i;
  // That every open up to here was granted shows that the closes and the refused opens above kept
  // no handle. A search needs a handle too, so it is refused as well.
  EXPECT_EQ(b.status(wire::kOpenRead, name_field("Demo.rxe")), wire::kNoMoreHandles);
  EXPECT_EQ(b.status(wire::kFindFirst, name_field("*.*")), wire::kNoMoreHandles);
}

TEST(SimFlash, ReplyLengthsFollowTheDataCarried) {
  Brick b;
  const Bytes opened = b.system(wire::kOpenRead, name_field("Demo.rxe"));
  ASSERT_EQ(opened.size(), 8u);
  EXPECT_EQ(wire::get_u32(&opened[4]), 1024u);
  // The count is two bytes, low byte first. Six bytes come before the data, so 58 bytes make a
  // reply of 64 and the 5 below one of 11.
  const Bytes full = b.system(wire::kRead, {opened[3], 58, 0});
  EXPECT_EQ(full.size(), 64u);
  EXPECT_EQ(wire::get_u16(&full[4]), 58u);
  const Bytes part = b.system(wire::kRead, {opened[3], 5, 0});
  EXPECT_EQ(part.size(), 11u);
  EXPECT_EQ(b.brick.flash.files[0].data[58], part[6]);  // reading goes on where it stopped

  // The request is four bytes of module number, then offset and count in two each, low byte first.
  // Nine bytes lead the reply: 55 gives 64, 3 gives 12.
  const Bytes map = b.system(wire::kReadIoMap, {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 55, 0});
  EXPECT_EQ(map[2], wire::kSuccess);
  EXPECT_EQ(map.size(), 64u);
  const Bytes small = b.system(wire::kReadIoMap, {0x01, 0x00, 0x02, 0x00, 0x04, 0x00, 3, 0});
  EXPECT_EQ(small.size(), 12u);
  // Offset 0x8F is 143, so bytes 143 and 144 are asked for, which do not both lie inside the map.
  const Bytes outside = b.system(wire::kReadIoMap, {0x01, 0x00, 0x02, 0x00, 0x8F, 0x00, 2, 0});
  EXPECT_EQ(outside[2], wire::kOutOfBoundary);
  EXPECT_EQ(b.status(wire::kReadIoMap, {0x99, 0x00, 0x02, 0x00, 0x00, 0x00, 1, 0}), wire::kModuleNotFound);
  EXPECT_EQ(b.system(wire::kRequestFirstModule, name_field("Output.mod")).size(), 34u);
}

TEST(SimFlash, ProgramsAndSoundsMustBeOnTheBrick) {
  Brick b;
  EXPECT_EQ(b.send(wire::kDirectReply, wire::kStartProgram, name_field("Missing.rxe"))[2], wire::kRequestFailed);
  EXPECT_EQ(b.send(wire::kDirectReply, wire::kGetCurrentProgramName)[2], wire::kNoActiveProgram);
  EXPECT_EQ(b.send(wire::kDirectReply, wire::kStartProgram, name_field("Demo.rxe"))[2], wire::kSuccess);
  const Bytes running = b.send(wire::kDirectReply, wire::kGetCurrentProgramName);
  EXPECT_EQ(running[2], wire::kSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&running[3])), "Demo.rxe");
  EXPECT_EQ(b.send(wire::kDirectReply, wire::kStopProgram)[2], wire::kSuccess);
  EXPECT_EQ(b.send(wire::kDirectReply, wire::kGetCurrentProgramName)[2], wire::kNoActiveProgram);

  Bytes sound = {0};
  const Bytes missing = name_field("Missing.rso");
  sound.insert(sound.end(), missing.begin(), missing.end());
  EXPECT_EQ(b.send(wire::kDirectReply, wire::kPlaySoundFile, sound)[2], wire::kRequestFailed);
  // Starts again from the single leading byte; appending to the old bytes would leave Missing.rso
  // in front.
  sound = {0};
  const Bytes click = name_field("! Click.rso");
  sound.insert(sound.end(), click.begin(), click.end());
  EXPECT_EQ(b.send(wire::kDirectReply, wire::kPlaySoundFile, sound)[2], wire::kSuccess);
}

TEST(SimFlash, FreeFlashThroughTheLinkFollowsWrites) {
  testing_support::SimLink s;
  const double before = brick_free_flash_kb(s.link);
  const Bytes open = with_size("reserve.bin", 10240);
  Bytes telegram = {wire::kSystemReply, wire::kOpenWrite};
  telegram.insert(telegram.end(), open.begin(), open.end());
  // The open goes to the brick directly; only the free flash is asked for through the link. 10240
  // bytes are 10 KB of 1024, taken off at the open, so no write or close is needed.
  sim::sim_handle(s.brick, telegram.data(), telegram.size());
  EXPECT_DOUBLE_EQ(brick_free_flash_kb(s.link), before - 10.0);
}
