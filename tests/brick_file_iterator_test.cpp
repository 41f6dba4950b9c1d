/*
 * Runs searches for files on a simulated brick and checks their results and their use of the
 * brick's handles. A create places the iterator on the first match, the queries read that file,
 * and iter_advance() moves on until it fails. A search takes up a handle on the brick, so each one
 * has to be destroyed, or its connection closed; the tests check that the handles are free again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/brick_file_iterator.h"
#include "support/sim_link.h"

using testing_support::SimLink;

// The table separates the failures: -1 is a query past the end, -2 a create that gave no search,
// -3 an empty handle, -4 no further file and -5 an unknown type.
TEST(BrickFileIterator, EveryResultCode) {
  struct CodeCase {
    const char* what;
    std::function<int(SimLink&, BrickFileIterator&)> run;
    int expected;
  };
  const std::vector<CodeCase> cases = {
      {"create", [](SimLink& s, BrickFileIterator& it) { return iter_create_files(s.link, "*.*", it); }, 0},
      {"create for a pattern nothing matches",
       [](SimLink& s, BrickFileIterator& it) { return iter_create_files(s.link, "*.ric", it); }, -2},
      {"create for a pattern the brick refuses",
       [](SimLink& s, BrickFileIterator& it) { return iter_create_files(s.link, "noextension", it); }, -2},
      {"create without a device",
       [](SimLink& s, BrickFileIterator& it) { link_close(s.link); return iter_create_files(s.link, "*.*", it); }, -2},
      {"create by type 4", [](SimLink& s, BrickFileIterator& it) { return iter_create_files_by_type(s.link, 4, it); }, 0},
      {"create by type 3 (no pictures)",
       [](SimLink& s, BrickFileIterator& it) { return iter_create_files_by_type(s.link, 3, it); }, -2},
      {"create by type 5", [](SimLink& s, BrickFileIterator& it) { return iter_create_files_by_type(s.link, 5, it); }, -5},
      {"size", [](SimLink& s, BrickFileIterator& it) { iter_create_files(s.link, "Demo.rxe", it); return iter_size(it); }, 1024},
      {"size of an empty handle", [](SimLink&, BrickFileIterator& it) { return iter_size(it); }, -3},
      {"size past the end",
       [](SimLink& s, BrickFileIterator& it) { iter_create_files(s.link, "Demo.rxe", it); iter_advance(it); return iter_size(it); }, -1},
      {"file of an empty handle",
       [](SimLink&, BrickFileIterator& it) { BrickFile f; return iter_file(it, f); }, -3},
      {"file past the end",
       [](SimLink& s, BrickFileIterator& it) {
         iter_create_files(s.link, "Demo.rxe", it);
         iter_advance(it);
         BrickFile f;
         return iter_file(it, f);
       }, -1},
      {"advance", [](SimLink& s, BrickFileIterator& it) { iter_create_files(s.link, "*.*", it); return iter_advance(it); }, 0},
      {"advance an empty handle", [](SimLink&, BrickFileIterator& it) { return iter_advance(it); }, -3},
      {"advance past the last file",
       [](SimLink& s, BrickFileIterator& it) { iter_create_files(s.link, "*.rso", it); return iter_advance(it); }, -4},
      {"advance again after the end",
       [](SimLink& s, BrickFileIterator& it) { iter_create_files(s.link, "*.rso", it); iter_advance(it); return iter_advance(it); }, -4},
  };
  for (const CodeCase& c : cases) {
    // A new brick and an empty iterator for each case, so the order of the table does not matter.
    SimLink s;
    BrickFileIterator it;
    EXPECT_EQ(c.run(s, it), c.expected) << c.what;
    // Runs after failed creates, empty handles and a closed link too. Destroying must cope with
    // each of these and leave no handle taken.
    iter_destroy_files(s.link, it);
    EXPECT_TRUE(s.all_brick_handles_free()) << c.what;
  }
}

TEST(BrickFileIterator, FixedPatternsAndFailedCreates) {
  SimLink s;
  BrickFileIterator it;
  ASSERT_EQ(iter_create_files_by_type(s.link, 1, it), 0);
  // The pattern starts after the two command bytes. It is read as a C string, so this counts on
  // the terminating zero being in the message.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s.script->sent.back()[2])), "*.rxe");
  EXPECT_EQ(iter_name(it), "Demo.rxe");
  const BrickFileIterator before = it;
  s.forget();
  // The type is checked before anything else happens: nothing is sent and the running search stays
  // in the variable, unlike a create that fails on the brick.
  EXPECT_EQ(iter_create_files_by_type(s.link, 5, it), -5);
  EXPECT_EQ(it.driver_iterator, before.driver_iterator);  // untouched
  EXPECT_TRUE(s.script->sent.empty());
  iter_destroy_files(s.link, it);
  EXPECT_FALSE(iter_is_valid(it));

  // A failed create leaves an empty handle in the caller's variable.
  ASSERT_EQ(iter_create_files(s.link, "*.rxe", it), 0);
  // The failed create below overwrites the variable, so this copy is what the first search is
  // released through afterwards.
  BrickFileIterator kept = it;
  EXPECT_EQ(iter_create_files(s.link, "*.ric", it), -2);
  EXPECT_FALSE(iter_is_valid(it));
  iter_destroy_files(s.link, kept);

  // Every query of an empty handle, and destroying it, stays off the wire.
  s.forget();
  EXPECT_EQ(iter_name(it), std::nullopt);
  iter_destroy_files(s.link, it);
  EXPECT_TRUE(s.script->sent.empty());
}

TEST(BrickFileIterator, FileFromASearchOutlivesIt) {
  SimLink s;
  BrickFileIterator it;
  ASSERT_EQ(iter_create_files(s.link, "Readings.*", it), 0);
  BrickFile file;
  ASSERT_EQ(iter_file(it, file), 0);
  // The search is destroyed first. The file found through it must keep its name and size and still
  // be able to open and read.
  iter_destroy_files(s.link, it);
  EXPECT_EQ(file.name, "Readings.rdt");
  EXPECT_EQ(file.size, 20);
  EXPECT_FALSE(file.is_open);
  ASSERT_EQ(file_open(file, 0, 0), 0);
  uint8_t bytes[20] = {};
  ASSERT_EQ(file_read(file, bytes, 20), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "light");

  // Past the end the caller's file is left alone.
  ASSERT_EQ(iter_create_files(s.link, "Readings.rdt", it), 0);
  // Only one file matches, so the first advance already moves past the end.
  ASSERT_EQ(iter_advance(it), -4);
  BrickFile untouched = file;
  EXPECT_EQ(iter_file(it, untouched), -1);
  EXPECT_EQ(untouched.driver_file, file.driver_file);
  EXPECT_EQ(iter_name(it), std::nullopt);
  iter_destroy_files(s.link, it);
  file_destroy(s.link, file);
  EXPECT_TRUE(s.all_brick_handles_free());
}

TEST(BrickFileIterator, FullSearchListsEveryFileOnce) {
  SimLink s;
  std::set<std::string> written;
  for (int i = 0; i < 20; ++i) {  // more files than the brick has handles
    // Odd numbers get .rdt and even ones .txt, ten of each.
    const std::string name = "file" + std::to_string(i) + (i % 2 ? ".rdt" : ".txt");
    BrickFile file;
    ASSERT_EQ(file_create(s.link, name.c_str(), file), 0);
    ASSERT_EQ(file_open(file, i % 2 ? 3 : 1, 4), 0);
    ASSERT_EQ(file_write(file, reinterpret_cast<const uint8_t*>("abcd"), 4), 0);
    // Done in each turn: with more files than handles, keeping them would run out before the loop
    // ends.
    file_destroy(s.link, file);
    written.insert(name);
  }
  std::vector<std::string> listed;
  BrickFileIterator it;
  ASSERT_EQ(iter_create_files(s.link, "*.*", it), 0);
  // The create already stands on the first file, so the body runs before the first advance; a
  // plain while loop would miss that file.
  do {
    listed.push_back(iter_name(it).value_or("?"));
    EXPECT_GE(iter_size(it), 4) << listed.back();
  } while (iter_advance(it) == 0);
  iter_destroy_files(s.link, it);

  std::set<std::string> expected = written;
  // Adds the files the simulated brick came with. The written ones are in flash too, and the set
  // absorbs them.
  for (const sim::SimFile& f : s.brick.flash.files) expected.insert(f.name);
  // Comparing the sizes catches a file listed twice, which the comparison of sets after it would
  // hide.
  EXPECT_EQ(listed.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
  // The 20 files written here and the 4 that were there before.
  EXPECT_EQ(s.brick.flash.files.size(), 24u);

  // "name.*" and "*.ext" pick their own.
  ASSERT_EQ(iter_create_files_by_type(s.link, 4, it), 0);
  int data_files = 0;
  do {
    const std::string name = iter_name(it).value_or("");
    EXPECT_EQ(name.substr(name.size() - 4), ".rdt");
    ++data_files;
  } while (iter_advance(it) == 0);
  iter_destroy_files(s.link, it);
  // The ten odd-numbered files and Readings.rdt, which the brick already had.
  EXPECT_EQ(data_files, 11);
  EXPECT_TRUE(s.all_brick_handles_free());
}

// Closing the link frees the search on the brick while the caller still holds the iterator. It
// then answers as if past its end, with -1 and -4 and not the -3 of an empty handle, until it is
// destroyed.
TEST(BrickFileIterator, SearchOutlivesAClosedConnectionSafely) {
  SimLink s;
  BrickFileIterator it;
  ASSERT_EQ(iter_create_files(s.link, "*.*", it), 0);
  link_close(s.link);
  EXPECT_TRUE(s.all_brick_handles_free());
  EXPECT_EQ(iter_name(it), std::nullopt);
  EXPECT_EQ(iter_size(it), -1);
  EXPECT_EQ(iter_advance(it), -4);
  iter_destroy_files(s.link, it);
  EXPECT_FALSE(iter_is_valid(it));
}
