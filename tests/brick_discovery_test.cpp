#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/brick_discovery.h"
#include "link/brick_info.h"
#include "support/scoped_link.h"

namespace {

// The bricks a search finds: in-process simulated ones, in list order.
void use_bricks(const char* list) { setenv("TARVIK_BRICKS", list, 1); }

}  // namespace

TEST(BrickDiscovery, SecondFieldOfResourceNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"SIM::alpha::0", "alpha"}, {"USB:NXT:0016530001", "NXT"}, {"::lead::second::x", "second"},
      {"BT::::beta:::1", "beta"}, {"lonely", "lonely"},           {"only::", "only::"},
      {"", ""},
  };
  for (const auto& [name, field] : cases) EXPECT_EQ(resource_name_second_field(name), field) << name;
}

TEST(BrickDiscovery, ListingAppendsEveryBrickAfterWhatTheListHeld) {
  use_bricks("sim:alpha sim:beta");
  std::vector<std::string> names = {"kept"};
  link_list_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "alpha", "beta"}));
  link_list_names(names);  // equal entries are all kept
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(list_search, nullptr);
}

TEST(BrickDiscovery, ListingWithoutBricksAppendsNothing) {
  use_bricks("");
  std::vector<std::string> names = {"kept"};
  link_list_names(names);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  EXPECT_TRUE(status_fatal(list_status));
}

TEST(BrickDiscovery, OpenMatchingPicksTheFirstBrickWhoseNameHoldsTheText) {
  use_bricks("sim:alpha sim:beta");
  struct Case {
    const char* text;
    const char* brick;
  };
  // The whole resource name is searched, the location after the name too.
  const Case cases[] = {{"beta", "beta"}, {"", "alpha"}, {"alp", "alpha"}, {"::1", "beta"}, {"SIM", "alpha"}};
  for (const Case& c : cases) {
    testing_support::ScopedLink scoped_link;
    BrickConnection& link = scoped_link.link;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(link_open_matching(link, c.text)) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(link.iterator, nullptr);
    EXPECT_EQ(brick_name(link), c.brick) << c.text;
  }
}

TEST(BrickDiscovery, NoMatchPrintsOneLineAndKeepsTheDevice) {
  use_bricks("sim:alpha sim:beta");
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_matching(link, "alpha"));
  DriverDevice* held = link.device;
  for (const char* text : {"gamma", "Beta"}) {  // letter case counts
    testing::internal::CaptureStdout();
    EXPECT_FALSE(link_open_matching(link, text));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("\"") + text + "\""), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(link.device, held);
  }
  // A match replaces the device the connection held (released, not leaked).
  ASSERT_TRUE(link_open_matching(link, "beta"));
  EXPECT_EQ(brick_name(link), "beta");
}

TEST(BrickDiscovery, OpenMatchingWithoutBricksFailsSilently) {
  use_bricks("");
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(link_open_matching(link, ""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(link.device, nullptr);
}
