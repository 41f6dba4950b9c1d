// A connection for the length of a test: initialised at the start and closed
// at the end, also when a failed assertion returns early. It opens through a
// context of its own, made from the environment as the test has set it.
#pragma once

#include "link/brick_connection.h"
#include "support/test_context.h"

namespace testing_support {

struct ScopedLink {
  TestContext context;
  BrickConnection link;
  ScopedLink() {
    link_init(link);
    link.context = &context.context();
  }
  ~ScopedLink() { link_close(link); }
  ScopedLink(const ScopedLink&) = delete;
  ScopedLink& operator=(const ScopedLink&) = delete;
};

}  // namespace testing_support
