// A connection for the length of a test: initialised at the start and closed
// at the end, also when a failed assertion returns early.
#pragma once

#include "link/brick_connection.h"

namespace testing_support {

struct ScopedLink {
  BrickConnection link;
  ScopedLink() { link_init(link); }
  ~ScopedLink() { link_close(link); }
  ScopedLink(const ScopedLink&) = delete;
  ScopedLink& operator=(const ScopedLink&) = delete;
};

}  // namespace testing_support
