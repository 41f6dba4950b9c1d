// The udev rule file, read line by line as udev reads it: a line systemd
// refuses (an unknown group, a malformed key) gives the user no access at
// all, so each line must stand on its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kRules = std::string(TARVIK_SOURCE_DIR) + "/packaging/70-tarvik.rules";

struct Pair {
  std::string key;  // with its {attribute}
  std::string op;
  std::string value;
};

// The rule lines (comments and blank lines left out), each as its pairs;
// a line that does not read as pairs fails the test.
std::vector<std::vector<Pair>> rule_lines() {
  std::ifstream in(kRules);
  EXPECT_TRUE(in) << kRules;
  std::vector<std::vector<Pair>> lines;
  const std::regex pair(R"(\s*([A-Z_]+(\{[A-Za-z_]+\})?)\s*(==|!=|\+=|-=|:=|=)\s*\"([^\"]*)\"\s*(,|$))");
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::vector<Pair> pairs;
    auto at = line.cbegin();
    std::smatch match;
    while (at != line.cend() && std::regex_search(at, line.cend(), match, pair, std::regex_constants::match_continuous)) {
      pairs.push_back({match[1], match[3], match[4]});
      at = match[0].second;
    }
    EXPECT_TRUE(at == line.cend()) << "not a rule line: " << line;
    lines.push_back(pairs);
  }
  return lines;
}

std::map<std::string, std::string> values(const std::vector<Pair>& line) {
  std::map<std::string, std::string> by_key;
  for (const Pair& p : line) by_key[p.key + p.op] = p.value;
  return by_key;
}

TEST(UdevRules, EachLineReadsAsKnownKeysAndNoneNamesAGroup) {
  const std::set<std::string> known{"SUBSYSTEM", "ENV{DEVTYPE}", "ATTR{idVendor}", "ATTR{idProduct}",
                                    "ATTRS{idVendor}", "ATTRS{idProduct}", "TAG", "ENV{ID_MM_DEVICE_IGNORE}"};
  const auto lines = rule_lines();
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    for (const Pair& p : line) {
      EXPECT_TRUE(known.count(p.key)) << "unexpected key " << p.key;
      EXPECT_NE(p.key, "GROUP");
      EXPECT_NE(p.key, "OWNER");
    }
  }
}

TEST(UdevRules, TheBrickAndABrickWaitingForFirmwareGetTheSeatUserAndModemManagerLeavesTheLatterAlone) {
  std::set<std::pair<std::string, std::string>> granted;
  bool firmware_tty = false;
  for (const auto& line : rule_lines()) {
    auto v = values(line);
    const std::string vendor = v.count("ATTR{idVendor}==") ? v["ATTR{idVendor}=="] : v["ATTRS{idVendor}=="];
    const std::string product = v.count("ATTR{idProduct}==") ? v["ATTR{idProduct}=="] : v["ATTRS{idProduct}=="];
    ASSERT_FALSE(vendor.empty() || product.empty()) << "a line for every device";
    if (v["TAG+="] == "uaccess") granted.insert({vendor, product});
    if (vendor == "03eb") {
      EXPECT_EQ(product, "6124");
      EXPECT_EQ(v["ENV{ID_MM_DEVICE_IGNORE}="], "1");
      firmware_tty = firmware_tty || v["SUBSYSTEM=="] == "tty";
    }
  }
  EXPECT_TRUE(granted.count({"0694", "0002"}));
  EXPECT_TRUE(granted.count({"03eb", "6124"}));
  EXPECT_TRUE(firmware_tty) << "the serial port itself is marked for ModemManager too";
}

// udevadm verify (systemd 253 and later) where the machine has it.
TEST(UdevRules, UdevadmVerifiesTheFile) {
  if (std::system("udevadm verify --help >/dev/null 2>&1") != 0) GTEST_SKIP() << "no udevadm verify here";
  EXPECT_EQ(std::system(("udevadm verify --no-style '" + kRules + "'").c_str()), 0);
}

}  // namespace
