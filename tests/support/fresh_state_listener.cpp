// Every test of this program starts with a state folder of its own (see
// fresh_state_home.h), set before the test's body and any program it runs.
#include <gtest/gtest.h>

#include "support/fresh_state_home.h"

namespace {

class FreshStateHome : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testing_support::use_fresh_state_home(); }
};

const bool listening = [] {
  testing_support::use_fresh_state_home();  // for what runs before the first test
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStateHome);
  return true;
}();

}  // namespace
