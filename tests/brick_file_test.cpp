/*
 * Runs the BrickFile functions against a simulated brick and compares result codes, handle flags
 * and the bytes that reach the driver. The usual path is file_create to fill a handle, file_open
 * to set its mode and flags, the transfers, then file_destroy with the same link. One table covers
 * the result codes, each case on a fresh SimLink; the later tests look at messages, flags, sizes
 * and a connection closed under an open handle. Tests that count messages call forget() after the
 * setup, so that only the calls under test are left in the list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/brick_file.h"
#include "support/sim_link.h"

using testing_support::SimLink;

namespace {

// A handle on a file of the brick's own, opened in a mode (or left closed).
BrickFile make_file(SimLink& s, const char* name, int mode = -1, int32_t size = 0) {
  // The checks here are EXPECT because ASSERT only compiles in a function returning void. A failed
  // setup step is therefore recorded and the handle still goes back to the caller. The default
  // mode -1 skips the open, which leaves a created but closed handle.
  BrickFile file;
  EXPECT_EQ(file_create(s.link, name, file), 0);
  if (mode >= 0) {
    EXPECT_EQ(file_open(file, static_cast<uint32_t>(mode), size), 0);
  }
  return file;
}

// One row of the result table: run prepares the handle it is given and returns the code of the
// call under test, and what labels a failure.
struct CodeCase {
  const char* what;
  std::function<int(SimLink&, BrickFile&)> run;  // the handle is destroyed afterwards
  int expected;
};

}  // namespace

TEST(BrickFile, EveryResultCode) {
  // The lambdas capture this buffer by reference, so it has to outlive the table. Its 128 bytes
  // cover the largest count used with it, 100.
  uint8_t buffer[128] = {};
  // The codes tell the causes apart. An empty handle gives -5 for open, read, write and remove,
  // but 0 for close. A handle never opened gives -8, while one opened and then closed gives the
  // transfer's own failure, -9 for read and -10 for write. A negative count gives -9 when reading
  // but -12 when writing.
  const std::vector<CodeCase> cases = {
      {"open for reading", [](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe"); return file_open(f, 0, 0); }, 0},
      {"open mode 5", [](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe"); return file_open(f, 5, 0); }, -1},
      {"open mode -1 as unsigned",
       [](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe"); return file_open(f, static_cast<uint32_t>(-1), 0); }, -1},
      {"open an empty handle", [](SimLink&, BrickFile& f) { return file_open(f, 0, 0); }, -5},
      {"open a missing file", [](SimLink& s, BrickFile& f) { f = make_file(s, "Missing.txt"); return file_open(f, 0, 0); }, -6},
      {"open for writing an existing name",
       [](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe"); return file_open(f, 1, 10); }, -6},
      {"read a whole file", [&](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe", 0); return file_read(f, buffer, 100); }, 0},
      {"read an empty handle", [&](SimLink&, BrickFile& f) { return file_read(f, buffer, 1); }, -5},
      {"read a closed handle", [&](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe"); return file_read(f, buffer, 1); }, -8},
      {"read past the end",
       [](SimLink& s, BrickFile& f) {
         f = make_file(s, "Readings.rdt", 0);
         // This case needs its own storage: 4096 bytes are asked for, far more than the shared
         // buffer holds.
         std::vector<uint8_t> big(4096);
         return file_read(f, big.data(), 4096);
       }, -9},
      {"read after close reaches the driver",
       [&](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe", 0); file_close(f); return file_read(f, buffer, 1); }, -9},
      {"read a negative count",
       [&](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe", 0); return file_read(f, buffer, -1); }, -9},
      {"write", [&](SimLink& s, BrickFile& f) { f = make_file(s, "New.txt", 1, 10); return file_write(f, buffer, 10); }, 0},
      {"write an empty handle", [&](SimLink&, BrickFile& f) { return file_write(f, buffer, 1); }, -5},
      {"write a file open for reading",
       [&](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe", 0); return file_write(f, buffer, 1); }, -7},
      {"write a closed handle", [&](SimLink& s, BrickFile& f) { f = make_file(s, "New.txt"); return file_write(f, buffer, 1); }, -8},
      {"write past the declared size",
       [&](SimLink& s, BrickFile& f) { f = make_file(s, "New.txt", 1, 10); return file_write(f, buffer, 11); }, -10},
      {"write after close reaches the driver",
       [&](SimLink& s, BrickFile& f) { f = make_file(s, "New.txt", 1, 10); file_close(f); return file_write(f, buffer, 1); }, -10},
      {"write a negative count",
       [&](SimLink& s, BrickFile& f) { f = make_file(s, "New.txt", 1, 10); return file_write(f, buffer, -1); }, -12},
      {"close an empty handle", [](SimLink&, BrickFile& f) { return file_close(f); }, 0},
      {"close a closed file", [](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe"); return file_close(f); }, 0},
      {"remove", [](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe"); return file_remove(f); }, 0},
      {"remove an empty handle", [](SimLink&, BrickFile& f) { return file_remove(f); }, -5},
      {"remove a missing file", [](SimLink& s, BrickFile& f) { f = make_file(s, "Missing.txt"); return file_remove(f); }, -2},
      {"remove an open file", [](SimLink& s, BrickFile& f) { f = make_file(s, "Demo.rxe", 0); return file_remove(f); }, -2},
      {"create", [](SimLink& s, BrickFile& f) { return file_create(s.link, "Any.txt", f); }, 0},
      {"create a name too long for the brick",
       [](SimLink& s, BrickFile& f) { return file_create(s.link, "TwentyCharacters.txt", f); }, -2},
      {"create with a wildcard", [](SimLink& s, BrickFile& f) { return file_create(s.link, "*.rxe", f); }, -2},
      {"create without a device",
       [](SimLink& s, BrickFile& f) { link_close(s.link); return file_create(s.link, "Demo.rxe", f); }, -2},
  };
  for (const CodeCase& c : cases) {
    // Cases change the brick: one removes Demo.rxe, others create New.txt or close the link. A new
    // SimLink for each keeps the rows independent of their order.
    SimLink s;
    BrickFile file = file_init();
    EXPECT_EQ(c.run(s, file), c.expected) << c.what;
    // Runs for failed and empty handles too, so the check below also shows that no error path
    // leaves a brick handle taken.
    file_destroy(s.link, file);
    EXPECT_TRUE(s.all_brick_handles_free()) << c.what;
  }
}

TEST(BrickFile, OpenModesPickTheirCommandAndSetTheFlags) {
  struct ModeCase {
    uint32_t mode;
    const char* name;
    uint8_t opcode;
    bool writable;
  };
  const ModeCase cases[] = {
      {0, "Demo.rxe", wire::kOpenRead, false},      {1, "a.txt", wire::kOpenWrite, true},
      {2, "Readings.rdt", wire::kOpenAppendData, true}, {3, "b.rdt", wire::kOpenWriteData, true},
      {4, "c.rxe", wire::kOpenWriteLinear, true},
  };
  for (const ModeCase& c : cases) {
    SimLink s;
    BrickFile file = make_file(s, c.name);
    // Drops what file_create sent, so the open has to be the one message counted below.
    s.forget();
    // The size 40 is passed in every mode, so its absence from a message is the mode's doing and
    // not the caller's.
    ASSERT_EQ(file_open(file, c.mode, 40), 0) << c.mode;
    EXPECT_TRUE(file.is_open);
    EXPECT_EQ(file.is_writable, c.writable) << c.mode;
    ASSERT_EQ(s.script->sent.size(), 1u);
    // The message is two leading bytes, a 20-byte name field from byte 2 and, for some modes, a
    // four-byte size from byte 22. That makes 2 + 20 = 22 bytes without the size and 26 with it.
    const std::vector<uint8_t>& sent = s.script->sent[0];
    EXPECT_EQ(sent[0], wire::kSystemReply);
    EXPECT_EQ(sent[1], c.opcode);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[2])), c.name);
    // The size travels only with the modes that declare one.
    const bool sized = c.mode == 1 || c.mode == 3 || c.mode == 4;
    EXPECT_EQ(sent.size(), sized ? 26u : 22u) << c.mode;
    // Without a size the message ends at byte 21, so reading from byte 22 would run past it.
    if (sized) {
      EXPECT_EQ(wire::get_u32(&sent[22]), 40u);
    }
    file_destroy(s.link, file);
  }
}

TEST(BrickFile, FlagsAfterRejectedAndFailedOpens) {
  SimLink s;
  BrickFile file = make_file(s, "Demo.rxe", 0);
  s.forget();
  // A bad mode is refused before the handle is touched, so the earlier open for reading stays in
  // force.
  EXPECT_EQ(file_open(file, 5, 0), -1);
  EXPECT_TRUE(file.is_open);
  EXPECT_TRUE(s.script->sent.empty());  // the driver is not asked
  // Writing an existing name fails: the handle is neither open nor writable.
  EXPECT_EQ(file_open(file, 1, 10), -6);
  EXPECT_FALSE(file.is_open);
  EXPECT_FALSE(file.is_writable);
  file_destroy(s.link, file);
  EXPECT_TRUE(s.all_brick_handles_free());
}

TEST(BrickFile, ChecksThatNeedNoDriverCallMakeNone) {
  SimLink s;
  uint8_t bytes[4] = {};
  BrickFile reading = make_file(s, "Demo.rxe", 0);
  // Opened for writing with room for 4 bytes, so the -12 below comes from the negative count and
  // not from the mode or the size.
  BrickFile writing = make_file(s, "New.txt", 1, 4);
  s.forget();
  EXPECT_EQ(file_write(reading, bytes, 1), -7);
  EXPECT_EQ(file_write(writing, bytes, -1), -12);
  BrickFile empty = file_init();
  EXPECT_EQ(file_close(empty), 0);
  EXPECT_TRUE(s.script->sent.empty());
  // Destroyed only after the check for silence, since closing open files may itself send messages.
  file_destroy(s.link, reading);
  file_destroy(s.link, writing);
}

TEST(BrickFile, HandleKnowsNameAndSizes) {
  SimLink s;
  BrickFile file = make_file(s, "Demo.rxe");
  EXPECT_EQ(file.name, "Demo.rxe");
  EXPECT_EQ(file.size, 1024);
  EXPECT_FALSE(file.is_open);
  BrickFile missing = make_file(s, "Missing.txt");
  // Validity is about the handle, not the file: creating one for a name the brick lacks succeeds,
  // and the size -1 marks the absence.
  EXPECT_TRUE(file_is_valid(missing));
  EXPECT_EQ(missing.size, -1);  // the brick does not know it yet

  // Starting from a filled copy shows that a failed create empties the handle instead of leaving
  // the old contents. The original stays usable and is destroyed below.
  BrickFile failed = file;
  EXPECT_EQ(file_create(s.link, "much-too-long-name.txt", failed), -2);
  EXPECT_FALSE(file_is_valid(failed));
  EXPECT_TRUE(failed.name.empty());

  // Destroying empties the handle it was given.
  file_destroy(s.link, file);
  EXPECT_FALSE(file_is_valid(file));
  file_destroy(s.link, missing);
}

TEST(BrickFile, HandlesOutliveAClosedConnectionSafely) {
  SimLink s;
  BrickFile file = make_file(s, "Log.txt", 1, 100);
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(file_write(file, bytes, 8), 0);
  link_close(s.link);
  // The device closed the brick handle as it went; the object now refuses work.
  EXPECT_TRUE(s.all_brick_handles_free());
  // The same eight bytes were accepted before the link closed. The answer is now the write failure
  // -10, not the -8 of a handle never opened.
  EXPECT_EQ(file_write(file, bytes, 8), -10);
  EXPECT_EQ(file_read(file, bytes, 8), -9);
  EXPECT_EQ(file_remove(file), -2);
  EXPECT_EQ(file_open(file, 0, 0), -6);
  EXPECT_EQ(file_close(file), 0);
  file_destroy(s.link, file);  // still frees the object
  EXPECT_FALSE(file_is_valid(file));
}
