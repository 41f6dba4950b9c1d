// The layers run one way: every include line of every source folder names a
// folder its layer may use. The build enforces the same graph through each
// library's include root; this test says which line broke it, and catches a
// new folder that has no place in the graph yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each layer and the layers it may include directly (docs/architecture.md).
const std::map<std::string, std::set<std::string>>& layer_graph() {
  static const std::map<std::string, std::set<std::string>> graph{
      {"protocol", {}},
      {"http", {"protocol"}},
      {"pages", {}},
      {"sim", {"protocol", "http", "pages"}},
      {"driver", {"protocol"}},
      {"sim_medium", {"driver", "sim"}},
      {"link", {"driver"}},
      {"commands", {"link"}},
      {"files", {"link"}},
      {"session", {"link"}},
      {"interpreter", {"session", "commands", "files"}},
      {"console", {"interpreter"}},
      {"server", {"tarvik", "http", "pages"}},
      {"tools", {"tarvik", "protocol", "server"}},
      {"apps", {"console", "tools", "sim_medium"}},
      {"tarvik", {"commands", "files", "link", "driver", "sim_medium"}},
      {"examples", {"tarvik"}},
      {"python", {"tarvik"}},
  };
  return graph;
}

// Folders that are no layer: they may include any layer.
const std::set<std::string> kOutsideLayers{"tests", "bench", "fuzz", "docs", "scripts", "packaging"};

// The folders a layer may include: itself and all it reaches downwards.
std::set<std::string> reachable(const std::string& layer) {
  std::set<std::string> seen{layer};
  std::vector<std::string> todo{layer};
  while (!todo.empty()) {
    const std::string at = todo.back();
    todo.pop_back();
    for (const std::string& below : layer_graph().at(at))
      if (seen.insert(below).second) todo.push_back(below);
  }
  return seen;
}

// The folder part of each `#include "folder/file"` line of the text.
std::vector<std::pair<int, std::string>> included_folders(std::istream& text) {
  std::vector<std::pair<int, std::string>> found;
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    const auto hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line.compare(hash, 1, "#") != 0) continue;
    const auto word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
    const auto open = line.find('"', word);
    if (open == std::string::npos) continue;  // <system> headers
    const auto slash = line.find('/', open);
    const auto close = line.find('"', open + 1);
    if (slash == std::string::npos || close == std::string::npos || slash > close) {
      found.emplace_back(number, "");  // a bare "file.h": no folder named
      continue;
    }
    found.emplace_back(number, line.substr(open + 1, slash - open - 1));
  }
  return found;
}

// "file:line: text" for every include of layer's source that leaves its layers.
std::vector<std::string> violations(const std::string& layer, const fs::path& file, std::istream& text) {
  const std::set<std::string> allowed = reachable(layer);
  std::vector<std::string> found;
  for (const auto& [line, folder] : included_folders(text)) {
    if (allowed.count(folder) != 0) continue;
    const std::string why = folder.empty() ? "include without its folder (write \"" + layer + "/...\")"
                            : layer_graph().count(folder) != 0
                                ? "includes " + folder + "/, a layer " + layer + "/ may not use"
                                : "includes " + folder + "/, which is no layer";
    found.push_back(file.string() + ":" + std::to_string(line) + ": " + why);
  }
  return found;
}

bool is_source(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".cpp";
}

TEST(Layering, EveryIncludePointsDownTheGraph) {
  const fs::path root = TARVIK_SOURCE_DIR;
  std::vector<std::string> broken;
  for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
    const std::string name = folder.path().filename().string();
    if (!folder.is_directory() || name.front() == '.' || kOutsideLayers.count(name) != 0) continue;
    if (fs::exists(folder.path() / "CMakeCache.txt")) continue;  // a build folder
    bool has_sources = false;
    for (const fs::directory_entry& file : fs::directory_iterator(folder.path()))
      has_sources = has_sources || (file.is_regular_file() && is_source(file.path()));
    if (!has_sources) continue;
    if (layer_graph().count(name) == 0) {
      broken.push_back(name + "/: a folder with sources but no place in the layer graph "
                              "(add it to tests/layering_test.cpp and docs/architecture.md)");
      continue;
    }
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder.path())) {
      if (!file.is_regular_file() || !is_source(file.path())) continue;
      std::ifstream text(file.path());
      for (std::string& line : violations(name, fs::relative(file.path(), root), text)) broken.push_back(line);
    }
  }
  std::string all;
  for (const std::string& line : broken) all += line + "\n";
  EXPECT_TRUE(broken.empty()) << all;
}

// The checker itself: each kind of wrong include is reported, with its line.
TEST(Layering, ReportsUpwardSidewaysUnknownAndBareIncludes) {
  std::istringstream text(
      "#include <vector>\n"
      "#include \"driver/trace.h\"\n"
      "#include \"protocol/wire_constants.h\"\n"
      "#include \"link/brick_connection.h\"\n"
      "  #  include \"sim/sim_brick.h\"\n"
      "#include \"tests/support/x.h\"\n"
      "#include \"trace.h\"\n");
  const std::vector<std::string> expected{
      "driver/x.cpp:4: includes link/, a layer driver/ may not use",
      "driver/x.cpp:5: includes sim/, a layer driver/ may not use",
      "driver/x.cpp:6: includes tests/, which is no layer",
      "driver/x.cpp:7: include without its folder (write \"driver/...\")",
  };
  EXPECT_EQ(violations("driver", "driver/x.cpp", text), expected);
}

TEST(Layering, ReachesLowerLayersThroughTheGraph) {
  EXPECT_EQ(reachable("commands"), (std::set<std::string>{"commands", "link", "driver", "protocol"}));
  EXPECT_EQ(reachable("sim"), (std::set<std::string>{"sim", "protocol", "http", "pages"}));
  EXPECT_EQ(reachable("session").count("interpreter"), 0u);
  EXPECT_EQ(reachable("interpreter").count("console"), 0u);
}

}  // namespace
