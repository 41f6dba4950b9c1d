/*
 * Checks how bricks are listed and opened by name, using a brick list of simulated bricks in the
 * settings. A listing appends names to the caller's vector and reports through a status, while
 * opening leaves the device and the status in the connection. The connection finds its bricks
 * through the context it points to, so that must be set before opening.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/brick_discovery.h"
#include "link/brick_info.h"
#include "support/test_context.h"

namespace {

// A connection through a context whose brick list is bricks.
struct Listed {
  // Declared before link, so it is destroyed after it and the pointer in link stays valid to the
  // end.
  testing_support::TestContext context;
  BrickConnection link;
  explicit Listed(const char* bricks) : context(testing_support::brick_list_settings(bricks)) {
    link_init(link);
    link.context = &context.context();
  }
  ~Listed() { link_close(link); }
};

}  // namespace

TEST(BrickDiscovery, SecondFieldOfResourceNames) {
  // A run of colons counts as one separator and a leading run is skipped: "BT::::beta:::1" gives
  // beta. Without a second field the whole text comes back, colons included, as for "only::".
  const std::pair<const char*, const char*> cases[] = {
      {"SIM::alpha::0", "alpha"}, {"USB:NXT:0016530001", "NXT"}, {"::lead::second::x", "second"},
      {"BT::::beta:::1", "beta"}, {"lonely", "lonely"},           {"only::", "only::"},
      {"", ""},
  };
  for (const auto& [name, field] : cases) EXPECT_EQ(resource_name_second_field(name), field) << name;
}

TEST(BrickDiscovery, ListingAppendsEveryBrickAfterWhatTheListHeld) {
  testing_support::TestContext context(testing_support::brick_list_settings("sim:alpha sim:beta"));
  std::vector<std::string> names = {"kept"};
  DriverStatus status;
  link_list_names(context, names, status);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "alpha", "beta"}));
  link_list_names(context, names, status);  // equal entries are all kept
  // The three names held so far plus alpha and beta once more.
  EXPECT_EQ(names.size(), 5u);
  EXPECT_TRUE(status_ok(status));
}

TEST(BrickDiscovery, ListingWithoutBricksAppendsNothing) {
  testing_support::TestContext context(testing_support::brick_list_settings(""));
  std::vector<std::string> names = {"kept"};
  DriverStatus status;
  link_list_names(context, names, status);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  EXPECT_EQ(status.code, brickdrv::kNoBrickFound);
}

// The brick's name or the whole resource name, never a part of either, and
// letter case counts.
TEST(BrickDiscovery, OpenMatchingTakesTheBrickOfExactlyThatName) {
  struct Case {
    const char* text;
    const char* brick;  // null: no brick opens
  };
  // An empty text takes the first brick of the list. "SIM::beta" is only part of the resource name
  // "SIM::beta::1" and opens nothing.
  const Case cases[] = {{"beta", "beta"},  {"", "alpha"},         {"SIM::beta::1", "beta"},
                        {"alp", nullptr},  {"::1", nullptr},      {"SIM", nullptr},
                        {"Beta", nullptr}, {"SIM::beta", nullptr}, {"gamma", nullptr}};
  for (const Case& c : cases) {
    // A new connection for each case, so no device or status carries over.
    Listed listed("sim:alpha sim:beta");
    EXPECT_EQ(link_open_matching(listed.link, c.text), c.brick != nullptr) << c.text;
    if (c.brick) EXPECT_EQ(brick_name(listed.link), c.brick) << c.text;
    else EXPECT_EQ(listed.link.status.code, brickdrv::kNoBrickFound) << c.text;
    EXPECT_EQ(listed.context.said(), "") << c.text;
  }
}

TEST(BrickDiscovery, AMatchReplacesTheDeviceTheConnectionHeld) {
  Listed listed("sim:alpha sim:beta");
  ASSERT_TRUE(link_open_matching(listed.link, "alpha"));
  ASSERT_TRUE(link_open_matching(listed.link, "beta"));
  EXPECT_EQ(brick_name(listed.link), "beta");
}

TEST(BrickDiscovery, OpenWithoutAContextFindsNothing) {
  BrickConnection link;
  // No context is set, so even the empty text, which otherwise takes the first brick, has nothing
  // to search.
  link_init(link);
  EXPECT_FALSE(link_open_matching(link, ""));
  EXPECT_EQ(link.status.code, brickdrv::kNoDevice);
  EXPECT_EQ(link.device, nullptr);
}
