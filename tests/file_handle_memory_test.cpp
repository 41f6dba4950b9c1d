#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>

#include "files/brick_file_iterator.h"
#include "support/sim_link.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using testing_support::SimLink;

namespace {

std::size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The test's own records of the traffic grow with every telegram; they are
// not what is measured.
void drop_traffic_records(SimLink& s) {
  s.script->sent = {};
  s.brick.log = {};
}

void cycle(SimLink& s) {
  BrickFile file;
  ASSERT_EQ(file_create(s.link, "Demo.rxe", file), 0);
  ASSERT_EQ(file_open(file, 0, 0), 0);
  ASSERT_EQ(file_close(file), 0);
  file_destroy(s.link, file);
  BrickFileIterator it;
  ASSERT_EQ(iter_create_files(s.link, "*.*", it), 0);
  ASSERT_EQ(iter_advance(it), 0);
  ASSERT_TRUE(iter_name(it).has_value());
  iter_destroy_files(s.link, it);
}

}  // namespace

TEST(FileHandleMemory, TenThousandHandlesAndSearchesLeaveNothingBehind) {
  SimLink s;
  // Let every pool reach its working size; the sanitizer's allocator takes a
  // few thousand cycles to settle.
  for (int i = 0; i < 2000; ++i) cycle(s);
  drop_traffic_records(s);
  const std::size_t before = allocated_bytes();
  for (int i = 0; i < 10000; ++i) {
    cycle(s);
    if (i % 500 == 0) drop_traffic_records(s);
  }
  drop_traffic_records(s);
  const std::size_t after = allocated_bytes();
  // One leaked object per cycle would be hundreds of kilobytes.
  EXPECT_LT(after, before + 16 * 1024) << "before " << before << " after " << after;
  EXPECT_TRUE(s.all_brick_handles_free());
}
